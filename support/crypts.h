#pragma once

#include "support/blowfish.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <stdexcept>

namespace cv {

// Raised inside the cipher for a missing or empty key ("Crypts #1",
// "Crypts #3"). It never leaves the support library: the wrappers below catch
// it and report failure.
class EKeyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Blowfish in ECB mode with PKCS #5 padding, the product's text form of
// cipher output, the encrypted file format and the decoding of the program's
// enciphered constants. One object per program, main thread only; operations
// share the key schedule and the chunk buffer.
//
// File paths are native paths; callers convert Windows-form paths at the
// boundary (platform/paths.h).
class TCrypts
{
public:
    // Result codes of DecryptFile.
    enum DecryptResult {
        drOk = 0,
        drSourceUnreadable = 1,
        drTargetNotCreated = 2,
        drCancelled = 3,
        drWrongKey = 4, // header mismatch: wrong password or not an encrypted file
    };

    static constexpr int ChunkSize = 32768;
    static constexpr int MaxKeyBytes = 56;

    TCrypts();
    ~TCrypts();
    TCrypts(const TCrypts&) = delete;
    TCrypts& operator=(const TCrypts&) = delete;

    // Throws EKeyError("Crypts #3") for an empty key; keeps the first 56 bytes.
    void SetKey(const QByteArray& key);
    void SetVectorSeed(const QByteArray& seed);
    // Wipes all key material.
    void Burn();

    bool KeySet() const { return m_keySet; }
    bool VectorSet() const { return m_vectorSet; }
    QByteArray Vector() const { return QByteArray(reinterpret_cast<const char*>(m_vector), 8); }

    // Both throw EKeyError("Crypts #1") without a key.
    QString EncryptString(const QByteArray& plain);
    QByteArray DecryptString(const QString& text);

    // Throw EKeyError("Crypts #1") without a key; otherwise report through
    // the result. EncryptFile returns false when cancelled or on an I/O
    // failure (then no target is left behind).
    bool EncryptFile(const QString& source, const QString& target);
    bool DecryptFile(const QString& source, const QString& target, int* resultCode = nullptr);

    // Stops a running file operation after its current chunk. Safe to call
    // from an event handler that runs between chunks or from another thread.
    void Cancel() { m_cancel.store(true); }

    // While a file operation runs, pending events are processed after each
    // chunk (the executor turns this on).
    bool ProcessMessages() const { return m_processMessages; }
    void SetProcessMessages(bool on) { m_processMessages = on; }

    // Turns an enciphered constant (hex digits) into text.
    static QString DecodeConstant(const QString& digits, int offset, bool utf8);

    // The text form: base64 without padding over the XXencode alphabet.
    static QString ToText(const QByteArray& data);
    // Stops at the first character outside the alphabet and appends
    // "|DECRYPT ERROR #9: <code>".
    static QByteArray FromText(const QString& text);

private:
    void requireKey() const;
    void pump();
    QByteArray headerBytes();

    Blowfish m_cipher;
    bool m_keySet = false;
    unsigned char m_vector[8] = {};
    bool m_vectorSet = false;
    bool m_processMessages = false;
    std::atomic_bool m_cancel{false};
    QByteArray m_buffer; // one chunk plus a padding block
};

// Wrappers used by the rest of the product. Each sets up a cipher object,
// does its work and burns the key; none throws.
//
// utf8 = false: the text goes through the 8-bit code page (codepage.h). Text
// that the code page cannot hold is stored as UTF-8 behind a UTF-8
// byte-order mark instead of being turned into '?', and read back that way.
QString ScrambleText(const QString& text, const QString& seed, const QString& key, bool utf8);
QString UnscrambleText(const QString& text, const QString& seed, const QString& key, bool utf8);

// Native paths. False on any failure (no key, cancelled, I/O).
bool EncryptFileWithPassword(const QString& source, const QString& target, const QString& seed,
                             const QString& password);
// resultCode receives TCrypts::DecryptResult; false on any failure, and
// then no target file is left behind.
bool DecryptFileWithPassword(const QString& source, const QString& target, const QString& seed,
                             const QString& password, int* resultCode = nullptr);

// Cancels the file operation that one of the two wrappers above is running
// (from an event handler while it processes events, or from another thread).
// Does nothing when none runs.
void CancelFileCipher();

// The key of an encrypted file: the password as 8-bit text followed by the
// decimal number of its characters.
QByteArray FileKeyOfPassword(const QString& password);

} // namespace cv
