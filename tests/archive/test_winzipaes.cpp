// WinZip AES-256 encryption done outside libzip: the key derivation against
// published vectors, and entries handed to libzip already encrypted,
// judged by libzip's own AES entries, 7-Zip and the product's reader.
#include "archive/winzipaes.h"
#include "archive/zipreader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <openssl/evp.h>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

QByteArray pseudoRandom(qsizetype size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = char(seed >> 16);
    }
    return out;
}

QByteArray text(qsizetype size)
{
    QByteArray out;
    for (int i = 0; out.size() < size; ++i)
        out += "Zeile " + QByteArray::number(i % 97) + " der Sicherung\n";
    return out.left(size);
}

QByteArray rawDeflate(const QByteArray& data)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.truncate(out.size() - qsizetype(zs.avail_out));
    deflateEnd(&zs);
    return out;
}

// Salt, verifier, data, authentication code: the data of one entry.
QByteArray encryptEntry(const QByteArray& password, const QByteArray& data, const QByteArray& salt = {})
{
    TWinZipAesEncoder aes(password, salt);
    QByteArray body = data;
    aes.encrypt(body.data(), body.size());
    QByteArray out = aes.header() + body + aes.finish();
    EXPECT_TRUE(aes.ok());
    return out;
}

// A libzip source whose data is already deflated and encrypted.
struct Prepared
{
    QByteArray plain;
    QByteArray data;
    qsizetype at = 0;
};

zip_int64_t preparedCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* p = static_cast<Prepared*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = zip_uint64_t(p->plain.size());
        st->crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(p->plain.constData()), uInt(p->plain.size())));
        st->mtime = 1700000000;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_AES_256;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        p->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qsizetype n = std::min<qsizetype>(qsizetype(len), p->data.size() - p->at);
        memcpy(data, p->data.constData() + p->at, size_t(n));
        p->at += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    default:
        return -1;
    }
}

// The fields libzip derives from an entry's method and encryption, taken
// from the central directory.
struct CentralEntry
{
    quint16 versionNeeded = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compSize = 0;
    quint32 size = 0;
    QByteArray extra;
};

QHash<QByteArray, CentralEntry> centralEntries(const QString& archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray z = file.readAll();
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(z.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(z.constData() + at); };
    const qsizetype eocd = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    QHash<QByteArray, CentralEntry> out;
    if (eocd < 0)
        return out;
    qsizetype at = u32(eocd + 16);
    for (int i = 0; i < u16(eocd + 10); ++i) {
        const quint16 nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
        CentralEntry e{u16(at + 6), u16(at + 8), u16(at + 10), u32(at + 16), u32(at + 20), u32(at + 24),
                       z.mid(at + 46 + nameLen, extraLen)};
        out.insert(z.mid(at + 46, nameLen), e);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}

bool sevenZipTest(const QString& archive, const QByteArray& password)
{
    QProcess p;
    p.start(u"7zz"_s, {u"t"_s, u"-p"_s + QString::fromUtf8(password), archive});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// RFC 6070, and OpenSSL's own for the lengths the entries use.
TEST(WinZipAes, Pbkdf2HmacSha1Vectors)
{
    const struct
    {
        QByteArray password, salt;
        int rounds;
        const char* hex;
    } cases[] = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rounds);
        const QByteArray expected = QByteArray::fromHex(c.hex);
        QByteArray key;
        ASSERT_TRUE(Pbkdf2HmacSha1(c.password, c.salt, c.rounds, int(expected.size()), &key));
        EXPECT_EQ(key.toHex(), expected.toHex());
    }
    // A key longer than SHA-1's block is hashed first; the entry's 66
    // bytes span four blocks of output. OpenSSL's PBKDF2 as reference.
    for (const QByteArray& password : {QByteArray(100, 'k'), QByteArray("Geheim-\xc3\x9f")}) {
        const QByteArray salt = pseudoRandom(16, 9);
        QByteArray expected(66, '\0');
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                    reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), 1000,
                                    EVP_sha1(), int(expected.size()), reinterpret_cast<unsigned char*>(expected.data())),
                  1);
        QByteArray key;
        ASSERT_TRUE(Pbkdf2HmacSha1(password, salt, 1000, 66, &key));
        EXPECT_EQ(key.toHex(), expected.toHex());
    }
}

// The layout of an entry's data and WinZip's counter: little-endian,
// starting at 1, running on across pieces of any size.
TEST(WinZipAes, EncoderLayoutAndCounter)
{
    const QByteArray password = "Geheim-\xc3\x9f";
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    QByteArray keys;
    ASSERT_TRUE(Pbkdf2HmacSha1(password, salt, 1000, 66, &keys));

    // Longer than one batch of key stream, with a counter byte carrying over.
    const QByteArray plain = pseudoRandom(300 * 16 + 5, 7);
    const QByteArray whole = encryptEntry(password, plain, salt);
    ASSERT_EQ(whole.size(), plain.size() + TWinZipAesEncoder::Overhead);
    EXPECT_EQ(whole.left(16), salt);
    EXPECT_EQ(whole.mid(16, 2), keys.mid(64, 2));

    // Key stream block n is AES-256(key, n as 16 little-endian bytes).
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr,
                                 reinterpret_cast<const unsigned char*>(keys.constData()), nullptr),
              1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (const int n : {1, 2, 256, 257, 300}) {
        unsigned char counter[16] = {}, stream[16];
        counter[0] = static_cast<unsigned char>(n & 0xff);
        counter[1] = static_cast<unsigned char>(n >> 8);
        int len = 0;
        ASSERT_EQ(EVP_EncryptUpdate(ctx, stream, &len, counter, 16), 1);
        const qsizetype at = qsizetype(n - 1) * 16;
        for (int i = 0; i < 16 && at + i < plain.size(); ++i)
            ASSERT_EQ(quint8(whole[18 + at + i]), quint8(plain[at + i] ^ char(stream[i]))) << n << ' ' << i;
    }
    EVP_CIPHER_CTX_free(ctx);

    // Pieces of odd sizes give the same bytes as one piece.
    TWinZipAesEncoder pieces(password, salt);
    QByteArray joined = pieces.header();
    for (qsizetype at = 0, step = 1; at < plain.size(); at += step, step = step * 3 + 1) {
        QByteArray piece = plain.mid(at, step);
        pieces.encrypt(piece.data(), piece.size());
        joined += piece;
    }
    joined += pieces.finish();
    EXPECT_TRUE(joined == whole);

    // A fresh salt per entry.
    EXPECT_NE(encryptEntry(password, plain).left(16), encryptEntry(password, plain).left(16));
}

// libzip 1.7.3 takes data that is already deflated and encrypted when the
// source's stat says so and the entry has no password of its own: it
// writes the same headers as for an entry it encrypts itself, and the
// entry opens with the password only.
TEST(WinZipAes, LibzipWritesPreEncryptedEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray password = "pw \xc3\xa4";
    const struct
    {
        const char* name;
        QByteArray plain;
    } files[] = {{"text.txt", text(100000)}, {"noise.bin", pseudoRandom(5000, 3)}, {"tiny.txt", "x"}};

    const QString ours = dir.filePath(u"ours.zip"_s);
    const QString libzips = dir.filePath(u"libzip.zip"_s);
    std::vector<std::unique_ptr<Prepared>> prepared;
    for (const QString& path : {ours, libzips}) {
        int error = 0;
        zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(za, nullptr);
        if (path == ours) {
            ASSERT_EQ(zip_set_default_password(za, "anderes Kennwort"), 0); // must not be used
        }
        for (const auto& f : files) {
            zip_source_t* src;
            if (path == ours) {
                auto p = std::make_unique<Prepared>();
                p->plain = f.plain;
                p->data = encryptEntry(password, rawDeflate(f.plain));
                src = zip_source_function(za, preparedCallback, p.get());
                prepared.push_back(std::move(p));
            } else {
                src = zip_source_buffer(za, f.plain.constData(), zip_uint64_t(f.plain.size()), 0);
            }
            const zip_int64_t index = zip_file_add(za, f.name, src, 0);
            ASSERT_GE(index, 0);
            ASSERT_EQ(zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 9), 0);
            ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256,
                                              path == ours ? nullptr : password.constData()),
                      0);
            ASSERT_EQ(zip_file_set_mtime(za, zip_uint64_t(index), 1700000000, 0), 0);
        }
        ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
    }

    const auto ourEntries = centralEntries(ours);
    const auto libzipEntries = centralEntries(libzips);
    ASSERT_EQ(ourEntries.size(), 3);
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const CentralEntry o = ourEntries.value(f.name), l = libzipEntries.value(f.name);
        EXPECT_EQ(o.method, 99);
        EXPECT_EQ(o.flags & 1, 1);
        // Not encrypted twice: the data is exactly what was handed over.
        EXPECT_EQ(o.compSize, rawDeflate(f.plain).size() + TWinZipAesEncoder::Overhead);
        // Same as libzip's own: AES extra field (version, strength, method),
        // CRC and sizes. The version needed comes from the source's
        // attributes (the writer gives 51, as libzip's encoder does).
        EXPECT_EQ(o.extra.toHex(), l.extra.toHex());
        EXPECT_EQ(o.crc, l.crc);
        EXPECT_EQ(o.size, l.size);
        EXPECT_EQ(o.compSize, l.compSize);
        EXPECT_EQ(l.versionNeeded, 51);
    }

    EXPECT_TRUE(sevenZipTest(ours, password));
    EXPECT_FALSE(sevenZipTest(ours, "pw"));
    EXPECT_FALSE(sevenZipTest(ours, "anderes Kennwort"));

    TZipReader reader;
    ASSERT_EQ(reader.Open(ours), TZipStatus::Ok);
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const int index = reader.IndexOf(QString::fromUtf8(f.name));
        ASSERT_GE(index, 0);
        QByteArray back;
        EXPECT_EQ(reader.ReadAll(index, QString::fromUtf8(password), &back), TZipStatus::Ok);
        EXPECT_TRUE(back == f.plain);
        EXPECT_EQ(reader.ReadAll(index, u"falsch"_s, &back), TZipStatus::WrongPassword);
    }
    EXPECT_EQ(reader.Test(QString::fromUtf8(password)), TZipStatus::Ok);

    // A flipped byte of the data fails the authentication code (the
    // verifier alone would not notice).
    QFile file(ours);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Inside the data of the first entry, after its salt and verifier.
    const qsizetype at = 30 + qFromLittleEndian<quint16>(bytes.constData() + 26)
                         + qFromLittleEndian<quint16>(bytes.constData() + 28) + 18 + 100;
    bytes[at] = char(bytes[at] ^ 0x01);
    file.seek(0);
    file.write(bytes);
    file.close();
    EXPECT_FALSE(sevenZipTest(ours, password));
    TZipReader damaged;
    ASSERT_EQ(damaged.Open(ours), TZipStatus::Ok);
    EXPECT_NE(damaged.Test(QString::fromUtf8(password)), TZipStatus::Ok);
}
