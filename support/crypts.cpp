/*
 * Encrypts short texts and whole files with the 8-byte block cipher held in m_cipher: texts are
 * padded to whole blocks, encrypted block by block and written in a 64-character alphabet, while
 * files get an encrypted header text followed by chunked cipher blocks with padding on the last
 * chunk. TCrypts holds one key schedule, an 8-byte vector folded from a seed and a chunk buffer;
 * SetKey must come before any encrypt or decrypt call, which otherwise throws EKeyError, and Burn
 * wipes all of it again. The free functions build a fresh TCrypts per call, and the two file
 * wrappers publish theirs so CancelFileCipher can stop it between chunks.
 */
#include "support/crypts.h"

#include "support/codepage.h"
#include "support/secretconstants.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace cv {

namespace {

// Digit values 0 to 63 in this order; alphabetValue is its inverse, so ToText and FromText agree
// only while both follow this string.
constexpr char kAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Sixteen-character dummy key and seed that Burn loads before wiping, so the SetKey inside Burn
// never sees empty input and cannot throw from the destructor.
constexpr char kBurnText[] = "0000000000000000";
// The UTF-8 byte order mark, which ScrambleText puts in front of texts the code page cannot hold
// so that UnscrambleText knows to decode them as UTF-8.
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// Each wrapper call has its own cipher object, so a settings read from an
// event handler during a file operation cannot disturb its key schedule;
// the running file operation is published here for CancelFileCipher.
std::atomic<TCrypts*> g_fileOperation{nullptr};

// Installs an operation in g_fileOperation for its lifetime and restores whatever was there
// before, so a nested file operation hands cancellation back to the outer one when it ends.
class FileOperationScope
{
public:
    explicit FileOperationScope(TCrypts* c) : m_previous(g_fileOperation.exchange(c)) {}
    ~FileOperationScope() { g_fileOperation.store(m_previous); }
    FileOperationScope(const FileOperationScope&) = delete;
    FileOperationScope& operator=(const FileOperationScope&) = delete;

private:
    TCrypts* m_previous;
};

int alphabetValue(char16_t c)
{
    if (c == u'+')
        return 0;
    if (c == u'-')
        return 1;
    if (c >= u'0' && c <= u'9')
        return 2 + (c - u'0');
    if (c >= u'A' && c <= u'Z')
        return 12 + (c - u'A');
    if (c >= u'a' && c <= u'z')
        return 38 + (c - u'a');
    return -1;
}

// Always adds 1 to 8 bytes, each holding the count: 5 bytes get three bytes of value 3, and 8
// bytes get a whole extra block of 8s, so the last byte always tells how much to strip.
void padPkcs5(QByteArray& data)
{
    const int pad = 8 - int(data.size() % 8);
    data.append(pad, char(pad));
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

// Keys and seeds: 8-bit text where the code page holds them, else UTF-8, so
// that two different passwords never collapse into the same string of '?'.
QByteArray keyBytes(const QString& text)
{
    return fitsSingleByte(text) ? toSingleByte(text) : text.toUtf8();
}

} // namespace

// The 8 spare bytes hold the padding EncryptFile adds after a final chunk that was a full
// ChunkSize read.
TCrypts::TCrypts()
{
    m_buffer.resize(ChunkSize + 8);
}

TCrypts::~TCrypts()
{
    Burn();
}

// An empty key throws; longer keys are cut to MaxKeyBytes before the schedule is built, so bytes
// past that limit never change the result.
void TCrypts::SetKey(const QByteArray& key)
{
    if (key.isEmpty())
        throw EKeyError("Crypts #3");
    const auto n = int(std::min<qsizetype>(key.size(), MaxKeyBytes));
    m_cipher.setKey(reinterpret_cast<const unsigned char*>(key.constData()), n);
    m_keySet = true;
}

// Folds the seed into 8 bytes by XOR: with a 10-byte seed, bytes 8 and 9 are mixed into positions
// 0 and 1. An empty seed leaves all zeros.
void TCrypts::SetVectorSeed(const QByteArray& seed)
{
    std::memset(m_vector, 0, sizeof m_vector);
    for (qsizetype i = 0; i < seed.size(); ++i)
        m_vector[i % 8] ^= static_cast<unsigned char>(seed[i]);
    m_vectorSet = true;
}

void TCrypts::Burn()
{
    // Overwrite the schedule with a dummy key before zeroing, as the
    // original cipher did, so no trace of the real key survives either way.
    SetVectorSeed(QByteArray(kBurnText));
    SetKey(QByteArray(kBurnText));
    m_cipher.wipe();
    std::memset(m_vector, 0, sizeof m_vector);
    m_buffer.fill('\0');
    // From here every encrypt or decrypt call throws until SetKey is called again.
    m_keySet = false;
    m_vectorSet = false;
}

void TCrypts::requireKey() const
{
    if (!m_keySet)
        throw EKeyError("Crypts #1");
}

// Runs pending events only when SetProcessMessages enabled it and an application object exists;
// this is where a CancelFileCipher call from an event handler can arrive during a file loop.
void TCrypts::pump()
{
    if (m_processMessages && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Every 3 bytes become 4 characters of 6 bits each, high bits first; a rest of 1 byte gives 2
// characters and a rest of 2 gives 3, with no padding character, so 8 bytes give 11 characters.
QString TCrypts::ToText(const QByteArray& data)
{
    QString out;
    out.reserve(data.size() / 3 * 4 + 3);
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out.append(QLatin1Char(kAlphabet[(v >> shift) & 63]));
    }
    if (n - i == 1) {
        out.append(QLatin1Char(kAlphabet[p[i] >> 2]));
        out.append(QLatin1Char(kAlphabet[(p[i] & 3) << 4]));
    } else if (n - i == 2) {
        out.append(QLatin1Char(kAlphabet[p[i] >> 2]));
        out.append(QLatin1Char(kAlphabet[((p[i] & 3) << 4) | (p[i + 1] >> 4)]));
        out.append(QLatin1Char(kAlphabet[(p[i + 1] & 15) << 2]));
    }
    return out;
}

// Decodes until the first character outside the alphabet; the bytes decoded so far are kept and an
// error marker with that character's code is appended after them.
QByteArray TCrypts::FromText(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() / 4 * 3 + 2);
    int values[4];
    int have = 0;
    qsizetype stop = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int v = alphabetValue(text.at(i).unicode());
        if (v < 0) {
            stop = i;
            break;
        }
        values[have++] = v;
        if (have == 4) {
            out.append(char((values[0] << 2) | (values[1] >> 4)));
            out.append(char(((values[1] & 15) << 4) | (values[2] >> 2)));
            out.append(char(((values[2] & 3) << 6) | values[3]));
            have = 0;
        }
    }
    // A final group of 2 or 3 characters gives 1 or 2 bytes; a lone
    // character carries no whole byte.
    if (have >= 2)
        out.append(char((values[0] << 2) | (values[1] >> 4)));
    if (have == 3)
        out.append(char(((values[1] & 15) << 4) | (values[2] >> 2)));
    if (stop >= 0) {
        out.append("|DECRYPT ERROR #9: ");
        out.append(QByteArray::number(text.at(stop).unicode()));
    }
    return out;
}

// Empty input gives empty text without encryption; otherwise the padded data is a whole number of
// blocks, each encrypted on its own and then turned into text.
QString TCrypts::EncryptString(const QByteArray& plain)
{
    requireKey();
    if (plain.isEmpty())
        return {};
    QByteArray data = plain;
    padPkcs5(data);
    m_cipher.encryptEcb(bytes(data), data.size());
    return ToText(data);
}

QByteArray TCrypts::DecryptString(const QString& text)
{
    requireKey();
    if (text.isEmpty())
        return {};
    QByteArray data = FromText(text);
    // Less than one 8-byte block decodes to nothing.
    if (data.size() <= 7)
        return {};
    // Damaged text: a rest shorter than a block cannot be clear text.
    data.truncate(data.size() - data.size() % 8);
    m_cipher.decryptEcb(bytes(data), data.size());
    // The last byte names the padding length; a value from 1 to 8 strips that many bytes, and any
    // other value strips only one.
    const int last = static_cast<unsigned char>(data.back());
    data.chop(last >= 1 && last <= 8 ? last : 1);
    return data;
}

// The file header is the fixed header text encrypted under the current key; DecryptFile compares
// it byte for byte, so under another key the bytes differ and the file is reported as a wrong key.
QByteArray TCrypts::headerBytes()
{
    return EncryptString(toSingleByte(EncryptedFileHeaderText())).toLatin1();
}

bool TCrypts::EncryptFile(const QString& source, const QString& target)
{
    requireKey();
    m_cancel.store(false);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Written beside the target and renamed at the end: a cancelled or failed
    // run never leaves a truncated file under the target's name.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // An empty source gives an empty target with no header; DecryptFile mirrors this by writing an
    // empty target for an empty source.
    if (in.size() == 0)
        return out.commit();

    if (out.write(headerBytes()) < 0)
        return false;
    bool last = false;
    while (!last) {
        const qint64 n = in.read(m_buffer.data(), ChunkSize);
        if (n < 0)
            return false;
        // A short read or end of file marks the final chunk, which alone is padded; when the
        // source size is a multiple of ChunkSize its last full chunk is padded into the buffer's 8
        // spare bytes.
        last = n < ChunkSize || in.atEnd();
        qint64 length = n;
        if (last) {
            const int pad = 8 - int(n % 8);
            std::memset(m_buffer.data() + n, pad, size_t(pad));
            length += pad;
        }
        m_cipher.encryptEcb(bytes(m_buffer), length);
        if (out.write(m_buffer.constData(), length) != length)
            return false;
        pump();
        // Cancellation takes effect only between chunks; returning without commit leaves any file
        // already under the target's name untouched.
        if (m_cancel.load())
            return false;
    }
    return out.commit();
}

bool TCrypts::DecryptFile(const QString& source, const QString& target, int* resultCode)
{
    int dummy = 0;
    // code refers to the caller's int or a local one, so every exit can set it without a null
    // check.
    int& code = resultCode ? *resultCode : dummy;
    code = drOk;
    requireKey();
    m_cancel.store(false);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        code = drSourceUnreadable;
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        code = drTargetNotCreated;
        return false;
    }
    if (in.size() == 0) {
        if (!out.commit()) {
            code = drTargetNotCreated;
            return false;
        }
        return true;
    }

    // A wrong key is detected only through this header; the body itself carries no check.
    const QByteArray header = headerBytes();
    if (in.read(header.size()) != header) {
        code = drWrongKey;
        return false; // QSaveFile drops the unfinished target
    }
    bool last = false;
    while (!last) {
        const qint64 n = in.read(m_buffer.data(), ChunkSize);
        if (n < 0) {
            code = drSourceUnreadable;
            return false;
        }
        last = n < ChunkSize || in.atEnd();
        // A damaged body may end in a partial block: it is dropped.
        qint64 length = n - n % 8;
        m_cipher.decryptEcb(bytes(m_buffer), length);
        // Only the final chunk carries padding; its last decrypted byte is the pad count, capped
        // at the chunk length so a bad value cannot make the length negative.
        if (last && length > 0)
            length -= std::min<qint64>(static_cast<unsigned char>(m_buffer[length - 1]), length);
        if (out.write(m_buffer.constData(), length) != length) {
            code = drTargetNotCreated;
            return false;
        }
        pump();
        if (m_cancel.load()) {
            code = drCancelled;
            return false;
        }
    }
    if (!out.commit()) {
        code = drTargetNotCreated;
        return false;
    }
    return true;
}

// Reverses the digit string, cuts it into fixed-width hexadecimal groups whose width follows from
// offset (0 gives 2, 1 to 3840 gives 3, up to 65280 gives 4, up to 1048320 gives 5, anything else
// 6), subtracts offset from each group and keeps the low byte. With offset 100, the group 0C8 is
// 200 and yields byte 100. Characters outside 0-9 and A-F count as 0, and a rest shorter than the
// width is ignored.
QString TCrypts::DecodeConstant(const QString& digits, int offset, bool utf8)
{
    QString reversed = digits;
    std::reverse(reversed.begin(), reversed.end());
    int width = 6;
    if (offset == 0)
        width = 2;
    else if (offset >= 1 && offset <= 3840)
        width = 3;
    else if (offset >= 3841 && offset <= 65280)
        width = 4;
    else if (offset >= 65281 && offset <= 1048320)
        width = 5;

    QByteArray chars;
    for (qsizetype i = 0; i + width <= reversed.size(); i += width) {
        qint64 value = 0;
        for (int k = 0; k < width; ++k) {
            const char16_t c = reversed.at(i + k).unicode();
            int digit = 0;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'A' && c <= u'F')
                digit = 10 + (c - u'A');
            value = value * 16 + digit;
        }
        chars.append(char(static_cast<unsigned char>((value - offset) & 0xFF)));
    }
    return utf8 ? QString::fromUtf8(chars) : fromSingleByte(chars);
}

// The password's bytes followed by its number of code points in decimal: "abc" gives "abc3", and
// an empty password gives "0", so the key is never empty and SetKey does not throw for it.
QByteArray FileKeyOfPassword(const QString& password)
{
    return keyBytes(password) + QByteArray::number(password.toUcs4().size());
}

// Without utf8, text the code page holds is encrypted as single bytes and other text as the UTF-8
// mark plus UTF-8; an empty key makes SetKey throw, which yields empty text.
QString ScrambleText(const QString& text, const QString& seed, const QString& key, bool utf8)
{
    QByteArray plain;
    if (utf8)
        plain = text.toUtf8();
    else if (fitsSingleByte(text))
        plain = toSingleByte(text);
    else
        plain = kUtf8Mark + text.toUtf8();
    try {
        TCrypts c;
        c.SetVectorSeed(keyBytes(seed));
        c.SetKey(keyBytes(key));
        return c.EncryptString(plain);
    } catch (const EKeyError&) {
        return {};
    }
}

// Mirrors ScrambleText: when utf8 is off, the UTF-8 mark selects UTF-8 decoding, otherwise the
// code page is used; a key error gives empty text.
QString UnscrambleText(const QString& text, const QString& seed, const QString& key, bool utf8)
{
    QByteArray plain;
    try {
        TCrypts c;
        c.SetVectorSeed(keyBytes(seed));
        c.SetKey(keyBytes(key));
        plain = c.DecryptString(text);
    } catch (const EKeyError&) {
        return {};
    }
    if (utf8)
        return QString::fromUtf8(plain);
    if (plain.startsWith(kUtf8Mark))
        return QString::fromUtf8(plain.mid(kUtf8Mark.size()));
    return fromSingleByte(plain);
}

// Pumps events during the run and publishes the object through FileOperationScope, which is
// created only after the key is set, so a key error never publishes it.
bool EncryptFileWithPassword(const QString& source, const QString& target, const QString& seed,
                             const QString& password)
{
    try {
        TCrypts c;
        c.SetProcessMessages(true);
        c.SetVectorSeed(keyBytes(seed));
        c.SetKey(FileKeyOfPassword(password));
        const FileOperationScope scope(&c);
        return c.EncryptFile(source, target);
    } catch (const EKeyError&) {
        return false;
    }
}

bool DecryptFileWithPassword(const QString& source, const QString& target, const QString& seed,
                             const QString& password, int* resultCode)
{
    try {
        TCrypts c;
        c.SetProcessMessages(true);
        c.SetVectorSeed(keyBytes(seed));
        c.SetKey(FileKeyOfPassword(password));
        const FileOperationScope scope(&c);
        return c.DecryptFile(source, target, resultCode);
    } catch (const EKeyError&) {
        if (resultCode)
            *resultCode = TCrypts::drSourceUnreadable;
        return false;
    }
}

// Sets the cancel flag of the innermost running wrapper file operation, if there is one; its loop
// sees the flag after the current chunk.
void CancelFileCipher()
{
    if (TCrypts* c = g_fileOperation.load())
        c->Cancel();
}

} // namespace cv
