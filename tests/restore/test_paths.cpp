// The checks every path from a restore source passes, and the age groups
// of the archive list.
#include "restore/archivelist.h"
#include "restore/restorepaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

// The table expects an absolute path to have a drive letter followed by a backslash and no empty,
// "." or ".." component. A relative path must not start with a separator or a drive, and may use
// either slash. The empty string passes neither check.
TEST(RestorePaths, AbsoluteAndRelativeChecks)
{
    struct Case
    {
        QString path;
        bool absolute;
        bool relative;
    };
    // A trailing separator fails both checks, as "C:\\" and "Backups\\" show. Forward slashes are
    // accepted only in relative paths.
    const Case cases[] = {
        {u"C:\\home\\a.txt"_s, true, false},
        {u"C:\\home\\..\\etc\\passwd"_s, false, false},
        {u"C:\\home\\.\\a.txt"_s, false, false},
        {u"C:\\..\\a.txt"_s, false, false},
        {u"C:\\home\\\\a.txt"_s, false, false},
        {u"C:\\"_s, false, false},
        {u"C:a.txt"_s, false, false},
        {u"1:\\a.txt"_s, false, false},
        {u"\\home\\a.txt"_s, false, false},
        {u"C:/home/a.txt"_s, false, false}, // display paths use "\" only
        {u"Backups\\Job\\a.txt"_s, false, true},
        {u"Backups/Job/a.txt"_s, false, true},
        {u"Backups\\..\\..\\a.txt"_s, false, false},
        {u"..\\a.txt"_s, false, false},
        {u"Backups\\"_s, false, false},
        {u"/etc/passwd"_s, false, false},
        {u"a.txt"_s, false, true},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeAbsolutePath(c.path), c.absolute) << qPrintable(c.path);
        EXPECT_EQ(IsSafeRelativePath(c.path), c.relative) << qPrintable(c.path);
    }
    // A plain name may hold spaces and quotes, but not a separator, a drive colon, "." or "..",
    // and it must not be empty.
    EXPECT_TRUE(IsPlainFileName(u"Wiederherstellungsordner 'Job'"_s));
    for (const QString& bad : {u".."_s, u"."_s, u"a\\b"_s, u"a/b"_s, u"C:x"_s, QString()})
        EXPECT_FALSE(IsPlainFileName(bad)) << qPrintable(bad);
}

TEST(RestorePaths, PlaceholdersAndForeignFolders)
{
    // The first two fields are what %USERPROFILE% and %APPDATA% expand to, as the expected results
    // below show.
    const TUserFolders mine{u"C:\\home\\me\\"_s, u"C:\\home\\me\\.local\\share\\"_s,
                            u"C:\\home\\me\\.local\\state\\"_s};
    const TUserFolders theirs{u"C:\\Users\\anna\\"_s, u"C:\\Users\\anna\\AppData\\Roaming\\"_s,
                              u"C:\\Users\\anna\\AppData\\Local\\"_s};
    EXPECT_EQ(ExpandPlaceholders(u"%APPDATA%\\x\\y.ini"_s, mine), u"C:\\home\\me\\.local\\share\\x\\y.ini"_s);
    EXPECT_EQ(ExpandPlaceholders(u"%USERPROFILE%\\a.txt"_s, mine), u"C:\\home\\me\\a.txt"_s);
    // Only at the start.
    EXPECT_EQ(ExpandPlaceholders(u"D:\\%USERPROFILE%\\a.txt"_s, mine), u"D:\\%USERPROFILE%\\a.txt"_s);
    // The roaming folder lies below the profile but maps to its own kind.
    EXPECT_EQ(MapUserFolders(u"C:\\Users\\anna\\AppData\\Roaming\\p.ini"_s, theirs, mine),
              u"C:\\home\\me\\.local\\share\\p.ini"_s);
    // A path below the other profile but outside its data folders keeps its tail, here
    // "Docs\\a.txt", under the local profile.
    EXPECT_EQ(MapUserFolders(u"C:\\Users\\anna\\Docs\\a.txt"_s, theirs, mine),
              u"C:\\home\\me\\Docs\\a.txt"_s);
    // A path outside every source folder passes through unchanged, even when the source folders
    // are all empty.
    EXPECT_EQ(MapUserFolders(u"D:\\data\\a.txt"_s, theirs, mine), u"D:\\data\\a.txt"_s);
    EXPECT_EQ(MapUserFolders(u"D:\\data\\a.txt"_s, TUserFolders{}, mine), u"D:\\data\\a.txt"_s);
}

// StaysBelow follows links. A symlink inside the root that points outside makes every path through
// it fail, even when the rest of that path does not exist yet.
TEST(RestorePaths, TargetsStayInTheChosenFolder)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"out"_s);
    const QString outside = dir.filePath(u"outside"_s);
    QDir().mkpath(root + u"/plain"_s);
    QDir().mkpath(outside);
    // The link lies inside root but points at a sibling folder, so a plain text prefix test would
    // accept the paths below it.
    ASSERT_TRUE(QFile::link(outside, root + u"/link"_s));

    EXPECT_TRUE(StaysBelow(root + u"/plain/a.txt"_s, root));
    EXPECT_TRUE(StaysBelow(root + u"/new/deeper/a.txt"_s, root));
    EXPECT_FALSE(StaysBelow(root + u"/../outside/a.txt"_s, root));
    // "out-sibling" starts with the root's text, so the check must compare whole path components
    // and not raw prefixes.
    EXPECT_FALSE(StaysBelow(root + u"-sibling/a.txt"_s, root));
    EXPECT_FALSE(StaysBelow(root + u"/link/a.txt"_s, root));
    EXPECT_FALSE(StaysBelow(root + u"/link/new/a.txt"_s, root));
    // A root that does not exist yet holds nothing that links out.
    EXPECT_TRUE(StaysBelow(dir.filePath(u"later/x/a.txt"_s), dir.filePath(u"later"_s)));
}

// AgeGroupText sorts a date relative to today into these buckets: today, yesterday, weekday names
// within the current ISO week, last and second-to-last week, last and second-to-last month, this
// year, last and second-to-last year, and older.
TEST(ArchiveList, AgeGroups)
{
    // Thursday, 2026-12-10 (ISO week 50).
    const QDate today(2026, 12, 10);
    struct Case
    {
        QDate date;
        const char16_t* group;
    };
    const Case cases[] = {
        {today, u"Heute"},
        {QDate(2026, 12, 9), u"Gestern"},
        {QDate(2026, 12, 8), u"Dienstag"},
        {QDate(2026, 12, 7), u"Montag"},
        {QDate(2026, 12, 6), u"Letzte Woche"},     // Sunday of week 49
        {QDate(2026, 11, 30), u"Letzte Woche"},    // Monday of week 49
        {QDate(2026, 11, 29), u"Vorletzte Woche"}, // Sunday of week 48
        {QDate(2026, 11, 23), u"Vorletzte Woche"},
        {QDate(2026, 12, 1), u"Letzte Woche"},
        {QDate(2026, 11, 22), u"Letzten Monat"},
        {QDate(2026, 10, 31), u"Vorletzten Monat"},
        {QDate(2026, 9, 30), u"Dieses Jahr"},
        {QDate(2025, 12, 31), u"Letztes Jahr"},
        {QDate(2024, 1, 1), u"Vorletztes Jahr"},
        {QDate(2023, 12, 31), u"Älter"},
    };
    // The week groups come before the month groups. The first of the current month falls in the
    // previous ISO week and so reads "Letzte Woche". A date two weeks earlier than that falls to
    // "Letzten Monat".
    for (const Case& c : cases)
        EXPECT_EQ(AgeGroupText(c.date, today), QString::fromUtf16(c.group)) << qPrintable(c.date.toString());

    // Across a year end: January looks back at December and November.
    const QDate january(2027, 1, 20);
    // In January, the month groups reach back into the previous year. A date three months back
    // skips past the month groups to "Letztes Jahr".
    EXPECT_EQ(AgeGroupText(QDate(2026, 12, 15), january), u"Letzten Monat"_s);
    EXPECT_EQ(AgeGroupText(QDate(2026, 11, 15), january), u"Vorletzten Monat"_s);
    // Week boundaries follow ISO weeks across the year end, so a Sunday just before week 1 counts
    // as the previous week.
    EXPECT_EQ(AgeGroupText(QDate(2026, 10, 15), january), u"Letztes Jahr"_s);
    // Week 1 of 2027 starts on Monday 2027-01-04; Sunday the 3rd is last week.
    EXPECT_EQ(AgeGroupText(QDate(2027, 1, 3), QDate(2027, 1, 6)), u"Letzte Woche"_s);
}
