/*
 * Tests for SettingsDb, a store of named, typed values under backslash-separated keys, checked
 * only through its public calls. Each test creates a cvtest::Sandbox before it opens a SettingsDb,
 * so the database opens at a path inside that sandbox and tests share no state. The tests cover
 * case-insensitive lookup that keeps the first spelling, enumeration in creation order, the byte
 * layout of binary and multi-text values, deleting and moving subtrees, file permissions, and how
 * a damaged file is reported without being rewritten. Two small helpers turn optional results into
 * plain values, so one EXPECT_EQ can compare them.
 */
#include "support/settingsdb.h"
#include "testsupport/sandbox.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using cv::SettingsDb;
using cv::SettingsValue;
using cv::StoreError;
using cv::ValueType;

namespace {

// Returns a key's value names in the order the store yields them. A missing key and a key with no
// values both give an empty list, so tests that must tell them apart call values() directly.
QStringList valueNames(SettingsDb& db, const QString& key)
{
    QStringList names;
    if (const auto vals = db.values(key))
        for (const SettingsValue& v : *vals)
            names.append(v.name);
    return names;
}

// Returns a value's text, or the marker "<missing>" when the lookup gives nothing, so found and
// missing values compare the same way.
QString textOf(SettingsDb& db, const QString& key, const QString& name)
{
    const auto v = db.value(key, name);
    return v ? v->text() : QStringLiteral("<missing>");
}

// Returns the permission bits of a file or directory, or -1 when stat fails, for example when the
// file was never created.
int modeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Masking with 07777 drops the file-type bits, so a private regular file compares equal to
    // 0600.
    return int(st.st_mode & 07777);
}

} // namespace

TEST(SettingsDb, KeysAndValuesCompareWithoutCaseAndKeepFirstSpelling)
{
    cvtest::Sandbox sb;
    SettingsDb db;
    ASSERT_TRUE(db.setValue(QStringLiteral("Software\\Firm\\Options"),
                            SettingsValue::fromText(QStringLiteral("DataPath"), QStringLiteral("a"))));
    // Extra leading and trailing backslashes and a different letter case still reach the same key
    // and value, so this write replaces "a" with "b" and adds no second entry.
    ASSERT_TRUE(db.setValue(QStringLiteral("\\SOFTWARE\\firm\\OPTIONS\\"),
                            SettingsValue::fromText(QStringLiteral("DATAPATH"), QStringLiteral("b"))));
    // Non-ASCII letters fold too.
    ASSERT_TRUE(db.setValue(QStringLiteral("Software\\Firm\\Größe"),
                            SettingsValue::fromText(QStringLiteral("Äpfel"), QStringLiteral("x"))));

    EXPECT_EQ(textOf(db, QStringLiteral("software\\FIRM\\options"), QStringLiteral("datapath")),
              QStringLiteral("b"));
    // Only one value exists, and its name keeps the spelling of the first write, "DataPath", not
    // the later "DATAPATH".
    EXPECT_EQ(valueNames(db, QStringLiteral("Software\\Firm\\Options")),
              QStringList{QStringLiteral("DataPath")});
    EXPECT_EQ(db.subKeys(QStringLiteral("software\\firm")).value(),
              (QStringList{QStringLiteral("Options"), QStringLiteral("Größe")}));
    // The test expects "GRÖSSE" not to match "Größe": ß is not expanded to SS, so this lookup
    // misses.
    EXPECT_EQ(textOf(db, QStringLiteral("SOFTWARE\\FIRM\\GRÖSSE"), QStringLiteral("äpfel")),
              QStringLiteral("<missing>"));
    // Here ß stays as written and only Ö and Ä change case, so the lookup finds the value stored
    // under "Größe" and "Äpfel".
    EXPECT_EQ(textOf(db, QStringLiteral("SOFTWARE\\FIRM\\GRÖßE"), QStringLiteral("äPFEL")),
              QStringLiteral("x"));
}

TEST(SettingsDb, EnumeratesInCreationOrder)
{
    cvtest::Sandbox sb;
    SettingsDb db;
    const QString key = QStringLiteral("K");
    // Names are written out of alphabetical order, so creation order and sorted order give
    // different lists.
    for (const char* n : {"zeta", "Alpha", "mid", "beta"})
        ASSERT_TRUE(db.setValue(key, SettingsValue::fromText(QString::fromLatin1(n), QStringLiteral("1"))));
    for (const char* n : {"Z", "a", "M"})
        ASSERT_TRUE(db.createKey(key + QLatin1Char('\\') + QString::fromLatin1(n)));

    // Overwriting keeps the place; deleting and writing again moves to the end.
    ASSERT_TRUE(db.setValue(key, SettingsValue::fromText(QStringLiteral("ALPHA"), QStringLiteral("2"))));
    bool removed = false;
    // removed reports whether a value was really deleted; "MID" matches "mid" regardless of case.
    ASSERT_TRUE(db.deleteValue(key, QStringLiteral("MID"), &removed));
    EXPECT_TRUE(removed);
    ASSERT_TRUE(db.setValue(key, SettingsValue::fromText(QStringLiteral("Mid"), QStringLiteral("3"))));

    // Traced: zeta and Alpha keep their places, mid is removed so beta moves up, and "Mid",
    // written again, goes to the end.
    EXPECT_EQ(valueNames(db, key), (QStringList{QStringLiteral("zeta"), QStringLiteral("Alpha"),
                                                QStringLiteral("beta"), QStringLiteral("Mid")}));
    // The subkeys Z, a and M come back in the order they were created, not sorted.
    EXPECT_EQ(db.subKeys(key).value(),
              (QStringList{QStringLiteral("Z"), QStringLiteral("a"), QStringLiteral("M")}));

    // A missing key is no error, and differs from a key without values.
    StoreError e;
    // A missing key gives an empty optional with no error set. A key that exists but holds no
    // values gives an empty list instead.
    EXPECT_FALSE(db.values(QStringLiteral("Nope"), &e).has_value());
    EXPECT_FALSE(e.isError());
    EXPECT_TRUE(db.values(key + QStringLiteral("\\Z")).value().isEmpty());
}

TEST(SettingsDb, ValueTypesKeepTheirData)
{
    cvtest::Sandbox sb;
    SettingsDb db;
    // The zero bytes and 0xff check that binary data is kept byte for byte, not cut off like a C
    // string.
    const QByteArray bytes("\x00\x01\xff\x00", 4);
    ASSERT_TRUE(db.setValue(QStringLiteral("K"), SettingsValue::fromBytes(QStringLiteral("bin"), bytes)));
    ASSERT_TRUE(db.setValue(
        QStringLiteral("K"),
        SettingsValue::fromItems(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("ü")})));
    ASSERT_TRUE(db.setValue(QStringLiteral("K"), SettingsValue::fromItems(QStringLiteral("empty"), {})));

    const auto bin = db.value(QStringLiteral("K"), QStringLiteral("bin"));
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->type, ValueType::Binary);
    EXPECT_EQ(bin->data, bytes);
    const auto list = db.value(QStringLiteral("K"), QStringLiteral("list"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->type, ValueType::MultiText);
    // In multi-text data each item is UTF-8 followed by a zero byte, and one more zero ends the
    // list. "ü" is two bytes, so the size is 1+1+2+1+1 = 6.
    EXPECT_EQ(list->data, QByteArray("a\0\xc3\xbc\0\0", 6));
    EXPECT_EQ(list->items(), (QStringList{QStringLiteral("a"), QStringLiteral("ü")}));
    const auto empty = db.value(QStringLiteral("K"), QStringLiteral("empty"));
    ASSERT_TRUE(empty);
    // An empty list is stored as just the single terminating zero byte.
    EXPECT_EQ(empty->data, QByteArray(1, '\0'));
    EXPECT_TRUE(empty->items().isEmpty());
    // Reading stops at the first empty item.
    EXPECT_EQ(SettingsValue::fromBytes({}, QByteArray("a\0\0b\0\0", 6)).items(),
              QStringList{QStringLiteral("a")});
}

TEST(SettingsDb, DeleteKeyTakesTheTreeButNotItsNeighbours)
{
    cvtest::Sandbox sb;
    SettingsDb db;
    // The neighbours "10", "1x" and "1]" begin with the same text as the target "1", so they check
    // that deletion matches whole key names and not a text prefix.
    for (const char* k :
         {"S\\MediaSet\\1", "S\\MediaSet\\1\\Deep", "S\\MediaSet\\10", "S\\MediaSet\\1x", "S\\MediaSet\\1]"})
        ASSERT_TRUE(db.setValue(QString::fromUtf8(k),
                                SettingsValue::fromText(QStringLiteral("v"), QString::fromUtf8(k))));

    bool removed = false;
    // Deleting through a lower-case path removes the key together with its whole subtree, here
    // "1\\Deep".
    ASSERT_TRUE(db.deleteKey(QStringLiteral("s\\mediaset\\1"), &removed));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(db.keyExists(QStringLiteral("S\\MediaSet\\1")));
    EXPECT_FALSE(db.keyExists(QStringLiteral("S\\MediaSet\\1\\Deep")));
    EXPECT_EQ(db.subKeys(QStringLiteral("S\\MediaSet")).value(),
              (QStringList{QStringLiteral("10"), QStringLiteral("1x"), QStringLiteral("1]")}));

    // Deleting the now-missing key again still succeeds, but removed is false.
    ASSERT_TRUE(db.deleteKey(QStringLiteral("S\\MediaSet\\1"), &removed));
    EXPECT_FALSE(removed);
    StoreError e;
    // The root path "\\" is refused with Invalid. Passing nullptr for removed is accepted.
    EXPECT_FALSE(db.deleteKey(QStringLiteral("\\"), nullptr, &e));
    EXPECT_EQ(e.code, StoreError::Invalid);
}

TEST(SettingsDb, MoveKey)
{
    // Each case gives the source and target of the move, whether moveKey should succeed, and the
    // expected text of value "v" under the source and, on success, under the target.
    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
        bool ok;
        const char* expectOld; // value "v" of the old key afterwards
        const char* expectNew;
    };
    // The first row shows that the source keeps its value after a successful move. The second row
    // shows that a missing source still succeeds and leaves the target deleted. The last three
    // rows are refused because source and target are the same key apart from case, or one lies
    // inside the other.
    const Case cases[] = {
        {"copies the tree", "Software\\F\\V4", "Software\\F\\V5", true, "old", "old"},
        {"old missing: new deleted", "Software\\F\\V3", "Software\\F\\V5", true, "<missing>", "<missing>"},
        {"same key in other case is refused", "Software\\F\\V4", "SOFTWARE\\f\\v4", false, "old", "old"},
        {"new inside old is refused", "Software\\F\\V4", "Software\\F\\V4\\Sub", false, "old", "<missing>"},
        {"old inside new is refused", "Software\\F\\V4", "Software\\F", false, "old", "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cvtest::Sandbox sb;
        SettingsDb db;
        // Every case starts from the same tree: V4 with two values and a binary value two levels
        // down, and V5 holding a "stale" value.
        ASSERT_TRUE(db.setValue(QStringLiteral("Software\\F\\V4"),
                                SettingsValue::fromText(QStringLiteral("v"), QStringLiteral("old"))));
        ASSERT_TRUE(db.setValue(QStringLiteral("Software\\F\\V4"),
                                SettingsValue::fromText(QStringLiteral("w"), QStringLiteral("2"))));
        ASSERT_TRUE(db.setValue(QStringLiteral("Software\\F\\V4\\MediaSet\\3"),
                                SettingsValue::fromBytes(QStringLiteral("b"), "xy")));
        ASSERT_TRUE(db.setValue(QStringLiteral("Software\\F\\V5"),
                                SettingsValue::fromText(QStringLiteral("stale"), QStringLiteral("1"))));

        EXPECT_EQ(db.moveKey(QString::fromUtf8(c.from), QString::fromUtf8(c.to)), c.ok);
        EXPECT_EQ(textOf(db, QString::fromUtf8(c.from), QStringLiteral("v")), QString::fromUtf8(c.expectOld));
        const QString to = QString::fromUtf8(c.to);
        if (c.ok) {
            EXPECT_EQ(textOf(db, to, QStringLiteral("v")), QString::fromUtf8(c.expectNew));
            // The target's earlier content is gone after the move, so "stale" does not survive.
            EXPECT_EQ(textOf(db, to, QStringLiteral("stale")), QStringLiteral("<missing>"));
        }
    }

    // A last move to a fresh branch checks value order, nested keys and case-insensitive reads at
    // the target.
    cvtest::Sandbox sb;
    SettingsDb db;
    ASSERT_TRUE(db.setValue(QStringLiteral("A\\Old"),
                            SettingsValue::fromText(QStringLiteral("z"), QStringLiteral("1"))));
    ASSERT_TRUE(db.setValue(QStringLiteral("A\\Old"),
                            SettingsValue::fromText(QStringLiteral("a"), QStringLiteral("2"))));
    ASSERT_TRUE(db.setValue(QStringLiteral("A\\Old\\Sub\\Deeper"),
                            SettingsValue::fromBytes(QStringLiteral("b"), "xy")));
    ASSERT_TRUE(db.moveKey(QStringLiteral("A\\Old"), QStringLiteral("B\\New")));
    EXPECT_EQ(valueNames(db, QStringLiteral("B\\New")),
              (QStringList{QStringLiteral("z"), QStringLiteral("a")}));
    // A lower-case path and the upper-case name "B" still find the nested binary value.
    EXPECT_EQ(db.value(QStringLiteral("b\\new\\sub\\deeper"), QStringLiteral("B"))->data, QByteArray("xy"));
    EXPECT_EQ(db.subKeys(QStringLiteral("B\\New")).value(), QStringList{QStringLiteral("Sub")});
    // The source subtree is still there after the move.
    EXPECT_TRUE(db.keyExists(QStringLiteral("A\\Old\\Sub\\Deeper")));
}

TEST(SettingsDb, FilesArePrivateWhateverTheUmask)
{
    cvtest::Sandbox sb;
    qunsetenv("CORVANE_HKCU"); // the default path below XDG_CONFIG_HOME
    const QString path = SettingsDb::defaultPath();
    ASSERT_EQ(path, sb.path(QStringLiteral("home/.config/KAVRENT/hkcu.sqlite")));

    // With umask 0 nothing is masked off, so the 0600 and 0700 modes checked below must come from
    // the store setting them itself.
    const mode_t old = ::umask(0);
    {
        SettingsDb db;
        EXPECT_TRUE(db.setValue(QStringLiteral("K"),
                                SettingsValue::fromText(QStringLiteral("n"), QStringLiteral("v"))));
        // These checks run while db is still open, before its scope ends.
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600);
        EXPECT_EQ(modeOf(path + QStringLiteral("-shm")), 0600);
        EXPECT_EQ(modeOf(sb.path(QStringLiteral("home/.config/KAVRENT"))), 0700);
    }
    ::umask(old);
}

TEST(SettingsDb, BrokenFileGivesErrorsNotCrashes)
{
    struct Case
    {
        const char* name;
        bool validFirst;
    };
    // There are two inputs: a text file that was never a database, and a real database whose bytes
    // after the header are overwritten.
    for (const Case c : {Case{"not a database", false}, Case{"damaged database", true}}) {
        SCOPED_TRACE(c.name);
        cvtest::Sandbox sb;
        QByteArray before;
        if (c.validFirst) {
            {
                SettingsDb db;
                // 200 values of 300 characters, about 60000 bytes, make the file larger than the
                // 12388 bytes overwritten below.
                for (int i = 0; i < 200; ++i)
                    ASSERT_TRUE(db.setValue(
                        QStringLiteral("K\\%1").arg(i),
                        SettingsValue::fromText(QStringLiteral("n"), QString(300, QLatin1Char('x')))));
            }
            QFile f(sb.hkcuPath());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // Keep the header, scribble over the schema and the first pages.
            f.seek(100);
            // This overwrites 3 * 4096 = 12288 bytes, starting at offset 100.
            f.write(QByteArray(3 * 4096, '\x5a'));
        } else {
            // Fifty copies of INI-style text give a file that lacks any database header.
            sb.writeFile(QStringLiteral("hkcu.sqlite"),
                         QByteArray("[Options]\nDataPath=C:\\x\n").repeated(50));
        }
        {
            QFile f(sb.hkcuPath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The raw bytes are saved so the end of the test can show that no call rewrote the
            // file.
            before = f.readAll();
        }

        SettingsDb db;
        StoreError e;
        // Each read, write and delete fails with NotADatabase, and the message includes the file's
        // path.
        EXPECT_FALSE(db.value(QStringLiteral("K\\1"), QStringLiteral("n"), &e).has_value());
        EXPECT_EQ(e.code, StoreError::NotADatabase);
        EXPECT_TRUE(e.message.contains(sb.hkcuPath())) << e.message.toStdString();
        // e is reset so the next code check cannot pass on the earlier error.
        e = {};
        EXPECT_FALSE(db.setValue(QStringLiteral("K"),
                                 SettingsValue::fromText(QStringLiteral("n"), QStringLiteral("v")), &e));
        EXPECT_EQ(e.code, StoreError::NotADatabase);
        EXPECT_FALSE(db.deleteKey(QStringLiteral("K"), nullptr, &e));
        // The store is closed before the file is read back, so the comparison sees the file as it
        // is after every call.
        db.close();

        QFile f(sb.hkcuPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "a broken store must not be overwritten";
    }
}
