#pragma once

#include <QByteArray>

#include <memory>

namespace cv {

// WinZip AES-256 encryption of one ZIP entry's (compressed) data, as the
// entry holds it: salt and password verifier, the data in AES-256-CTR with
// WinZip's little-endian counter, then the HMAC-SHA1 authentication code
// over the encrypted data, truncated to 10 bytes. The keys come from
// PBKDF2-HMAC-SHA1 with 1,000 rounds over a salt of its own per entry.
// The headers (method 99, the 0x9901 extra field) are libzip's business.
class TWinZipAesEncoder
{
public:
    static constexpr int SaltLength = 16;
    static constexpr int VerifierLength = 2;
    static constexpr int MacLength = 10;
    static constexpr int Overhead = SaltLength + VerifierLength + MacLength;

    // An empty salt takes a fresh one from the system's CSPRNG.
    explicit TWinZipAesEncoder(const QByteArray& password, const QByteArray& salt = {});
    ~TWinZipAesEncoder();
    TWinZipAesEncoder(const TWinZipAesEncoder&) = delete;
    TWinZipAesEncoder& operator=(const TWinZipAesEncoder&) = delete;

    // False once anything failed (no salt, no keys, a cipher error); the
    // output is then unusable.
    bool ok() const;
    // Salt and password verifier: what comes before the data.
    QByteArray header() const;
    // Encrypts the next piece of the data in place; pieces of any size.
    void encrypt(char* data, qsizetype size);
    // The authentication code: what comes after the data.
    QByteArray finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// PBKDF2 with HMAC-SHA1 (RFC 2898); false for rounds < 1 or a negative length.
bool Pbkdf2HmacSha1(const QByteArray& password, const QByteArray& salt, int rounds, int length, QByteArray* out);

} // namespace cv
