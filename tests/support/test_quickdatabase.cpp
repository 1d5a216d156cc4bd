// Key/value store: files and encodings, collations, deferred writing,
// failures, and recovery from saves that were interrupted.
#include "support/quickdatabase.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"
#include "testsupport/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace cv;
using namespace Qt::Literals::StringLiterals;

// Declared in QString's namespace so that GoogleTest finds it by argument-dependent lookup and
// prints failing texts in quotes.
QT_BEGIN_NAMESPACE
// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using cvtest::readFile;

// A store named Storage in dir, with UTF-8 keys and ASCII values; the 10 ms retry delay keeps the
// failure tests short.
std::unique_ptr<TQuickDatabase> makeStore(const QString& dir,
                                          TQDBCollation c = TQDBCollation::CaseInsensitive)
{
    auto db = std::make_unique<TQuickDatabase>(c);
    db->SetDatabaseDir(dir);
    db->SetDatabaseName(u"Storage"_s);
    db->SetKeysEncoding(ecUTF8);
    db->SetDataEncoding(ecASCII);
    db->SetRetryDelayMs(10);
    return db;
}

// n lines ending in CRLF, numbered from zero; lines(3, "v") is "v0\r\nv1\r\nv2\r\n".
QByteArray lines(int n, const char* prefix)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += prefix + QByteArray::number(i) + "\r\n";
    return out;
}

using Pairs = QList<std::pair<QString, QString>>;

// Everything VisitFiles hands over, in order.
Pairs visitAll(TQuickDatabase& db, bool* ok)
{
    // VisitFiles is called on a store that was never opened, and *ok receives its result.
    Pairs out;
    *ok = db.VisitFiles([&out](const QString& k, const QString& v) { out.append({k, v}); });
    return out;
}

// Builds file bytes: UTF-8 after an EF BB BF mark, ecUnicode as the UTF-16 units as they lie in
// memory after an FF FE mark, and ASCII through Latin-1 without a mark.
QByteArray encoded(const QString& text, TQDBEncoding enc)
{
    if (enc == ecUTF8)
        return "\xEF\xBB\xBF" + text.toUtf8();
    if (enc == ecUnicode)
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return text.toLatin1();
}

} // namespace

// Open creates the missing folder tree but no files. Outside an update, each Put saves at once and
// returns the key's line index. The key file is UTF-8 with its mark and the value file plain
// ASCII, both with CRLF lines.
TEST(QuickDatabase, EmptyFolderOpensEmptyAndFilesAppearOnFirstSave)
{
    cvtest::Sandbox sb;
    const QString dir = sb.path(u"data/Log/Archives/"_s);
    auto db = makeStore(dir);
    ASSERT_TRUE(db->Open());
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(db->Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(db->KeyFileName()));
    EXPECT_EQ(db->KeyFileName(), sb.path(u"data/Log/Archives/Storage.key"_s));

    EXPECT_EQ(db->Put(u"C:\\a.txt"_s, u"1"_s), 0);
    EXPECT_EQ(db->Put(u"C:\\b.txt"_s, u"2"_s), 1);
    EXPECT_EQ(readFile(db->KeyFileName()), QByteArray("\xEF\xBB\xBF"
                                                     "C:\\a.txt\r\nC:\\b.txt\r\n"));
    EXPECT_EQ(readFile(db->DataFileName()), QByteArray("1\r\n2\r\n"));
    db->Close();
    // A closed store reports -1 for Count, an empty text for Get, and -1 for Put.
    EXPECT_EQ(db->Count(), -1);
    EXPECT_TRUE(db->Get(u"C:\\a.txt"_s).isEmpty());
    EXPECT_EQ(db->Put(u"x"_s, u"y"_s), -1);
}

TEST(QuickDatabase, Encodings)
{
    cvtest::Sandbox sb;
    const struct
    {
        TQDBEncoding encoding;
        QByteArray bytes;
        QString readBack;
    } cases[] = {
        {ecASCII, "a\xC3\xA4?\r\n", u"a??"_s},
        {ecUTF8,
         "\xEF\xBB\xBF"
         "a\xC3\xA4\xF0\x9F\x98\x80\r\n",
         u"aä😀"_s},
        {ecUnicode,
         QByteArray("\xFF\xFE"
                    "a\0\xE4\0=\xD8\0\xDE\r\0\n\0",
                    14),
         u"aä😀"_s},
    };
    for (const auto& tc : cases) {
        // One folder per encoding, named by its enum value, so the cases do not share files.
        const QString dir = sb.makeDir(u"enc%1"_s.arg(int(tc.encoding)));
        auto db = makeStore(dir);
        db->SetDataEncoding(tc.encoding);
        ASSERT_TRUE(db->Open());
        db->Put(u"k"_s, tc.encoding == ecASCII ? u"aä"_s + QChar(u'\x00e9') : u"aä😀"_s);
        db->Close();
        // The ASCII bytes are checked separately below.
        if (tc.encoding != ecASCII) {
            EXPECT_EQ(readFile(dir + u"/Storage.dat"_s), tc.bytes) << tc.encoding;
        }
        ASSERT_TRUE(db->Open());
        EXPECT_EQ(db->Get(u"k"_s), tc.readBack) << tc.encoding;
    }
    // ecASCII: "ä" is written as "?"; the byte form is checked here.
    auto db = makeStore(sb.makeDir(u"ascii"_s));
    ASSERT_TRUE(db->Open());
    db->Put(u"k"_s, u"Bär"_s);
    EXPECT_EQ(readFile(db->DataFileName()), QByteArray("B?r\r\n"));
}

// CR, LF and CRLF each end a line, an empty line is an empty key, and a final line without a break
// still counts. The five keys pair with values by position: eins 1, zwei 2, vier 4, "" 0, fünf 5.
TEST(QuickDatabase, ReadsAnyLineEnd)
{
    cvtest::Sandbox sb;
    const QString dir = sb.makeDir(u"d"_s);
    sb.writeFile(u"d/Storage.key"_s, "\xEF\xBB\xBF"
                                     "eins\rzwei\nvier\r\n\r\nfünf");
    sb.writeFile(u"d/Storage.dat"_s, "1\n2\r4\r\n0\n5");
    auto db = makeStore(dir);
    ASSERT_TRUE(db->Open());
    EXPECT_EQ(db->Count(), 5);
    EXPECT_EQ(db->Get(u"zwei"_s), u"2");
    EXPECT_EQ(db->Get(u"fünf"_s), u"5");
    EXPECT_EQ(db->Get(QString()), u"0");
}

// Files larger than one write piece, in each encoding: the bytes are those
// of the whole text encoded at once, and every line reads back as written,
// also one opening with U+FEFF (only the file's own mark is dropped).
TEST(QuickDatabase, LargeStoresRoundTripInEveryEncoding)
{
    cvtest::Sandbox sb;
    for (const TQDBEncoding enc : {ecASCII, ecUTF8, ecUnicode}) {
        // Exact case collation, so no two keys collide and each Put adds one line.
        const QString dir = sb.makeDir(u"large%1"_s.arg(int(enc)));
        auto db = makeStore(dir, TQDBCollation::ExactCase);
        db->SetKeysEncoding(enc);
        db->SetDataEncoding(enc);
        ASSERT_TRUE(db->Open());
        db->BeginUpdate();
        QStringList keys;
        QString text;
        for (int i = 0; i < 3000; ++i) {
            QString key = u"C:\\Ordner %1 Übersicht für Jörg\\Größe "_s.arg(i) + QString(60, u'x');
            // This key starts with U+FEFF and must keep it, because only the mark at the very
            // start of the file is dropped.
            if (i == 1500)
                key.prepend(QChar(0xFEFF));
            // For ASCII, non-ASCII characters are replaced by '?' beforehand, so the expected text
            // and the stored keys match what the store writes.
            if (enc == ecASCII) {
                for (QChar& c : key)
                    if (c.unicode() >= 128)
                        c = u'?';
            }
            // Keys are distinct, so each Put returns a new line index equal to i.
            ASSERT_EQ(db->Put(key, QString::number(i)), i);
            keys.append(key);
            text += key + u"\r\n"_s;
        }
        ASSERT_TRUE(db->EndUpdate());
        db->Close();
        QByteArray expected;
        if (enc == ecUTF8)
            expected = "\xEF\xBB\xBF" + text.toUtf8();
        else if (enc == ecUnicode)
            expected = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        else
            expected = text.toLatin1();
        // Proves the key file spans more than one 256 KB piece, so piece joins are exercised.
        ASSERT_GT(expected.size(), 256 * 1024);
        EXPECT_EQ(readFile(dir + u"/Storage.key"_s), expected) << enc;
        ASSERT_TRUE(db->Open());
        ASSERT_EQ(db->Count(), 3000);
        // Lookups at both ends and around the key with the leading U+FEFF.
        for (int i : {0, 1499, 1500, 1501, 2999})
            EXPECT_EQ(db->Get(keys.at(i)), QString::number(i)) << enc << " line " << i;
    }
}

// A broken sequence ends at its line: no line is joined to the next or lost.
TEST(QuickDatabase, BrokenUtf8StaysInItsLine)
{
    // Each line's bad bytes become replacement marks without swallowing the line break: the two
    // trailing bytes of line one give two marks, the lone byte before LF gives one, and the byte
    // opening line three gives its own.
    cvtest::Sandbox sb;
    const QString dir = sb.makeDir(u"d"_s);
    sb.writeFile(u"d/Storage.key"_s, "\xEF\xBB\xBF"
                                     "a\xE2\x82\r\nb\xC3\n\xA4"
                                     "c\r\nd");
    sb.writeFile(u"d/Storage.dat"_s, "1\r\n2\r\n3\r\n4\r\n");
    auto db = makeStore(dir, TQDBCollation::ExactCase);
    ASSERT_TRUE(db->Open());
    EXPECT_EQ(db->Count(), 4);
    EXPECT_EQ(db->Get(u"a\uFFFD\uFFFD"_s), u"1"_s); // one mark per byte, as for the whole text
    EXPECT_EQ(db->Get(u"b\uFFFD"_s), u"2"_s);
    EXPECT_EQ(db->Get(u"\uFFFDc"_s), u"3"_s);
    EXPECT_EQ(db->Get(u"d"_s), u"4"_s);
}

// Files are read in pieces of 256 KB: a line break, a multi-byte character
// or a surrogate pair split between two pieces reads as in one piece, for
// the loaded store and for a visit alike.
TEST(QuickDatabase, LinesAcrossReadPiecesReadAsWritten)
{
    // Size of one read piece in bytes.
    constexpr int kPiece = 256 * 1024;
    const struct
    {
        TQDBEncoding encoding;
        int markBytes;
        int unitBytes;
        QString joint; // its first unit is the last of the first piece
        QString lineEnd;
    } cases[] = {
        {ecASCII, 0, 1, u"\r\n"_s, QString()},
        {ecASCII, 0, 1, u"\r"_s, QString()}, // a CR alone ends the piece, "z…" follows
        {ecUTF8, 3, 1, u"\r\n"_s, QString()},
        {ecUTF8, 3, 1, u"ä\r\n"_s, u"ä"_s},
        {ecUTF8, 3, 1, u"😀\n"_s, u"😀"_s},
        {ecUnicode, 2, 2, u"\r\n"_s, QString()},
        {ecUnicode, 2, 2, u"😀\r\n"_s, u"😀"_s},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.encoding);
        SCOPED_TRACE(tc.joint.toStdString());
        cvtest::Sandbox sb;
        const QString dir = sb.makeDir(u"d"_s);
        // The mark plus this line fill kPiece - 1 bytes, so the joint's first unit is the piece's
        // last one. For UTF-8, (262144 - 1 - 3) / 1 = 262140 'x', so 3 + 262140 = 262143 bytes;
        // for ecUnicode, 262141 / 2 = 131070 units give 2 + 262140 = 262142 bytes, putting the
        // joint's first unit at bytes 262142 and 262143.
        const QString first = QString((kPiece - 1 - tc.markBytes) / tc.unitBytes, u'x');
        // lineEnd is the part of the joint that belongs to the first key, such as the "ä" or emoji
        // before the break.
        const QStringList keys = {first + tc.lineEnd, u"zwei"_s, u"drei"_s};
        sb.writeFile(u"d/Storage.key"_s, encoded(first + tc.joint + u"zwei\r\ndrei"_s, tc.encoding));
        sb.writeFile(u"d/Storage.dat"_s, "1\r\n2\r\n3");
        auto db = makeStore(dir, TQDBCollation::ExactCase);
        db->SetKeysEncoding(tc.encoding);
        bool ok = false;
        // The visit runs before Open and must see the same three pairs that Open then loads.
        EXPECT_EQ(visitAll(*db, &ok), (Pairs{{keys[0], u"1"_s}, {u"zwei"_s, u"2"_s}, {u"drei"_s, u"3"_s}}));
        EXPECT_TRUE(ok);
        ASSERT_TRUE(db->Open());
        EXPECT_EQ(db->Count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(db->Get(keys[i]), QString::number(i + 1)) << i;
    }
}

// A visit reads the pair of files Open loads, under the same recovery
// rules, and fails where Open fails; it creates and writes nothing.
TEST(QuickDatabase, VisitReadsThePairOpenLoads)
{
    const struct
    {
        const char* name;
        // Content "<dir>" makes a directory in place of the file, so reading it fails.
        std::vector<std::pair<const char*, QByteArray>> files; // a directory where the content is "<dir>"
        bool ok;
        int error;
        // Cases choose between the live files and their .~bak copies by matching line counts. Key
        // 3 with backup 2 against values 2 pairs with the backup. Key 1 against values 2 with a
        // one-line value backup pairs with that backup. With 10/9/8/7 lines no pair fits. An
        // unreadable key file with a backup succeeds yet still reports errReadKeys.
        Pairs pairs;
    } cases[] = {
        {"consistent pair", {{"Storage.key", "a\r\nb\r\n"}, {"Storage.dat", "1\r\n2\r\n"}}, true, 0,
         {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}},
        {"no files", {}, true, 0, {}},
        {"keys newer than values",
         {{"Storage.key", "a\r\nb\r\nc\r\n"}, {"Storage.key.~bak", "a\r\nb\r\n"}, {"Storage.dat", "1\r\n2\r\n"}},
         true, 0, {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}},
        {"values newer than keys",
         {{"Storage.key", "a\r\n"}, {"Storage.dat", "1\r\n2\r\n"}, {"Storage.dat.~bak", "0\r\n"}},
         true, 0, {{u"a"_s, u"0"_s}}},
        {"first save interrupted: missing backup is empty",
         {{"Storage.key", "a\r\n"}}, true, 0, {}},
        {"unreadable key file, its backup stands in",
         {{"Storage.key", "<dir>"}, {"Storage.key.~bak", "a\r\n"}, {"Storage.dat", "1\r\n"}},
         true, TQuickDatabase::errReadKeys, {{u"a"_s, u"1"_s}}},
        {"unreadable value file without backup",
         {{"Storage.key", "a\r\n"}, {"Storage.dat", "<dir>"}}, false, TQuickDatabase::errReadData, {}},
        {"no pair fits", {{"Storage.key", lines(10, "key")}, {"Storage.dat", lines(9, "v")},
                          {"Storage.key.~bak", lines(8, "key")}, {"Storage.dat.~bak", lines(7, "v")}},
         false, TQuickDatabase::errLineCount, {}},
        // Lookups find the first line; a visit shows both.
        {"repeated key", {{"Storage.key", "a\r\na\r\n"}, {"Storage.dat", "1\r\n2\r\n"}}, true, 0,
         {{u"a"_s, u"1"_s}, {u"a"_s, u"2"_s}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        cvtest::Sandbox sb;
        const QString dir = sb.makeDir(u"d"_s);
        for (const auto& [name, content] : tc.files) {
            if (content == "<dir>")
                ASSERT_TRUE(QDir().mkpath(dir + u'/' + QLatin1StringView(name)));
            else
                sb.writeFile(u"d/"_s + QLatin1StringView(name), content);
        }
        // Snapshot of the folder, compared after the visit to show it wrote nothing.
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        auto db = makeStore(dir, TQDBCollation::ExactCase);
        db->SetKeysEncoding(ecASCII);
        bool ok = false;
        EXPECT_EQ(visitAll(*db, &ok), tc.pairs);
        EXPECT_EQ(ok, tc.ok);
        EXPECT_EQ(db->LastError(), tc.error);
        EXPECT_FALSE(db->IsOpen());
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

        auto opened = makeStore(dir, TQDBCollation::ExactCase);
        opened->SetKeysEncoding(ecASCII);
        EXPECT_EQ(opened->Open(), tc.ok);
        EXPECT_EQ(opened->LastError(), tc.error);
        // Failing cases have nothing to look up.
        if (!tc.ok)
            continue;
        EXPECT_EQ(opened->Count(), tc.pairs.size());
        for (const auto& [k, v] : tc.pairs) {
            // With a repeated key, Get returns the first line's value, so the expected value is
            // that of the first matching pair.
            const auto first = std::find_if(tc.pairs.begin(), tc.pairs.end(), [&k](const auto& p) { return p.first == k; });
            EXPECT_EQ(opened->Get(k), first->second) << k.toStdString();
        }
    }

    // A folder that does not exist is an empty store and is not made.
    cvtest::Sandbox sb;
    // The folder does not exist; the visit treats that as an empty store and must not create it.
    auto db = makeStore(sb.path(u"fehlt"_s));
    bool ok = false;
    EXPECT_TRUE(visitAll(*db, &ok).isEmpty());
    EXPECT_TRUE(ok);
    EXPECT_FALSE(QFileInfo::exists(sb.path(u"fehlt"_s)));
}

// Ten keys and nine values with no backups cannot be paired.
TEST(QuickDatabase, TenKeysNineValuesFailsWithCode7)
{
    cvtest::Sandbox sb;
    const QString dir = sb.makeDir(u"d"_s);
    sb.writeFile(u"d/Storage.key"_s, lines(10, "key"));
    sb.writeFile(u"d/Storage.dat"_s, lines(9, "value"));
    auto db = makeStore(dir);
    EXPECT_FALSE(db->Open());
    EXPECT_FALSE(db->IsOpen());
    EXPECT_EQ(db->LastError(), TQuickDatabase::errLineCount);
    // -1 marks the store as closed.
    EXPECT_EQ(db->Count(), -1);
    // Nothing was written over the files.
    EXPECT_EQ(readFile(dir + u"/Storage.key"_s), lines(10, "key"));
}

// Line counts 10 and 9 for keys, 9 and 8 for values: only the key backup and the live value file
// match, giving 9 entries with key8 -> new8.
TEST(QuickDatabase, RecoversLastConsistentPairFromBackups)
{
    // A save that wrote the key file and died before the value file: the
    // older key file (.~bak) and the value file form the last complete save.
    cvtest::Sandbox sb;
    const QString dir = sb.makeDir(u"d"_s);
    sb.writeFile(u"d/Storage.key"_s, lines(10, "key"));
    sb.writeFile(u"d/Storage.key.~bak"_s, lines(9, "key"));
    sb.writeFile(u"d/Storage.dat"_s, lines(9, "new"));
    sb.writeFile(u"d/Storage.dat.~bak"_s, lines(8, "old"));
    auto db = makeStore(dir);
    ASSERT_TRUE(db->Open());
    EXPECT_TRUE(db->RecoveredOnOpen());
    EXPECT_EQ(db->Count(), 9);
    EXPECT_EQ(db->Get(u"key8"_s), u"new8");
    // Opening writes nothing; the next save writes both files.
    EXPECT_EQ(readFile(dir + u"/Storage.key"_s), lines(10, "key"));
    // Outside an update, this Put saves at once and writes both files, so the next Open needs no
    // recovery.
    db->Put(u"key9"_s, u"new9"_s);
    db->Close();
    auto again = makeStore(dir);
    ASSERT_TRUE(again->Open());
    EXPECT_FALSE(again->RecoveredOnOpen());
    EXPECT_EQ(again->Count(), 10);
    EXPECT_EQ(again->Get(u"key9"_s), u"new9");
}

TEST(QuickDatabase, KeyDifferingOnlyInCase)
{
    const struct
    {
        TQDBCollation collation;
        int count;
        QString valueOfFirst;
        QString lookupOtherCase;
    } cases[] = {
        {TQDBCollation::CaseInsensitive, 1, u"2"_s, u"2"_s},
        {TQDBCollation::ExactCase, 2, u"1"_s, QString()},
    };
    for (const auto& tc : cases) {
        cvtest::Sandbox sb;
        auto db = makeStore(sb.makeDir(u"d"_s), tc.collation);
        ASSERT_TRUE(db->Open());
        EXPECT_EQ(db->Put(u"C:\\Foto.JPG"_s, u"1"_s), 0);
        EXPECT_EQ(db->Put(u"c:\\foto.jpg"_s, u"2"_s), tc.count - 1);
        EXPECT_EQ(db->Count(), tc.count);
        db->Close();
        ASSERT_TRUE(db->Open());
        EXPECT_EQ(db->Get(u"C:\\Foto.JPG"_s), tc.valueOfFirst);
        EXPECT_EQ(db->Get(u"C:\\FOTO.jpg"_s), tc.lookupOtherCase);
        // The key file keeps the first spelling.
        EXPECT_TRUE(readFile(db->KeyFileName())
                        .startsWith("\xEF\xBB\xBF"
                                    "C:\\Foto.JPG\r\n"));
    }
}

// GetKeys sorts by the collation but keeps each key's line index from file order.
TEST(QuickDatabase, GetKeysInCollationOrderWithStableLines)
{
    const struct
    {
        TQDBCollation collation;
        QStringList order;
    } cases[] = {
        {TQDBCollation::CaseInsensitive, {u"apfel"_s, u"Birne"_s, u"zitrone"_s, u"Ähre"_s}},
        {TQDBCollation::ExactCase, {u"Birne"_s, u"apfel"_s, u"zitrone"_s, u"Ähre"_s}},
    };
    for (const auto& tc : cases) {
        cvtest::Sandbox sb;
        auto db = makeStore(sb.makeDir(u"d"_s), tc.collation);
        ASSERT_TRUE(db->Open());
        db->BeginUpdate();
        for (const QString& k : {u"zitrone"_s, u"Birne"_s, u"Ähre"_s, u"apfel"_s})
            db->Put(k, k.toUpper());
        EXPECT_TRUE(db->EndUpdate());
        db->Close();
        ASSERT_TRUE(db->Open());
        QList<TQDBKey> keys;
        db->GetKeys(keys);
        ASSERT_EQ(keys.size(), 4);
        const QStringList fileOrder = {u"zitrone"_s, u"Birne"_s, u"Ähre"_s, u"apfel"_s};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(keys[i].key, tc.order[i]);
            EXPECT_EQ(keys[i].line, fileOrder.indexOf(keys[i].key));
        }
    }
}

// Lines equal under the collation are all loaded and counted, but Get and Put reach only the
// first, and GetKeys merges them into one entry: two for three lines.
TEST(QuickDatabase, FileWithKeysEqualUnderCollationFindsFirstLine)
{
    // Written by an exact-case store, read case-insensitively.
    cvtest::Sandbox sb;
    const QString dir = sb.makeDir(u"d"_s);
    sb.writeFile(u"d/Storage.key"_s, "\xEF\xBB\xBF"
                                     "Datei\r\nDATEI\r\nandere\r\n");
    sb.writeFile(u"d/Storage.dat"_s, "1\r\n2\r\n3\r\n");
    auto db = makeStore(dir);
    ASSERT_TRUE(db->Open());
    EXPECT_EQ(db->Count(), 3);
    EXPECT_EQ(db->Get(u"datei"_s), u"1");
    EXPECT_EQ(db->Put(u"DATEI"_s, u"9"_s), 0);
    QList<TQDBKey> keys;
    db->GetKeys(keys);
    EXPECT_EQ(keys.size(), 2);
}

// A CR or LF in a key or value would break the line format, so Put refuses it: -1, no change in
// memory, Modified stays false, and the files are untouched.
TEST(QuickDatabase, LineBreaksAreRefused)
{
    cvtest::Sandbox sb;
    auto db = makeStore(sb.makeDir(u"d"_s));
    ASSERT_TRUE(db->Open());
    db->Put(u"k"_s, u"alt"_s);
    const QByteArray before = readFile(db->DataFileName());
    for (const auto& [k, v] : {std::pair{u"k"_s, u"a\nb"_s}, {u"k"_s, u"a\rb"_s}, {u"neu\r\n"_s, u"x"_s}}) {
        EXPECT_EQ(db->Put(k, v), -1);
        EXPECT_EQ(db->Count(), 1);
        EXPECT_EQ(db->Get(u"k"_s), u"alt");
        EXPECT_FALSE(db->Modified());
    }
    EXPECT_EQ(readFile(db->DataFileName()), before);
    EXPECT_TRUE(db->Get(u"fehlt"_s).isEmpty());
}

// Between BeginUpdate and EndUpdate, Puts only change memory; EndUpdate saves once.
TEST(QuickDatabase, DeferredWritingWritesOnlyAtEndUpdate)
{
    cvtest::Sandbox sb;
    auto db = makeStore(sb.makeDir(u"d"_s));
    ASSERT_TRUE(db->Open());
    db->BeginUpdate();
    EXPECT_TRUE(db->IsUpdating());
    for (int i = 0; i < 1000; ++i)
        db->Put(u"C:\\f\\%1"_s.arg(i), QString::number(i));
    EXPECT_FALSE(QFileInfo::exists(db->KeyFileName()));
    EXPECT_FALSE(QFileInfo::exists(db->DataFileName()));
    EXPECT_TRUE(db->Modified());
    EXPECT_TRUE(db->EndUpdate());
    EXPECT_FALSE(db->IsUpdating());
    EXPECT_FALSE(db->Modified());
    EXPECT_EQ(readFile(db->DataFileName()).count('\n'), 1000);
    // The first save creates no .~bak, since no earlier file existed.
    EXPECT_FALSE(QFileInfo::exists(db->KeyFileName() + u".~bak"_s));

    // Only values changed: the key file is not rewritten, the value file is
    // (and keeps its previous version as .~bak).
    const QByteArray keysBefore = readFile(db->KeyFileName());
    // The key file is replaced by a copy of itself so its timestamp can show whether EndUpdate
    // rewrote it.
    QFile::remove(db->KeyFileName());
    QFile::copy(sb.writeFile(u"keys.copy"_s, keysBefore), db->KeyFileName());
    const QDateTime keyTime = QFileInfo(db->KeyFileName()).lastModified();
    db->BeginUpdate();
    // "C:\F\5" matches the existing "C:\f\5" under case-insensitive collation, so only a value
    // changes.
    db->Put(u"C:\\F\\5"_s, u"fünf"_s);
    EXPECT_TRUE(db->EndUpdate());
    EXPECT_EQ(QFileInfo(db->KeyFileName()).lastModified(), keyTime);
    EXPECT_FALSE(QFileInfo::exists(db->KeyFileName() + u".~bak"_s));
    EXPECT_TRUE(QFileInfo::exists(db->DataFileName() + u".~bak"_s));
    EXPECT_EQ(db->Get(u"c:\\f\\5"_s), u"fünf");

    // Nothing modified: EndUpdate is true and writes nothing.
    db->BeginUpdate();
    EXPECT_TRUE(db->EndUpdate());
}

// A failed save keeps the previous pair of files intact on disk.
TEST(QuickDatabase, FailedSaveLeavesPreviousFiles)
{
    cvtest::Sandbox sb;
    const QString dir = sb.makeDir(u"d"_s);
    auto db = makeStore(dir);
    ASSERT_TRUE(db->Open());
    db->Put(u"a"_s, u"1"_s);
    const QByteArray keys = readFile(db->KeyFileName());
    const QByteArray values = readFile(db->DataFileName());

    // A folder where the temporary value file would go makes that write fail
    // (also for root); the key file written before it is put back.
    ASSERT_TRUE(QDir().mkpath(db->DataFileName() + u".~tmp"_s));
    // Put still returns the new line index, since the entry is in memory.
    EXPECT_EQ(db->Put(u"b"_s, u"2"_s), 1);
    EXPECT_EQ(db->LastError(), TQuickDatabase::errWriteData);
    EXPECT_TRUE(db->Modified()) << "a later save must write it again";
    EXPECT_EQ(readFile(db->KeyFileName()), keys);
    EXPECT_EQ(readFile(db->DataFileName()), values);
    EXPECT_EQ(db->Get(u"b"_s), u"2"); // memory keeps the new entry

    QDir(db->DataFileName() + u".~tmp"_s).removeRecursively();
    // Now the key file's temporary path is blocked, so the save fails before any value is written.
    ASSERT_TRUE(QDir().mkpath(db->KeyFileName() + u".~tmp"_s));
    db->BeginUpdate();
    db->Put(u"c"_s, u"3"_s);
    EXPECT_FALSE(db->EndUpdate());
    EXPECT_EQ(db->LastError(), TQuickDatabase::errWriteKeys);
    EXPECT_EQ(readFile(db->KeyFileName()), keys);
    EXPECT_EQ(readFile(db->DataFileName()), values);

    // A fresh store reads the files and sees only the entry saved before the failures.
    auto other = makeStore(dir);
    ASSERT_TRUE(other->Open());
    EXPECT_EQ(other->Count(), 1);
}

// Modified stays set after a failed Save, so EndUpdate writes the change once the path is free.
TEST(QuickDatabase, AFailedSaveIsWrittenByTheNextOne)
{
    cvtest::Sandbox sb;
    const QString dir = sb.makeDir(u"d"_s);
    auto db = makeStore(dir);
    ASSERT_TRUE(db->Open());
    db->BeginUpdate();
    db->Put(u"a"_s, u"1"_s);
    ASSERT_TRUE(QDir().mkpath(db->DataFileName() + u".~tmp"_s));
    EXPECT_FALSE(db->Save());
    QDir(db->DataFileName() + u".~tmp"_s).removeRecursively();
    EXPECT_TRUE(db->EndUpdate());
    auto other = makeStore(dir);
    ASSERT_TRUE(other->Open());
    EXPECT_EQ(other->Get(u"a"_s), u"1");
}

// A damaged or unreadable file is replaced by its .~bak copy, which the
// next save writes back; without a usable copy the store stays closed.
TEST(QuickDatabase, DamagedFileFallsBackToItsBackup)
{
    cvtest::Sandbox sb;
    const QString dir = sb.makeDir(u"d"_s);
    {
        // Two immediate saves leave .~bak copies holding the state with only "a".
        auto db = makeStore(dir);
        ASSERT_TRUE(db->Open());
        db->Put(u"a"_s, u"1"_s);
        db->Put(u"b"_s, u"2"_s); // the .~bak copies now hold "a"
    }
    const struct
    {
        const char* damaged;
        bool unreadable;
        int count;
    } cases[] = {{"Storage.key", false, 1}, {"Storage.dat", false, 1}, {"Storage.key", true, 1}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.damaged);
        const QString copy = sb.path(u"copy"_s);
        QDir(copy).removeRecursively();
        // cp -a gives each case a fresh, full copy of the undamaged folder.
        ASSERT_EQ(cvtest::runProgram(u"/bin/cp"_s, {u"-a"_s, dir, copy}).exitCode, 0);
        const QString path = copy + u'/' + QLatin1StringView(tc.damaged);
        QFile::remove(path);
        if (tc.unreadable)
            QDir().mkpath(path);
        else
            sb.writeFile(u"copy/"_s + QLatin1StringView(tc.damaged), "\xEF\xBB\xBF\x01\x02\r\n\x03\r\n\x04\r\n");
        auto db = makeStore(copy);
        ASSERT_TRUE(db->Open());
        EXPECT_TRUE(db->RecoveredOnOpen());
        EXPECT_EQ(db->Count(), tc.count);
        EXPECT_EQ(db->Get(u"a"_s), u"1");
        if (tc.unreadable)
            continue;
        // The save writes the recovered state back, so the next Open needs no recovery.
        EXPECT_TRUE(db->Save());
        auto again = makeStore(copy);
        ASSERT_TRUE(again->Open());
        EXPECT_FALSE(again->RecoveredOnOpen());
        EXPECT_EQ(again->Count(), tc.count);
    }

    // Nothing usable: closed; Renew starts an empty store over the files.
    for (const char* name : {"Storage.key", "Storage.key.~bak"})
        sb.writeFile(u"d/"_s + QLatin1StringView(name), "x\r\ny\r\nz\r\n");
    auto db = makeStore(dir);
    EXPECT_FALSE(db->Open());
    EXPECT_EQ(db->LastError(), TQuickDatabase::errLineCount);
    // Renew lets the store start empty over the unusable files; the Put after it saves at once.
    ASSERT_TRUE(db->Renew());
    db->Put(u"neu"_s, u"1"_s);
    auto renewed = makeStore(dir);
    ASSERT_TRUE(renewed->Open());
    EXPECT_EQ(renewed->Count(), 1);
    EXPECT_EQ(renewed->Get(u"neu"_s), u"1");
}

TEST(QuickDatabase, OpenFailures)
{
    cvtest::Sandbox sb;
    // An empty database name cannot form file names.
    auto noName = makeStore(sb.makeDir(u"d"_s));
    noName->SetDatabaseName(QString());
    EXPECT_FALSE(noName->Open());
    EXPECT_EQ(noName->LastError(), TQuickDatabase::errNoName);

    sb.writeFile(u"plainfile"_s, "x");
    // The folder cannot be created beneath a plain file.
    auto noDir = makeStore(sb.path(u"plainfile/sub"_s));
    EXPECT_FALSE(noDir->Open());
    EXPECT_EQ(noDir->LastError(), TQuickDatabase::errCreateDir);

    // Unreadable files leave the store closed, so that no later save can
    // replace them with an empty store.
    const struct
    {
        const char* unreadable;
        int code;
    } cases[] = {{"Storage.key", TQuickDatabase::errReadKeys}, {"Storage.dat", TQuickDatabase::errReadData}};
    for (const auto& tc : cases) {
        const QString dir = sb.makeDir(QLatin1StringView(tc.unreadable) + u"-case"_s);
        QDir().mkpath(dir + u'/' + QLatin1StringView(tc.unreadable));
        auto db = makeStore(dir);
        EXPECT_FALSE(db->Open());
        EXPECT_EQ(db->LastError(), tc.code);
        EXPECT_FALSE(db->IsOpen());
        EXPECT_EQ(db->Put(u"k"_s, u"v"_s), -1);
    }
}

// Runs a helper that keeps saving generations and kills it at random moments; each reopened store
// must match the last complete save.
TEST(QuickDatabase, SaveKilledAtRandomMomentsLeavesLastCompleteSave)
{
    cvtest::Sandbox sb;
    const QString dir = sb.makeDir(u"store"_s);
    const QString helper = cvtest::programPath(u"support_qdb_savehelper"_s);
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
    QRandomGenerator rng(20240611);
    int lastSaved = -1;
    int recovered = 0;
    // lastSaved carries over rounds, since every round reuses the same folder.
    for (int round = 0; round < 25; ++round) {
        QProcess p;
        p.start(helper, {dir});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Let it complete one save, then kill it at a random moment of the
        // saves that follow.
        QByteArray output;
        // Waits for the first "saved " line; the loop also ends if the helper exits.
        while (!output.contains("saved ") && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            output += p.readAllStandardOutput();
        }
        // A random pause of 0 to 299 ms sets where in the following saves the kill lands.
        QThread::msleep(rng.bounded(300));
        p.kill(); // SIGKILL
        p.waitForFinished(10000);
        output += p.readAllStandardOutput();
        const QList<QByteArray> out = output.split('\n');
        // Any "open failed" or "save failed" line fails the test; the highest "saved N" number is
        // kept.
        for (const QByteArray& line : out) {
            ASSERT_FALSE(line.startsWith("open failed") || line.startsWith("save failed"))
                << line.constData();
            if (line.startsWith("saved "))
                lastSaved = std::max(lastSaved, line.mid(6).toInt());
        }

        auto db = makeStore(dir);
        ASSERT_TRUE(db->Open()) << "round " << round << " error " << db->LastError();
        recovered += db->RecoveredOnOpen() ? 1 : 0;
        const QString gen = db->Get(u"gen"_s);
        // Before any reported save, an empty store is also acceptable.
        if (lastSaved < 0 && gen.isEmpty()) {
            EXPECT_EQ(db->Count(), 0);
            continue;
        }
        // The save in flight may have completed before its line was printed.
        const int g = gen.toInt();
        EXPECT_GE(g, lastSaved);
        EXPECT_LE(g, lastSaved + 1);
        // The expected count is 20000 entries, plus 50 per generation 0..g, plus "gen"; for g = 3
        // that is 20000 + 200 + 1 = 20201.
        EXPECT_EQ(db->Count(), 20000 + 50 * (g + 1) + 1);
        for (int i = 0; i <= g; ++i) {
            for (int j = 0; j < 50; ++j)
                ASSERT_EQ(db->Get(u"k%1_%2"_s.arg(i).arg(j)), u"v%1_%2"_s.arg(i).arg(j));
        }
        // No entry of the next generation may leak into a recovered save.
        EXPECT_TRUE(db->Get(u"k%1_0"_s.arg(g + 1)).isEmpty());
        lastSaved = g;
    }
    EXPECT_GT(lastSaved, 0) << "the helper never completed a save";
    // How often recovery was needed is printed, not asserted, because it depends on timing.
    std::printf("rounds that needed recovery: %d of 25, last save %d\n", recovered, lastSaved);
}
