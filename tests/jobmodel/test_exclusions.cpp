/*
 * Tests the global exclusion list: the default file written at start-up and restored on request,
 * saving and reading entries with their groups, how one entry matches a path, how the editor adds
 * entries, and the group captions. Each test works in a fresh Sandbox.
 */
#include "jobmodel/exclusions.h"

#include "testsupport/sandbox.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace cv;

namespace {
const QString kFolder = u"T:\\Config\\"_s;
}

TEST(Exclusions, DefaultFileIsCreatedOnceAndRestoredOnRequest)
{
    cvtest::Sandbox box;
    box.makeDir(u"T/Config"_s);
    // Before any default is written the file is missing, and reading gives an empty list rather
    // than failing.
    EXPECT_TRUE(ReadExclusionEntries(kFolder).isEmpty()); // missing file

    // With false an existing file is left as it is; with true, as the steps below show, it is
    // overwritten by the standard list.
    ASSERT_TRUE(WriteDefaultExclusions(kFolder, false));
    const QList<TExclusionEntry> standard = StandardExclusions();
    EXPECT_EQ(ReadExclusionList(kFolder), standard);
    EXPECT_EQ(standard.size(), 15 + 16 + 5);
    EXPECT_EQ(standard.first(), (TExclusionEntry{u"\\Cookies\\"_s, 1}));
    EXPECT_EQ(standard.last(), (TExclusionEntry{u".scr"_s, 3}));

    QFile f(box.path(u"T/Config/GlobalExclusion.dat"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(26);
    // The first 26 bytes show the file form: a UTF-16 little-endian byte-order mark, a [Setup]
    // section, CRLF line ends, then the first standard entry's text.
    EXPECT_EQ(head, QByteArray("\xFF\xFE[\0S\0e\0t\0u\0p\0]\0\r\0\n\0\\\0C\0o\0", 26));
    f.close();

    // A user entry survives a start-up, not a restore of the standard.
    QList<TExclusionEntry> list = ReadExclusionList(kFolder);
    // Prepending puts the user entry ahead of the standard ones, so first() finds it after the
    // reload.
    list.prepend({u"C:\\Privat\\"_s, 0});
    ASSERT_TRUE(SaveExclusionList(kFolder, list));
    ASSERT_TRUE(WriteDefaultExclusions(kFolder, false));
    EXPECT_EQ(ReadExclusionEntries(kFolder).first(), u"C:\\Privat\\"_s);
    ASSERT_TRUE(WriteDefaultExclusions(kFolder, true));
    EXPECT_EQ(ReadExclusionList(kFolder), standard);
}

TEST(Exclusions, SaveKeepsTheEditorsOrderAndOddEntries)
{
    cvtest::Sandbox box;
    box.makeDir(u"T/Config"_s);
    const QList<TExclusionEntry> list{{u"zeta"_s, 0}, {u"a=b"_s, 2}, {u".tmp"_s, 1}};
    ASSERT_TRUE(SaveExclusionList(kFolder, list));
    EXPECT_EQ(ReadExclusionList(kFolder), list);
    // A group that is not a number reads as 0.
    box.writeFile(u"T/Config/GlobalExclusion.dat"_s, "[Setup]\r\nx=abc\r\n");
    // The line "x=abc" gives the entry "x" with group 0, since the key is the entry and the value
    // its group.
    EXPECT_EQ(ReadExclusionList(kFolder), (QList<TExclusionEntry>{{u"x"_s, 0}}));
}

TEST(Exclusions, MatchingRules)
{
    cvtest::Sandbox box;
    struct Case
    {
        QString entry;
        QString path;
        bool match;
    };
    // Matching ignores case. An entry starting with "." is tested against the file name's
    // extension and matches when the extension contains it (".log" matches "x.log1"). Other
    // entries match anywhere in the path, so "\Temp\" needs both backslashes and misses
    // "Temperatur". An empty entry matches nothing.
    const Case cases[] = {
        {u".log"_s, u"C:\\Daten\\protokoll.LOG"_s, true},
        {u".log"_s, u"C:\\Daten\\x.log1"_s, true},
        {u".log"_s, u"C:\\Daten\\log.txt"_s, false},
        {u".log"_s, u"C:\\x.log\\readme"_s, false}, // the extension is the file name's
        {u"log"_s, u"C:\\Daten\\protokoll.LOG"_s, true},
        {u"log"_s, u"C:\\Daten\\x.log1"_s, true},
        {u"log"_s, u"C:\\Daten\\log.txt"_s, true},
        {u".tmp"_s, u"C:\\a\\b.tmpl"_s, true},
        {u".~"_s, u"C:\\a\\b.~doc"_s, true},
        {u".~"_s, u"C:\\a\\~b.doc"_s, false},
        {u"\\Temp\\"_s, u"C:\\Users\\anna\\AppData\\Local\\temp\\x.txt"_s, true},
        {u"\\Temp\\"_s, u"C:\\Temperatur\\x.txt"_s, false},
        {u"~$"_s, u"C:\\Docs\\~$brief.docx"_s, true},
        {u"\\$"_s, u"C:\\$Recycle.Bin\\x"_s, true},
        {u"thumbs.db"_s, u"C:\\Bilder\\Thumbs.dbx"_s, true},
        {u"C:\\Users\\Anna\\Privat\\"_s, u"c:\\users\\anna\\privat\\sub\\x.txt"_s, true},
        {u"C:\\Users\\Anna\\Privat\\"_s, u"C:\\Users\\Anna\\Privat2\\x.txt"_s, false},
        {u".\\cache\\"_s, u"C:\\home\\a\\.\\cache\\x"_s, true}, // dot with backslash: a path rule
        {u".\\cache\\"_s, u"C:\\home\\a\\x.\\cache\\"_s, true},
        {u""_s, u"C:\\anything"_s, false},
    };
    for (const Case& c : cases) {
        // Each case gets a matcher of its own with one entry, so that entry alone decides.
        const TExclusionMatcher m({c.entry});
        EXPECT_EQ(m.isExcluded(c.path), c.match) << qPrintable(c.entry) << " / " << qPrintable(c.path);
    }
    // The first matching entry decides.
    const TExclusionMatcher m({u"\\Temp\\"_s, u".tmp"_s});
    EXPECT_EQ(m.firstMatch(u"C:\\Temp\\a.tmp"_s), u"\\Temp\\"_s);
    EXPECT_EQ(m.firstMatch(u"C:\\x\\a.tmp"_s), u".tmp"_s);
    EXPECT_TRUE(m.firstMatch(u"C:\\x\\a.txt"_s).isNull());
}

TEST(Exclusions, EditorAddingRule)
{
    cvtest::Sandbox box;
    box.makeDir(u"T/Ordner"_s);
    QList<TExclusionEntry> list{{u".tmp"_s, 1}, {u"C:\\Alt\\"_s, 0}};
    // The text is split at "|", each piece is trimmed and empty pieces are dropped. An existing
    // folder gains a trailing backslash. An entry already in the list, compared without case, is
    // not added again but takes the new group: ".tmp" goes from group 1 to 0, and "C:\Alt\" keeps
    // its spelling.
    AddExclusionEntries(list, u"  T:\\Ordner | | .TMP|T:\\Datei.txt|c:\\alt\\ "_s, 0);
    EXPECT_EQ(list, (QList<TExclusionEntry>{{u".tmp"_s, 0}, {u"C:\\Alt\\"_s, 0}, {u"T:\\Ordner\\"_s, 0},
                                            {u"T:\\Datei.txt"_s, 0}}));
    // Adding "T:\Ordner\" again leaves the count at 4 and only moves that entry to group 3.
    AddExclusionEntries(list, u"T:\\Ordner"_s, 3);
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list[2].group, 3);
}

TEST(Exclusions, GroupCaptions)
{
    cvtest::Sandbox box;
    EXPECT_EQ(ExclusionGroupName(1), u"Temporäre Dateien"_s);
    EXPECT_TRUE(ExclusionGroupDescription(3).startsWith(u"Diese Elemente müssen nicht gesichert werden"_s));
    // Group 4 has no caption, so an empty string comes back.
    EXPECT_EQ(ExclusionGroupName(4), QString());
}
