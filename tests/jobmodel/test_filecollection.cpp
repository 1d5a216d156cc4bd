#include "jobmodel/exclusions.h"
#include "jobmodel/filecollection.h"
#include "jobmodel/folderwalk.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "platform/filetimes.h"
#include "testsupport/sandbox.h"

#include <QFile>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace cv;

namespace {

using namespace Qt::StringLiterals;

using Entry = std::array<QString, 3>; // section, key, value

const QString kJob = u"T:\\Config\\job.cvj"_s;

class FileCollectionTest : public ::testing::Test
{
protected:
    FileCollectionTest()
    {
        sandbox.makeDir(u"C"_s);
        sandbox.makeDir(u"T/Config"_s);
        sandbox.setDrives(u"C=%R/C;T=%R/T"_s);
    }

    cvtest::Sandbox sandbox;

    void files(std::initializer_list<QString> relative)
    {
        for (const QString& r : relative)
            sandbox.writeFile(r, "data");
    }

    void job(std::initializer_list<Entry> entries)
    {
        QFile::remove(sandbox.path(u"T/Config/job.cvj"_s));
        ASSERT_TRUE(CreateJobFile(kJob));
        TIniFile f(kJob);
        for (const Entry& e : entries)
            ASSERT_TRUE(f.WriteString(e[0], e[1], e[2]));
        ASSERT_TRUE(f.UpdateFile());
    }

    void exclusions(const QStringList& entries)
    {
        QList<TExclusionEntry> list;
        for (const QString& e : entries)
            list.append({e, egUserDefined});
        ASSERT_TRUE(SaveExclusionList(u"T:\\Config\\"_s, list));
    }

    QStringList paths(TCollectMode mode, bool* ok = nullptr)
    {
        TCollectResult r;
        const bool done = CollectFiles(kJob, mode, r);
        if (ok)
            *ok = done;
        QStringList out;
        for (const TFileEntry& e : r.files)
            out.append(e.path);
        return out;
    }
};

TEST_F(FileCollectionTest, DeselectedFileIsTakenByNoEntryButListedAmongExclusions)
{
    files({u"C/Data/keep.txt"_s, u"C/Data/drop.txt"_s});
    job({Entry{u"Files"_s, u"C:\\Data\\drop.txt"_s, u"0"_s}, Entry{u"Folder"_s, u"C:\\Data\\"_s, u";2"_s},
         Entry{u"Drives"_s, u"C:\\"_s, u";2"_s}});
    bool ok = false;
    EXPECT_EQ(paths(cmTargetRun, &ok), QStringList{u"C:\\Data\\keep.txt"_s});
    EXPECT_TRUE(ok);
    TCollectResult r;
    EXPECT_TRUE(CollectFiles(kJob, cmExclusions, r));
    ASSERT_EQ(r.files.size(), 1);
    EXPECT_EQ(r.files[0], (TFileEntry{u"C:\\Data\\drop.txt"_s, 4}));
    EXPECT_EQ(r.extensions, QStringList{u".txt"_s});
}

TEST_F(FileCollectionTest, ExcludedFolderHoldsAtEveryDepthAndThroughDrives)
{
    files({u"C/Data/a.txt"_s, u"C/Data/Tmp/t.txt"_s, u"C/Data/Tmp/deep/u.txt"_s, u"C/Data/Tmp2/v.txt"_s,
           u"C/root.txt"_s});
    // The excluded key is written without its trailing "\" and in other case:
    // it must still not take Tmp2 with it.
    job({Entry{u"Folder"_s, u"C:\\Data\\"_s, u";2"_s}, Entry{u"Folder"_s, u"c:\\data\\tmp"_s, u";0"_s},
         Entry{u"Drives"_s, u"C:\\"_s, u";2"_s}});
    // The target run lists in folder order, the overview by path.
    EXPECT_EQ(paths(cmTargetRun), QStringList({u"C:\\root.txt"_s, u"C:\\Data\\a.txt"_s, u"C:\\Data\\Tmp2\\v.txt"_s}));
    EXPECT_EQ(paths(cmOverview), QStringList({u"C:\\Data\\a.txt"_s, u"C:\\Data\\Tmp2\\v.txt"_s, u"C:\\root.txt"_s}));
    EXPECT_EQ(paths(cmExclusions), QStringList({u"C:\\Data\\Tmp\\deep\\u.txt"_s, u"C:\\Data\\Tmp\\t.txt"_s}));
}

TEST_F(FileCollectionTest, DriveEntryLeavesOutItsExtensionsAndHiddenSystemFolders)
{
    files({u"T/a.tmp"_s, u"T/b.Tmp"_s, u"T/sub/c.BAK"_s, u"T/x.tmpl"_s, u"T/sub/d.txt"_s, u"T/dev/onU.txt"_s,
           u"T/dir.bak/inside"_s});
    sandbox.setDrives(u"C=%R/C;T=%R/T;U=%R/T/dev"_s); // another drive's root inside T
    job({Entry{u"Drives"_s, u"T:\\"_s, u"TMP,BAK;2"_s}});
    // "inside" has no "." of its own: its extension text comes from the
    // folder name ("bak\insi") and matches no entry.
    const QStringList expected{u"T:\\x.tmpl"_s, u"T:\\Config\\job.cvj"_s, u"T:\\dir.bak\\inside"_s,
                               u"T:\\sub\\d.txt"_s};
    EXPECT_EQ(paths(cmTargetRun), expected);
}

TEST_F(FileCollectionTest, GlobalEntriesMatchExtensionsByContainmentAndPathsAnywhere)
{
    files({u"C/w/x.tmpl"_s, u"C/w/a.TMP"_s, u"C/w/tmp.txt"_s, u"C/w/TEMP/f.txt"_s, u"C/w/Temporary/g.txt"_s,
           u"C/w/y.tmp/h.doc"_s});
    exclusions({u".tmp"_s, u"\\Temp\\"_s, u".~"_s});
    job({Entry{u"Folder"_s, u"C:\\w\\"_s, u";2"_s}});
    const QStringList kept{u"C:\\w\\tmp.txt"_s, u"C:\\w\\Temporary\\g.txt"_s, u"C:\\w\\y.tmp\\h.doc"_s};
    EXPECT_EQ(paths(cmTargetRun), kept);

    TCollectResult r;
    EXPECT_TRUE(CollectFiles(kJob, cmExclusions, r));
    QStringList excluded;
    for (const TFileEntry& e : r.files)
        excluded.append(e.path);
    EXPECT_EQ(excluded, QStringList({u"C:\\w\\a.TMP"_s, u"C:\\w\\TEMP\\f.txt"_s, u"C:\\w\\x.tmpl"_s}));
    EXPECT_EQ(r.extensions, QStringList({u".TMP"_s, u".tmpl"_s, u".txt"_s}));

    job({Entry{u"General"_s, u"IgnoreExclusions"_s, u"1"_s}, Entry{u"Folder"_s, u"C:\\w\\"_s, u";2"_s}});
    EXPECT_EQ(paths(cmTargetRun).size(), 6);
}

// The collection tests names quickly before it asks the exclusion list; it
// must leave out exactly what the list itself would.
TEST_F(FileCollectionTest, GlobalEntriesDecideAsTheExclusionListDoes)
{
    const QStringList entries{u".DO"_s, u"G\\NA"_s, u"k.txt"_s, u"\\ärger\\"_s, u"STRAẞE"_s, u"~$"_s,
                              u"\\Temporary Internet Files\\"_s, u".~"_s, u"thumbs.db"_s};
    const QStringList relative{u"w/x.doc"_s, u"w/y.DOCX"_s, u"w/z.txt"_s, u"w/long/name.txt"_s,
                               u"w/lon/gname.txt"_s, u"w/x/\u212A.txt"_s, u"w/ÄRGER/a.txt"_s, u"w/Ärgernis/b.txt"_s,
                               u"w/Straße/c.txt"_s, u"w/~$brief.txt"_s, u"w/a~$b/c.txt"_s,
                               u"w/Temporary Internet Files/d.txt"_s, u"w/e.~tmp"_s, u"w/Thumbs.DBX"_s,
                               u"w/t/humbs.db"_s};
    for (const QString& r : relative)
        sandbox.writeFile(u"C/"_s + r, "x");
    exclusions(entries);
    job({Entry{u"Folder"_s, u"C:\\w\\"_s, u";2"_s}});

    const TExclusionMatcher matcher(entries);
    QSet<QString> expected;
    for (QString r : relative) {
        const QString path = u"C:\\"_s + r.replace(u'/', u'\\');
        if (!matcher.isExcluded(path))
            expected.insert(path);
    }
    ASSERT_GT(expected.size(), 3);
    ASSERT_LT(expected.size(), relative.size() - 6);
    const QStringList got = paths(cmTargetRun);
    EXPECT_EQ(QSet<QString>(got.cbegin(), got.cend()), expected);
}

TEST_F(FileCollectionTest, AdvisorStopsAtTheFirstNewerFile)
{
    files({u"C/w/a.txt"_s, u"C/w/b.txt"_s});
    job({Entry{u"Folder"_s, u"C:\\w\\"_s, u";2"_s}});
    const QDateTime now = QDateTime::currentDateTime();

    TCollectResult r;
    EXPECT_TRUE(CollectFiles(kJob, cmAdvisor, r, now.addSecs(3600)));
    EXPECT_TRUE(r.files.isEmpty());
    EXPECT_TRUE(r.changedFile.isEmpty());

    EXPECT_FALSE(CollectFiles(kJob, cmAdvisor, r, now.addSecs(-3600)));
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.changedFile == u"C:\\w\\a.txt"_s || r.changedFile == u"C:\\w\\b.txt"_s) << r.changedFile.toStdString();

    // No reference time: nothing counts as changed.
    EXPECT_TRUE(CollectFiles(kJob, cmAdvisor, r, QDateTime()));

    // A job that the advisor ignores reports "unchanged" at once.
    job({Entry{u"General"_s, u"IgnoreAdvisor"_s, u"1"_s}, Entry{u"Folder"_s, u"C:\\w\\"_s, u";2"_s}});
    EXPECT_TRUE(CollectFiles(kJob, cmAdvisor, r, now.addSecs(-3600)));
    EXPECT_TRUE(r.files.isEmpty());
}

TEST_F(FileCollectionTest, FileCopiedInWithAnOldMtimeCountsAsNewer)
{
    const QString native = sandbox.writeFile(u"C/w/old.doc"_s, "x");
    const struct timespec times[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native).constData(), times, 0), 0);
    job({Entry{u"FileTypes"_s, u"C:\\w\\"_s, u"DOC;1"_s}});
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);

    TCollectResult r;
    EXPECT_FALSE(CollectFiles(kJob, cmAdvisor, r, hourAgo));
    EXPECT_EQ(r.changedFile, u"C:\\w\\old.doc"_s);

    ASSERT_TRUE(CollectFiles(kJob, cmTargetRun, r));
    ASSERT_EQ(r.files.size(), 1);
    const auto times2 = platform::fileTimesNative(native);
    ASSERT_TRUE(times2);
    // Local wall-clock seconds of the change time (a part second may round up).
    EXPECT_NEAR(r.files[0].value, WallClockSeconds(times2->change), 1);
    EXPECT_GT(r.files[0].value, WallClockSeconds(hourAgo));
}

// The walk's facts travel with each entry so that a copy decision need not
// stat the source again; a [Files] entry without a regular file has none.
TEST_F(FileCollectionTest, EntriesCarryTheWalksSizeAndMtime)
{
    const QString walked = sandbox.writeFile(u"C/w/a.txt"_s, "12345");
    const QString single = sandbox.writeFile(u"C/s/b.txt"_s, "12");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(walked).constData(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(single).constData(), times, 0), 0);
    job({Entry{u"Folder"_s, u"C:\\w\\"_s, u";2"_s}, Entry{u"Files"_s, u"C:\\s\\b.txt"_s, u"1"_s},
         Entry{u"Files"_s, u"C:\\s\\gone.txt"_s, u"1"_s}});
    for (const TCollectMode mode : {cmTargetRun, cmOverview}) {
        TCollectResult r;
        ASSERT_TRUE(CollectFiles(kJob, mode, r));
        ASSERT_EQ(r.files.size(), 3);
        const struct
        {
            QString path;
            qint64 size;
            qint64 lastWriteNs;
        } expected[] = {{u"C:\\s\\b.txt"_s, 2, 1600000000123456789LL},
                        {u"C:\\s\\gone.txt"_s, -1, 0},
                        {u"C:\\w\\a.txt"_s, 5, 1600000000123456789LL}};
        for (qsizetype i = 0; i < r.files.size(); ++i) {
            const auto& e = expected[i];
            EXPECT_EQ(r.files[i].path, e.path);
            EXPECT_EQ(r.files[i].size, e.size) << e.path.toStdString();
            EXPECT_EQ(r.files[i].lastWriteNs, e.lastWriteNs) << e.path.toStdString();
        }
    }
}

TEST_F(FileCollectionTest, LinuxWalkRules)
{
    files({u"C/w/Makefile"_s, u"C/w/makefile"_s, u"C/w/line\nbreak.txt"_s, u"C/w/sub/s.txt"_s});
    ASSERT_EQ(::symlink(QFile::encodeName(sandbox.path(u"C/w"_s)).constData(),
                        QFile::encodeName(sandbox.path(u"C/w/sub/loop"_s)).constData()),
              0);
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(sandbox.path(u"C/w/dangling"_s)).constData()), 0);
    job({Entry{u"Folder"_s, u"C:\\w\\"_s, u";2"_s}});

    QStringList reported;
    TCollectHooks hooks;
    hooks.unexpressibleName = [&](const QString& p) { reported.append(p); };
    TCollectResult r;
    EXPECT_TRUE(CollectFiles(kJob, cmTargetRun, r, QDateTime(), hooks));
    QStringList got;
    for (const TFileEntry& e : r.files)
        got.append(e.path);
    // Both spellings are files of their own; "Makefile" sorts first on ties.
    EXPECT_EQ(got, QStringList({u"C:\\w\\Makefile"_s, u"C:\\w\\makefile"_s, u"C:\\w\\sub\\s.txt"_s}));
    EXPECT_EQ(reported, QStringList{sandbox.path(u"C/w/line\nbreak.txt"_s)});
}

TEST_F(FileCollectionTest, SizesTotalsAndExtensionsOfTheOverviews)
{
    files({u"T/d/a.JPG"_s, u"T/d/b.jpg"_s, u"T/d/Makefile"_s});
    // A sparse file of 4 GiB + 5 bytes: the per-file value keeps the low 32 bits.
    const QString big = sandbox.path(u"T/d/big.iso"_s);
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize((qint64(1) << 32) + 5));
    }
    job({Entry{u"Folder"_s, u"T:\\d\\"_s, u";1"_s}, Entry{u"Files"_s, u"T:\\d\\missing.txt"_s, u"1"_s}});

    TCollectResult r;
    ASSERT_TRUE(CollectFiles(kJob, cmOverview, r));
    EXPECT_EQ(r.files, TFileList({{u"T:\\d\\a.JPG"_s, 4}, {u"T:\\d\\b.jpg"_s, 4}, {u"T:\\d\\big.iso"_s, 5},
                                  {u"T:\\d\\Makefile"_s, 4}, {u"T:\\d\\missing.txt"_s, 0}}));
    EXPECT_EQ(r.totalSize, (qint64(1) << 32) + 5 + 12);
    EXPECT_EQ(r.extensions, QStringList({u""_s, u".iso"_s, u".JPG"_s, u".txt"_s}));

    ASSERT_TRUE(CollectFiles(kJob, cmStorageNeed, r));
    EXPECT_EQ(r.totalSize, (qint64(1) << 32) + 5 + 12);
    EXPECT_TRUE(r.extensions.isEmpty());

    // A missing single file is kept with a change time that is never newer.
    ASSERT_TRUE(CollectFiles(kJob, cmTargetRun, r));
    EXPECT_EQ(r.files.last(), (TFileEntry{u"T:\\d\\missing.txt"_s, 0}));
    EXPECT_EQ(r.totalSize, 0);
}

TEST_F(FileCollectionTest, FileTypeEntries)
{
    files({u"T/p/a.doc"_s, u"T/p/b.DOCX"_s, u"T/p/sub/c.doc"_s, u"T/p/d.txt"_s, u"T/p/e.abcdefghij"_s,
           u"T/q/f.doc"_s});
    struct Case
    {
        Entry entry;
        QStringList expected;
    };
    const Case cases[] = {
        {{u"FileTypes"_s, u"T:\\p\\"_s, u"DOC;1"_s}, {u"T:\\p\\a.doc"_s}},
        {{u"FileTypes"_s, u"T:\\p\\"_s, u"doc,docx;2"_s}, {u"T:\\p\\a.doc"_s, u"T:\\p\\b.DOCX"_s, u"T:\\p\\sub\\c.doc"_s}},
        // At most 8 characters of the extension count.
        {{u"FileTypes"_s, u"T:\\p"_s, u"ABCDEFGH;1"_s}, {u"T:\\p\\e.abcdefghij"_s}},
        // Values that do not split into two parts are ignored.
        {{u"FileTypes"_s, u"T:\\p\\"_s, u"DOC"_s}, {}},
        {{u"FileTypes"_s, u"T:\\p\\"_s, u"DOC;1;2"_s}, {}},
        {{u"Folder"_s, u"T:\\q\\"_s, u"DOC"_s}, {}},
    };
    for (const Case& c : cases) {
        job({c.entry});
        EXPECT_EQ(paths(cmTargetRun), c.expected) << c.entry[2].toStdString();
    }
}

TEST_F(FileCollectionTest, EachPathOnceAndTheMultiDriveFlag)
{
    files({u"T/x/a.txt"_s, u"T/x/B.txt"_s, u"C/c.txt"_s});
    // The same file through a single-file key in another spelling, a folder and a drive.
    job({Entry{u"Files"_s, u"t:/x/a.txt"_s, u"1"_s}, Entry{u"Folder"_s, u"T:\\x\\"_s, u";2"_s},
         Entry{u"Drives"_s, u"T:\\"_s, u";2"_s}});
    TCollectResult r;
    ASSERT_TRUE(CollectFiles(kJob, cmTargetRun, r));
    QStringList got;
    for (const TFileEntry& e : r.files)
        got.append(e.path);
    EXPECT_EQ(got, QStringList({u"T:\\Config\\job.cvj"_s, u"T:\\x\\a.txt"_s, u"T:\\x\\B.txt"_s}));
    EXPECT_FALSE(r.multiDrive);

    job({Entry{u"Folder"_s, u"T:\\x\\"_s, u";1"_s}, Entry{u"Files"_s, u"C:\\c.txt"_s, u"1"_s}});
    ASSERT_TRUE(CollectFiles(kJob, cmTargetRun, r));
    EXPECT_TRUE(r.multiDrive);
    ASSERT_TRUE(CollectFiles(kJob, cmOverview, r));
    EXPECT_FALSE(r.multiDrive); // mode 4 only
}

TEST_F(FileCollectionTest, ExclusionOverviewListsOnlyFilesThatAreNotSaved)
{
    files({u"T/a/x.bak"_s, u"T/a/y.bak"_s, u"T/a/z.txt"_s});
    // The folder entry leaves out .bak files, the drive entry takes x.bak.
    job({Entry{u"Folder"_s, u"T:\\a\\"_s, u"BAK;1"_s}, Entry{u"Drives"_s, u"T:\\"_s, u"TXT,CVJ;2"_s},
         Entry{u"Files"_s, u"T:\\a\\y.bak"_s, u"0"_s}});
    EXPECT_EQ(paths(cmTargetRun), QStringList({u"T:\\a\\x.bak"_s, u"T:\\a\\z.txt"_s}));
    // y.bak is deselected; z.txt (left out by the drive) and x.bak (left out
    // by the folder) are both saved through the other entry.
    EXPECT_EQ(paths(cmExclusions), QStringList({u"T:\\a\\y.bak"_s, u"T:\\Config\\job.cvj"_s}));
}

TEST(SortByFolder, OwnFilesFirstAndSubtreesTogether)
{
    TFileList list;
    for (const QString& p : {u"C:\\a\\z.txt"_s, u"C:\\a b\\c.txt"_s, u"C:\\A\\b\\x.txt"_s, u"D:\\y.txt"_s,
                             u"C:\\a\\B.txt"_s, u"C:\\a-b\\q.txt"_s, u"C:\\a\\b.txt"_s, u"C:\\top.txt"_s})
        list.append({p, int(list.size())});
    SortByFolder(list);
    QStringList got;
    for (const TFileEntry& e : list)
        got.append(e.path);
    EXPECT_EQ(got, QStringList({u"C:\\top.txt"_s, u"C:\\a\\B.txt"_s, u"C:\\a\\b.txt"_s, u"C:\\a\\z.txt"_s,
                                u"C:\\A\\b\\x.txt"_s, u"C:\\a b\\c.txt"_s, u"C:\\a-b\\q.txt"_s, u"D:\\y.txt"_s}));
    // Values move with their paths.
    EXPECT_EQ(list[4], (TFileEntry{u"C:\\A\\b\\x.txt"_s, 2}));
}

static QStringList sortedByFolder(const QStringList& paths)
{
    TFileList list;
    for (const QString& p : paths)
        list.append({p, int(list.size())});
    SortByFolder(list);
    QStringList got;
    for (const TFileEntry& e : list)
        got.append(e.path);
    return got;
}

// ASCII paths and others are folded while comparing; both must give one
// order. "[" and "_" lie between the
// upper- and lower-case letters, so a comparison without folding would put
// them after "A" and before "a".
TEST(SortByFolder, AsciiAndOtherPathsInOneFoldedOrder)
{
    const QStringList expected{u"C:\\[x.txt"_s,   u"C:\\_y.txt"_s,     u"C:\\A.txt"_s,
                               u"C:\\a.txt"_s,    u"C:\\B.txt"_s,      u"C:\\\u00c4a.txt"_s,
                               u"C:\\\u00e4b.txt"_s, u"C:\\[\\a.txt"_s,   u"C:\\Ab\\c.txt"_s,
                               u"C:\\ab\\D.txt"_s, u"C:\\Z\\a.txt"_s,    u"C:\\\u00d6\\x.txt"_s,
                               u"C:\\\u00f6\\y.txt"_s};
    QStringList reversed = expected;
    std::reverse(reversed.begin(), reversed.end());
    QStringList rotated = expected.mid(5) + expected.mid(0, 5);
    for (const QStringList& input : {expected, reversed, rotated})
        EXPECT_EQ(sortedByFolder(input), expected);
}

// Folding while comparing must give the order of comparing folded copies,
// also for characters that fold to ASCII (Kelvin sign, long s), pairs of
// surrogates (Deseret) and names differing in case only. (Lone surrogates,
// which no walk yields, are left out: toCaseFolded() turns them into U+FFFD
// only when some other character of the path changes.)
TEST(SortByFolder, FoldsLikeFoldedCopies)
{
    const QStringList parts{u"a"_s, u"A"_s, u"k"_s, u"\u212a"_s, u"s"_s, u"\u017f"_s, u"\u00e4"_s, u"\u00c4"_s,
                            u"\U00010400"_s, u"\U00010428"_s, u"["_s, u"_"_s, u"\\"_s};
    QStringList paths;
    for (int i = 0; i < 400; ++i) {
        QString p = u"C:\\"_s;
        for (int k = 0, v = i * 7919 + 13; k < 5; ++k, v /= 5)
            p += parts.at((v + k * 3) % parts.size());
        paths.append(p + u".txt"_s);
    }
    // The rule on folded copies: "\" first; a difference inside both folder
    // parts decides, then the shorter folder part, then the rest, then
    // exact case.
    const auto key = [](const QString& p) {
        QString f = p.toCaseFolded();
        f.replace(u'\\', QChar(1));
        return f;
    };
    QStringList expected = paths;
    std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
        const QString fa = key(a), fb = key(b);
        const qsizetype ca = fa.lastIndexOf(QChar(1)) + 1, cb = fb.lastIndexOf(QChar(1)) + 1;
        const qsizetype n = std::min(fa.size(), fb.size());
        qsizetype m = 0;
        while (m < n && fa[m] == fb[m])
            ++m;
        if (m < std::min(ca, cb))
            return fa[m] < fb[m];
        if (ca != cb)
            return ca < cb;
        if (const int c = fa.compare(fb); c != 0)
            return c < 0;
        return a.compare(b) < 0;
    });
    const QStringList got = sortedByFolder(paths);
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "at " << i;
}

// Both flags are process-wide and never cleared, so each is tried in a child.
TEST(FileCollectionCancel, EitherFlagMakesTheCollectionFail)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int flag = 0; flag < 2; ++flag) {
        EXPECT_EXIT(
            {
                cvtest::Sandbox sandbox;
                sandbox.writeFile(u"T/w/a.txt"_s, "x");
                sandbox.makeDir(u"T/Config"_s);
                if (!CreateJobFile(kJob))
                    std::exit(2);
                {
                    TIniFile f(kJob);
                    f.WriteString(u"Folder"_s, u"T:\\w\\"_s, u";2"_s);
                }
                // The cancel button is served while the collection pumps events.
                QTimer::singleShot(0, [flag] { flag == 0 ? CancelFileCollection() : CancelFolderWalks(); });
                TCollectResult r;
                const bool first = CollectFiles(kJob, cmTargetRun, r);
                const bool cancelled = r.cancelled;
                const bool second = CollectFiles(kJob, cmTargetRun, r);
                std::exit(!first && cancelled && !second && r.cancelled ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
