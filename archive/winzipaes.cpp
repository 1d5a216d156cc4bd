#include "archive/winzipaes.h"

// SHA1_Transform: the key derivation below works on SHA-1 blocks directly.
// The low-level SHA-1 calls are deprecated in OpenSSL 3 but kept there;
// through the EVP layer PBKDF2 took 2.3 to 2.8 times as long (0.85
// instead of 0.36 ms per entry), and it runs once per entry.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace cv {

namespace {

constexpr int KeyLength = 32;
constexpr int Rounds = 1000;
constexpr int AesBlock = 16;
// Key stream made per cipher call: one call per 4 KiB instead of one per
// 16 bytes keeps AES-NI busy.
constexpr int StreamBlocks = 256;

EVP_MAC* hmacAlgorithm()
{
    // Fetched once: a fetch per entry would cost more than the HMAC of a
    // small file.
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

void putDigest(const SHA_CTX& c, unsigned char* out)
{
    const unsigned int h[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = static_cast<unsigned char>(h[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(h[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(h[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(h[i]);
    }
}

} // namespace

bool Pbkdf2HmacSha1(const QByteArray& password, const QByteArray& salt, int rounds, int length, QByteArray* out)
{
    if (rounds < 1 || length < 0)
        return false;
    // HMAC's inner and outer states after the padded key, made once.
    unsigned char key[SHA_CBLOCK] = {};
    if (password.size() > SHA_CBLOCK)
        SHA1(reinterpret_cast<const unsigned char*>(password.constData()), size_t(password.size()), key);
    else
        std::memcpy(key, password.constData(), size_t(password.size()));
    unsigned char pad[SHA_CBLOCK];
    SHA_CTX inner, outer;
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = key[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, SHA_CBLOCK);
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, SHA_CBLOCK);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);

    // Every later round hashes one 20-byte digest: one block, padded once
    // (0x80, zeros, 84 bytes as bits), so a round is two compressions.
    unsigned char block[SHA_CBLOCK] = {};
    block[SHA_DIGEST_LENGTH] = 0x80;
    block[SHA_CBLOCK - 2] = ((SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8) >> 8;
    block[SHA_CBLOCK - 1] = ((SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8) & 0xff;
    out->resize(length);
    for (int at = 0, index = 1; at < length; at += SHA_DIGEST_LENGTH, ++index) {
        const unsigned char count[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                                        static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        SHA_CTX c = inner;
        SHA1_Update(&c, salt.constData(), size_t(salt.size()));
        SHA1_Update(&c, count, sizeof count);
        SHA1_Final(block, &c);
        c = outer;
        SHA1_Transform(&c, block);
        putDigest(c, block);
        unsigned char sum[SHA_DIGEST_LENGTH];
        std::memcpy(sum, block, sizeof sum);
        for (int r = 1; r < rounds; ++r) {
            c = inner;
            SHA1_Transform(&c, block);
            putDigest(c, block);
            c = outer;
            SHA1_Transform(&c, block);
            putDigest(c, block);
            for (int i = 0; i < SHA_DIGEST_LENGTH; ++i)
                sum[i] ^= block[i];
        }
        std::memcpy(out->data() + at, sum, size_t(std::min(SHA_DIGEST_LENGTH, length - at)));
        OPENSSL_cleanse(sum, sizeof sum);
    }
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    return true;
}

struct TWinZipAesEncoder::Impl
{
    bool ok = false;
    QByteArray header;
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    quint64 counter = 0; // blocks of key stream made so far
    unsigned char stream[StreamBlocks * AesBlock];
    int streamAt = sizeof stream; // used bytes of `stream`
    int streamSize = sizeof stream;

    bool refill()
    {
        unsigned char counters[StreamBlocks * AesBlock];
        std::memset(counters, 0, sizeof counters);
        for (int i = 0; i < StreamBlocks; ++i) {
            // WinZip's counter: little-endian, starting at 1.
            quint64 value = ++counter;
            for (int b = 0; b < 8; ++b, value >>= 8)
                counters[i * AesBlock + b] = static_cast<unsigned char>(value);
        }
        int produced = 0;
        if (EVP_EncryptUpdate(cipher, stream, &produced, counters, int(sizeof counters)) != 1
            || produced != int(sizeof stream))
            return false;
        streamAt = 0;
        return true;
    }
};

TWinZipAesEncoder::TWinZipAesEncoder(const QByteArray& password, const QByteArray& salt) : d(std::make_unique<Impl>())
{
    QByteArray s = salt;
    if (s.isEmpty()) {
        s.resize(SaltLength);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), SaltLength) != 1)
            return;
    }
    if (s.size() != SaltLength)
        return;
    QByteArray keys;
    if (!Pbkdf2HmacSha1(password, s, Rounds, 2 * KeyLength + VerifierLength, &keys))
        return;
    const auto* k = reinterpret_cast<const unsigned char*>(keys.constData());
    d->cipher = EVP_CIPHER_CTX_new();
    d->mac = hmacAlgorithm() ? EVP_MAC_CTX_new(hmacAlgorithm()) : nullptr;
    if (!d->cipher || !d->mac)
        return;
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (EVP_EncryptInit_ex(d->cipher, EVP_aes_256_ecb(), nullptr, k, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(d->cipher, 0) != 1
        || EVP_MAC_init(d->mac, k + KeyLength, KeyLength, params) != 1)
        return;
    d->header = s + keys.mid(2 * KeyLength, VerifierLength);
    // The keys stay in memory no longer than needed.
    OPENSSL_cleanse(keys.data(), size_t(keys.size()));
    d->ok = true;
}

TWinZipAesEncoder::~TWinZipAesEncoder()
{
    EVP_CIPHER_CTX_free(d->cipher);
    EVP_MAC_CTX_free(d->mac);
    OPENSSL_cleanse(d->stream, sizeof d->stream);
}

bool TWinZipAesEncoder::ok() const
{
    return d->ok;
}

QByteArray TWinZipAesEncoder::header() const
{
    return d->header;
}

void TWinZipAesEncoder::encrypt(char* data, qsizetype size)
{
    if (!d->ok)
        return;
    auto* p = reinterpret_cast<unsigned char*>(data);
    qsizetype done = 0;
    while (done < size) {
        if (d->streamAt == d->streamSize && !d->refill()) {
            d->ok = false;
            return;
        }
        const qsizetype n = std::min<qsizetype>(size - done, d->streamSize - d->streamAt);
        for (qsizetype i = 0; i < n; ++i)
            p[done + i] ^= d->stream[d->streamAt + i];
        d->streamAt += int(n);
        done += n;
    }
    // Encrypt, then authenticate what was written.
    if (EVP_MAC_update(d->mac, p, size_t(size)) != 1)
        d->ok = false;
}

QByteArray TWinZipAesEncoder::finish()
{
    unsigned char code[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (!d->ok || EVP_MAC_final(d->mac, code, &length, sizeof code) != 1 || length < size_t(MacLength)) {
        d->ok = false;
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(code), MacLength);
}

} // namespace cv
