// Cipher: Blowfish block function, text form, string and file encryption,
// constant decoding, the wrappers and the 8-bit code page.
#include "support/blowfish.h"
#include "support/codepage.h"
#include "support/crypts.h"
#include "support/secretconstants.h"
#include "testsupport/sandbox.h"
#include "testsupport/files.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

using namespace cv;
using namespace Qt::Literals::StringLiterals;

// Declared inside Qt's namespace because Google Test looks PrintTo up by argument-dependent lookup
// on QString.
QT_BEGIN_NAMESPACE
// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Turns a hex literal from the test tables into raw bytes. QByteArray::fromHex skips characters
// that are not hex digits.
QByteArray hex(const char* s)
{
    return QByteArray::fromHex(QByteArray(s));
}

// A seeded generator makes every run and every failure see the same bytes, each drawn from 0 to
// 255.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

using cvtest::readFile;

// Encrypts a copy of block in ECB mode with a fresh Blowfish keyed by key. Every caller here
// passes a length that is a multiple of 8, the Blowfish block size.
QByteArray ecb(const QByteArray& key, const QByteArray& block)
{
    Blowfish bf;
    bf.setKey(reinterpret_cast<const unsigned char*>(key.constData()), int(key.size()));
    QByteArray b = block;
    bf.encryptEcb(reinterpret_cast<unsigned char*>(b.data()), b.size());
    return b;
}

} // namespace

// Each vector is checked both ways. The clear block must encrypt to the cipher block, and the
// cipher block must decrypt back to the clear block under a new Blowfish with the same key.
TEST(Blowfish, StandardEcbVectors)
{
    // Eric Young's ECB test vectors (key, clear, cipher).
    const char* vectors[][3] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    for (const auto& v : vectors) {
        const QByteArray key = hex(v[0]);
        EXPECT_EQ(ecb(key, hex(v[1])).toHex().toUpper(), QByteArray(v[2])) << v[0] << " " << v[1];

        Blowfish bf;
        bf.setKey(reinterpret_cast<const unsigned char*>(key.constData()), int(key.size()));
        QByteArray back = hex(v[2]);
        bf.decryptEcb(reinterpret_cast<unsigned char*>(back.data()), back.size());
        EXPECT_EQ(back, hex(v[1]));
    }
}

// Compares against OpenSSL's Blowfish for every key length from 1 to 56 bytes. The 64 clear bytes
// form eight blocks, each enciphered separately by BF_ecb_encrypt to build the ECB reference.
TEST(Blowfish, AgreesWithOpenSslForEveryKeyLength)
{
    for (int len = 1; len <= 56; ++len) {
        const QByteArray key = randomBytes(len, quint32(len));
        const QByteArray clear = randomBytes(64, quint32(1000 + len));
        BF_KEY ref;
        BF_set_key(&ref, len, reinterpret_cast<const unsigned char*>(key.constData()));
        QByteArray expected(clear.size(), '\0');
        for (int i = 0; i < clear.size(); i += 8) {
            BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(clear.constData() + i),
                           reinterpret_cast<unsigned char*>(expected.data() + i), &ref, BF_ENCRYPT);
        }
        EXPECT_EQ(ecb(key, clear), expected) << "key length " << len;
    }
}

// ToText maps every 3 bytes to 4 characters of a 64-character alphabet, with no padding
// characters. A rest of 1 byte takes 2 characters and a rest of 2 takes 3. Example: n = 10 gives 4
// * 3 + 2 = 14 characters.
TEST(CryptsText, LengthsAndRoundTrip)
{
    for (int n = 0; n <= 10; ++n) {
        const QByteArray data = randomBytes(n, quint32(n + 7));
        const QString text = TCrypts::ToText(data);
        const int expected = 4 * (n / 3) + (n % 3 == 1 ? 2 : n % 3 == 2 ? 3 : 0);
        EXPECT_EQ(text.size(), expected) << n;
        EXPECT_EQ(TCrypts::FromText(text), data) << n;
    }
    // Alphabet ends and bit order: most significant bits first.
    EXPECT_EQ(TCrypts::ToText(hex("000000")), u"++++");
    EXPECT_EQ(TCrypts::ToText(hex("FFFFFF")), u"zzzz");
    // The bytes 0x04 0x10 split into the 6-bit groups 000001, 000001 and 0000 filled with two zero
    // bits. The second alphabet character therefore appears twice, followed by the first.
    EXPECT_EQ(TCrypts::ToText(hex("0410")), u"--+");
    EXPECT_EQ(TCrypts::ToText(hex("FF")), u"zk");
}

// Decoding stops at the first character outside the alphabet and appends the error marker with
// that character's code: 32 for the blank, 61 for '='. The bytes decoded so far stay in front of
// the marker.
TEST(CryptsText, CharacterOutsideAlphabetStopsDecoding)
{
    const QString good = TCrypts::ToText(QByteArrayLiteral("abcdef"));
    EXPECT_EQ(TCrypts::FromText(good + u" rest"_s), QByteArray("abcdef|DECRYPT ERROR #9: 32"));
    EXPECT_EQ(TCrypts::FromText(u"=="_s), QByteArray("|DECRYPT ERROR #9: 61"));
}

// EncryptString pads to the next multiple of 8 with at least one padding byte, then turns the
// blocks into text; empty input stays empty. Example: 8 bytes become 16 and give 4 * 5 + 2 = 22
// characters. 24 bytes become 32 and give 4 * 10 + 3 = 43 characters.
TEST(Crypts, EncryptStringLengths)
{
    TCrypts c;
    c.SetKey("key");
    const struct
    {
        int plain;
        int text;
    } cases[] = {{0, 0}, {1, 11}, {7, 11}, {8, 22}, {15, 22}, {16, 32}, {23, 32}, {24, 43}};
    for (const auto& tc : cases) {
        const QString text = c.EncryptString(QByteArray(tc.plain, 'x'));
        EXPECT_EQ(text.size(), tc.text) << tc.plain;
        EXPECT_EQ(c.DecryptString(text), QByteArray(tc.plain, 'x')) << tc.plain;
    }
}

// Deciphering under another key does not throw. It only yields different bytes, so a wrong key
// goes unnoticed at this level.
TEST(Crypts, OtherKeyGivesOtherBytesWithoutError)
{
    TCrypts c;
    c.SetKey("first");
    const QString text = c.EncryptString("Geheimnis");
    c.SetKey("second");
    QByteArray other;
    EXPECT_NO_THROW(other = c.DecryptString(text));
    EXPECT_NE(other, QByteArray("Geheimnis"));
}

// The blank sits right after the 11 characters of the first block. FromText yields those 8 bytes
// plus the 21-byte marker, 29 bytes in all. Cutting to whole blocks leaves 24. After deciphering,
// the last byte is read as a padding count and removed that many times if it is 1 to 8, once
// otherwise.
TEST(Crypts, BlankInTextIsDecipheredWithErrorMarker)
{
    const QByteArray key("k3y");
    TCrypts c;
    c.SetKey(key);
    const QString text = c.EncryptString("0123456789abcdef");
    const QString damaged = text.left(11) + u' ' + text.mid(11);

    // Expected: the bytes before the blank plus the marker, deciphered
    // block by block, the rest of a block dropped, padding rule applied.
    QByteArray data = TCrypts::FromText(text.left(11)) + "|DECRYPT ERROR #9: 32";
    ASSERT_EQ(TCrypts::FromText(damaged), data);
    data.truncate(data.size() - data.size() % 8);
    Blowfish bf;
    bf.setKey(reinterpret_cast<const unsigned char*>(key.constData()), int(key.size()));
    bf.decryptEcb(reinterpret_cast<unsigned char*>(data.data()), data.size());
    const int last = static_cast<unsigned char>(data.back());
    data.chop(last >= 1 && last <= 8 ? last : 1);
    EXPECT_EQ(c.DecryptString(damaged), data);
}

// Random texts of 8 to 40 bytes are mostly not multiples of 8. The loop only needs DecryptString
// to return without reading past the data. A single character decodes to no bytes at all.
TEST(Crypts, DamagedTextStaysInBounds)
{
    TCrypts c;
    c.SetKey("k");
    // 7 bytes or fewer decode to nothing; odd lengths must not overrun.
    EXPECT_TRUE(c.DecryptString(TCrypts::ToText(QByteArray(7, 'a'))).isEmpty());
    for (int n = 8; n <= 40; ++n)
        (void)c.DecryptString(TCrypts::ToText(randomBytes(n, quint32(n))));
    EXPECT_TRUE(c.DecryptString(u"+"_s).isEmpty());
}

// SetKey keeps only the first 56 bytes. A 60-byte key gives the same cipher text as its 56-byte
// prefix, while the 55-byte prefix changes it.
TEST(Crypts, KeyIsCutTo56Bytes)
{
    const QByteArray longKey = randomBytes(60, 1);
    TCrypts a;
    TCrypts b;
    TCrypts d;
    a.SetKey(longKey);
    b.SetKey(longKey.left(56));
    d.SetKey(longKey.left(55));
    EXPECT_EQ(a.EncryptString("payload!"), b.EncryptString("payload!"));
    EXPECT_NE(a.EncryptString("payload!"), d.EncryptString("payload!"));
}

// Missing keys raise EKeyError with a text naming the case: "Crypts #3" for an empty key in
// SetKey, "Crypts #1" for encrypting before any key is set. Burn drops both key and vector and
// zeroes the 8 vector bytes, after which deciphering throws again.
TEST(Crypts, KeyErrors)
{
    TCrypts c;
    try {
        c.SetKey({});
        FAIL() << "empty key accepted";
    } catch (const EKeyError& e) {
        EXPECT_STREQ(e.what(), "Crypts #3");
    }
    try {
        (void)c.EncryptString("x");
        FAIL() << "encrypted without key";
    } catch (const EKeyError& e) {
        EXPECT_STREQ(e.what(), "Crypts #1");
    }
    c.SetKey("k");
    c.SetVectorSeed("seed");
    EXPECT_TRUE(c.KeySet());
    c.Burn();
    EXPECT_FALSE(c.KeySet());
    EXPECT_FALSE(c.VectorSet());
    EXPECT_EQ(c.Vector(), QByteArray(8, '\0'));
    EXPECT_THROW((void)c.DecryptString(u"abcdefghijk"_s), EKeyError);
}

// Seed bytes past the eighth are folded back by XOR. With ten characters, 'I' and 'J' are XORed
// into bytes 0 and 1, leaving "CDEFGH" in place.
TEST(Crypts, VectorSeedFoldsIntoEightBytes)
{
    TCrypts c;
    c.SetVectorSeed("ABCDEFGHIJ");
    QByteArray expected("ABCDEFGH");
    expected[0] = char('A' ^ 'I');
    expected[1] = char('B' ^ 'J');
    EXPECT_EQ(c.Vector(), expected);
    // ECB: the vector never enters the computation.
    c.SetKey("k");
    const QString withSeed = c.EncryptString("abc");
    c.SetVectorSeed("other");
    EXPECT_EQ(c.EncryptString("abc"), withSeed);
}

// An encrypted file is 11 header characters followed by the body, padded as EncryptString pads, so
// n bytes take (n / 8 + 1) * 8. For example, 32768 bytes give 11 + 32776. The sizes sit on and
// beside multiples of 32768. A successful decrypt reports code 0.
TEST(CryptsFile, SizesAndRoundTrip)
{
    cvtest::Sandbox sb;
    const qsizetype sizes[] = {1, 7, 8, 32767, 32768, 32769, 65536, 65536 + 5};
    for (const qsizetype n : sizes) {
        const QByteArray data = randomBytes(n, quint32(n));
        const QString src = sb.writeFile(QStringLiteral("src.bin"), data);
        const QString enc = sb.path(QStringLiteral("enc.pca"));
        const QString dec = sb.path(QStringLiteral("dec.bin"));
        ASSERT_TRUE(EncryptFileWithPassword(src, enc, u"seed"_s, u"geheim"_s)) << n;
        EXPECT_EQ(QFileInfo(enc).size(), 11 + (n / 8 + 1) * 8) << n;
        int code = -1;
        ASSERT_TRUE(DecryptFileWithPassword(enc, dec, u"seed"_s, u"geheim"_s, &code)) << n;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(readFile(dec), data) << n;
    }
}

TEST(CryptsFile, Exactly32768Bytes)
{
    cvtest::Sandbox sb;
    const QByteArray data = randomBytes(32768, 5);
    const QString src = sb.writeFile(QStringLiteral("a.bin"), data);
    const QString enc = sb.path(QStringLiteral("a.pca"));
    ASSERT_TRUE(EncryptFileWithPassword(src, enc, {}, u"pw"_s));
    const QByteArray file = readFile(enc);
    ASSERT_EQ(file.size(), 11 + 32776);

    // The header is the enciphered header text under the file key, and the
    // body ends in a whole block of padding value 8.
    TCrypts c;
    // The header bytes are the Latin-1 form of EncryptString of the header text. The last 8 bytes
    // are passed twice because DecryptString strips padding from its final block. That block
    // deciphers to eight 0x08 bytes, all removed, leaving the first copy's eight 0x08 bytes to
    // compare.
    c.SetKey(FileKeyOfPassword(u"pw"_s));
    EXPECT_EQ(file.left(11), c.EncryptString(toSingleByte(EncryptedFileHeaderText())).toLatin1());
    EXPECT_EQ(c.DecryptString(TCrypts::ToText(file.right(8) + file.right(8))), QByteArray(8, '\x08'));
}

// An empty source gives an empty target without even a header, and decrypting that empty file
// succeeds with an empty result.
TEST(CryptsFile, EmptySourceGivesEmptyTarget)
{
    cvtest::Sandbox sb;
    const QString src = sb.writeFile(QStringLiteral("empty"), {});
    const QString enc = sb.path(QStringLiteral("empty.pca"));
    const QString dec = sb.path(QStringLiteral("empty.out"));
    ASSERT_TRUE(EncryptFileWithPassword(src, enc, {}, u"pw"_s));
    EXPECT_TRUE(QFileInfo::exists(enc));
    EXPECT_EQ(QFileInfo(enc).size(), 0);
    ASSERT_TRUE(DecryptFileWithPassword(enc, dec, {}, u"pw"_s));
    EXPECT_EQ(QFileInfo(dec).size(), 0);
}

// Both a wrong password and a file that was never encrypted report drWrongKey. An absent source
// reports drSourceUnreadable, and a target in a folder that does not exist reports
// drTargetNotCreated. Every case returns false and leaves no target file.
TEST(CryptsFile, DecryptFailures)
{
    cvtest::Sandbox sb;
    const QString src = sb.writeFile(QStringLiteral("s.txt"), "Inhalt der Datei");
    const QString enc = sb.path(QStringLiteral("s.pca"));
    ASSERT_TRUE(EncryptFileWithPassword(src, enc, {}, u"richtig"_s));
    const QString plainFile = sb.writeFile(QStringLiteral("plain.txt"), "no encrypted file at all");

    const struct
    {
        QString source;
        QString target;
        QString password;
        int code;
    } cases[] = {
        {enc, sb.path(u"out1"_s), u"falsch"_s, TCrypts::drWrongKey},
        {plainFile, sb.path(u"out2"_s), u"richtig"_s, TCrypts::drWrongKey},
        {sb.path(u"missing.pca"_s), sb.path(u"out3"_s), u"richtig"_s, TCrypts::drSourceUnreadable},
        {enc, sb.path(u"no/such/folder/out4"_s), u"richtig"_s, TCrypts::drTargetNotCreated},
    };
    for (const auto& tc : cases) {
        int code = -1;
        EXPECT_FALSE(DecryptFileWithPassword(tc.source, tc.target, {}, tc.password, &code))
            << tc.target.toStdString();
        EXPECT_EQ(code, tc.code) << tc.target.toStdString();
        EXPECT_FALSE(QFileInfo::exists(tc.target)) << tc.target.toStdString();
    }
}

// The cuts are: header only, 3 bytes into the first block, 5 bytes past the first 32768 body
// bytes, and 3 bytes short of the end. Decryption still reports success. The output may not exceed
// the remaining body length and must be a prefix of the original data.
TEST(CryptsFile, TruncatedBodyStaysInBounds)
{
    cvtest::Sandbox sb;
    const QByteArray data = randomBytes(40000, 9);
    const QString src = sb.writeFile(QStringLiteral("s"), data);
    const QString enc = sb.path(QStringLiteral("s.pca"));
    ASSERT_TRUE(EncryptFileWithPassword(src, enc, {}, u"pw"_s));
    const QByteArray whole = readFile(enc);
    // Cut inside a block, at a block edge, right after the header.
    for (const qsizetype cut :
         {qsizetype(11), qsizetype(11 + 3), qsizetype(11 + 32768 + 5), whole.size() - 3}) {
        const QString damaged = sb.writeFile(QStringLiteral("cut.pca"), whole.left(cut));
        const QString out = sb.path(QStringLiteral("cut.out"));
        ASSERT_TRUE(DecryptFileWithPassword(damaged, out, {}, u"pw"_s)) << cut;
        const QByteArray got = readFile(out);
        EXPECT_LE(got.size(), cut - 11);
        EXPECT_EQ(got, data.left(got.size())) << cut;
    }
}

// A zero-delay single-shot timer runs only when the cipher loop processes events, which ten chunks
// of 32768 bytes give it the chance to do. A cancelled encryption returns false, a cancelled
// decryption reports drCancelled, and neither leaves a target file. The encryption in between
// builds the file the decrypt half needs.
TEST(CryptsFile, CancelStopsAndLeavesNoTarget)
{
    cvtest::Sandbox sb;
    const QString src = sb.writeFile(QStringLiteral("big"), randomBytes(10 * 32768, 3));
    const QString enc = sb.path(QStringLiteral("big.pca"));

    // The cancel request arrives from an event handler between chunks.
    QTimer::singleShot(0, [] { CancelFileCipher(); });
    EXPECT_FALSE(EncryptFileWithPassword(src, enc, {}, u"pw"_s));
    EXPECT_FALSE(QFileInfo::exists(enc));

    ASSERT_TRUE(EncryptFileWithPassword(src, enc, {}, u"pw"_s));
    const QString dec = sb.path(QStringLiteral("big.out"));
    QTimer::singleShot(0, [] { CancelFileCipher(); });
    int code = -1;
    EXPECT_FALSE(DecryptFileWithPassword(enc, dec, {}, u"pw"_s, &code));
    EXPECT_EQ(code, TCrypts::drCancelled);
    EXPECT_FALSE(QFileInfo::exists(dec));
}

// A read-only target is overwritten. The 3-byte source gives 11 header characters plus one 8-byte
// block.
TEST(CryptsFile, ReplacesReadOnlyTarget)
{
    cvtest::Sandbox sb;
    const QString src = sb.writeFile(QStringLiteral("s"), "neu");
    const QString enc = sb.writeFile(QStringLiteral("s.pca"), "alter Inhalt");
    QFile::setPermissions(enc, QFile::ReadOwner);
    ASSERT_TRUE(EncryptFileWithPassword(src, enc, {}, u"pw"_s));
    EXPECT_EQ(QFileInfo(enc).size(), 11 + 8);
}

// The file key is the password in the 8-bit code page followed by its length in decimal: "geheim"
// gives "geheim6", and a ten-character password ends in "10". The length counts characters, not
// bytes: the Cyrillic password takes 12 UTF-8 bytes yet ends in "6".
TEST(Crypts, FileKeyOfPassword)
{
    EXPECT_EQ(FileKeyOfPassword(u"geheim"_s), QByteArray("geheim6"));
    EXPECT_EQ(FileKeyOfPassword(u"zehnzeiche"_s), QByteArray("zehnzeiche10"));
    EXPECT_EQ(FileKeyOfPassword(u"Grüße"_s), QByteArray("Gr\xFC\xDF"
                                                        "e5"));
    // Outside the code page: UTF-8 rather than a row of '?'.
    EXPECT_EQ(FileKeyOfPassword(u"Пароль"_s), QString(u"Пароль"_s).toUtf8() + "6");
}

// Each digit string must decode, with its offset, to "AB". The cases cover group widths 2 to 6 and
// both sides of the step from width 3 to width 4.
TEST(Crypts, DecodeConstantGroupWidths)
{
    const struct
    {
        const char* digits;
        int offset;
    } cases[] = {
        {"2414", 0},               // width 2
        {"850750", 22},            // width 3
        {"24F14F", 3840},          // width 3, last offset
        {"34F024F0", 3841},        // width 4, first offset
        {"24081408", 32768},       // width 4
        {"34FF024FF0", 65281},     // width 5
        {"34FFF024FFF0", 1048321}, // width 6
        {"7850750", 22},           // a shorter rest is ignored
    };
    for (const auto& tc : cases)
        EXPECT_EQ(TCrypts::DecodeConstant(QLatin1StringView(tc.digits), tc.offset, false), u"AB")
            << tc.digits;

    // Anything but 0-9 and A-F counts as digit 0.
    EXPECT_EQ(TCrypts::DecodeConstant(u"8x0750"_s, 22, false),
              TCrypts::DecodeConstant(u"800750"_s, 22, false));
    // "ä" as UTF-8 (C3 A4) with offset 0.
    EXPECT_EQ(TCrypts::DecodeConstant(u"4A3C"_s, 0, true), u"ä");
    // With false, each decoded byte becomes one character, so the two UTF-8 bytes of 'ä' come out
    // as two characters.
    EXPECT_EQ(TCrypts::DecodeConstant(u"4A3C"_s, 0, false), u"Ã¤");
}

// Checks only the shape of the built-in constants: 7 and 5 characters long, each printable ASCII
// without the blank (codes 33 to 126).
TEST(Crypts, SecretConstantsHaveTheirLengths)
{
    const auto printable = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; });
    };
    EXPECT_EQ(SettingsCipherKey().size(), 7);
    EXPECT_TRUE(printable(SettingsCipherKey()));
    EXPECT_EQ(EncryptedFileHeaderText().size(), 5);
    EXPECT_TRUE(printable(EncryptedFileHeaderText()));
}

// Every text must survive a round trip in both modes, including characters the code page lacks, an
// emoji and the empty string.
TEST(CryptsWrappers, ScrambleRoundTrip)
{
    const QString key = SettingsCipherKey();
    const QString texts[] = {u"ftpPasswort"_s, u"Grüße € 100"_s, u"Пароль"_s, u"emoji 😀"_s, QString()};
    for (const QString& t : texts) {
        for (const bool utf8 : {false, true}) {
            const QString s = ScrambleText(t, u"seed"_s, key, utf8);
            EXPECT_EQ(UnscrambleText(s, u"seed"_s, key, utf8), t) << t.toStdString() << utf8;
        }
    }
}

TEST(CryptsWrappers, ScrambleKeepsTheStoredFormForCodePageText)
{
    // Text the code page holds is enciphered as plain 8-bit text, so values
    // stored by earlier versions read back unchanged.
    TCrypts c;
    c.SetKey("key1234");
    // With utf8 false and text the code page holds, the result equals EncryptString of the
    // single-byte form. With true it equals EncryptString of the UTF-8 bytes.
    EXPECT_EQ(ScrambleText(u"Grüße"_s, {}, u"key1234"_s, false), c.EncryptString("Gr\xFC\xDF"
                                                                                 "e"));
    EXPECT_EQ(ScrambleText(u"Grüße"_s, {}, u"key1234"_s, true),
              c.EncryptString(QString(u"Grüße"_s).toUtf8()));
}

// Unlike TCrypts, the wrappers do not throw on an empty key; they return an empty text.
TEST(CryptsWrappers, EmptyKeyFailsQuietly)
{
    EXPECT_TRUE(ScrambleText(u"x"_s, {}, {}, false).isEmpty());
    EXPECT_TRUE(UnscrambleText(u"abcdefghijk"_s, {}, {}, false).isEmpty());
}

// In Windows-1252, '€' is 0x80 and 'Ÿ' is 0x9F. A character outside it becomes a single '?', even
// the emoji that takes two UTF-16 units. All 256 byte values must survive the way to text and
// back.
TEST(CodePage, Windows1252)
{
    EXPECT_EQ(toSingleByte(u"€äŸ…"_s), QByteArray("\x80\xE4\x9F\x85"));
    EXPECT_EQ(fromSingleByte(QByteArray("\x80\xE4\x9F\x85")), u"€äŸ…");
    // Characters the code page cannot hold: one '?' each.
    EXPECT_EQ(toSingleByte(u"aΩb😀c"_s), QByteArray("a?b?c"));
    EXPECT_FALSE(fitsSingleByte(u"Ω"_s));
    EXPECT_TRUE(fitsSingleByte(u"Grüße €"_s));
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(toSingleByte(fromSingleByte(all)), all);
}
