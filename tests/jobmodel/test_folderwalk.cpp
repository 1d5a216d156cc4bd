/*
 * Tests WalkFolder, which lists the regular files under a drive-letter folder and hands each one
 * to a callback. The fixture writes files into a sandbox and runs walks. As the compared paths
 * show, drive T stands for the sandbox folder T. Each walk gathers the paths given to the callback
 * and the native paths reported through the unexpressible hook. The tests cover file order,
 * pruning, links and special files, names that cannot be expressed, drive boundaries, missing
 * folders, stopping, and the process-wide cancel flag. They also check RegularFileFacts on its
 * own.
 */
#include "jobmodel/folderwalk.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace cv;

namespace {

using namespace Qt::StringLiterals;

class FolderWalkTest : public ::testing::Test
{
protected:
    // Each test gets a fresh sandbox, and every file and link below is created relative to it.
    cvtest::Sandbox sandbox;

    void file(const QString& relative, const QByteArray& content = "x") { sandbox.writeFile(relative, content); }
    void link(const QString& target, const QString& relative)
    {
        // The target is passed exactly as given, so the tests always pass absolute sandbox paths;
        // otherwise the target would be resolved against the link's own folder.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(sandbox.path(relative)).constData()), 0);
    }

    struct Walk
    {
        QStringList files;
        // These paths come from the unexpressible hook as native paths, which is why the name test
        // compares them against sandbox.path results.
        QStringList skipped; // unexpressible, native
        TWalkEnd end = TWalkEnd::Finished;
    };
    // The callback returns true for every file, so nothing here stops the walk. The end value
    // shows how the walk itself ended.
    Walk walk(const QString& folder, bool subfolders = true, std::function<bool(const QString&)> enter = {})
    {
        Walk w;
        TWalkOptions o;
        o.subfolders = subfolders;
        o.enterFolder = std::move(enter);
        // The lambdas capture w by reference, which works only because WalkFolder returns before w
        // is returned.
        o.unexpressible = [&](const QString& p) { w.skipped.append(p); };
        w.end = WalkFolder(folder, o, [&](const TWalkedFile& f) {
            // Every reported path must begin with the folder it was found in.
            EXPECT_TRUE(f.path.startsWith(f.folder));
            w.files.append(f.path);
            return true;
        });
        return w;
    }
};

TEST_F(FolderWalkTest, FolderFilesComeBeforeSubfolderFilesAndSubfoldersOnlyWhenAsked)
{
    // The files are created in an order unlike the expected listing, so the result cannot simply
    // echo the creation order.
    file(u"T/w/b/deep/z.txt"_s);
    file(u"T/w/b/y.txt"_s);
    file(u"T/w/a.txt"_s);
    file(u"T/w/c.txt"_s);
    file(u"T/w/a/x.txt"_s);

    const Walk all = walk(u"T:\\w"_s);
    EXPECT_EQ(all.end, TWalkEnd::Finished);
    ASSERT_EQ(all.files.size(), 5);
    // Own files first; each sub-folder's tree before the next sub-folder.
    EXPECT_TRUE(QStringList(all.files.mid(0, 2)).contains(u"T:\\w\\a.txt"_s));
    EXPECT_TRUE(QStringList(all.files.mid(0, 2)).contains(u"T:\\w\\c.txt"_s));
    const qsizetype y = all.files.indexOf(u"T:\\w\\b\\y.txt"_s);
    const qsizetype z = all.files.indexOf(u"T:\\w\\b\\deep\\z.txt"_s);
    const qsizetype x = all.files.indexOf(u"T:\\w\\a\\x.txt"_s);
    // z = y + 1 shows that b's own file comes directly before the file in its deeper folder. x may
    // be 2 or 4 because folder a's tree may come before or after b's two files.
    EXPECT_EQ(z, y + 1);
    EXPECT_TRUE(x == 2 || x == 4) << x;

    // A trailing backslash is accepted. With subfolders off, only a.txt and c.txt appear.
    const Walk flat = walk(u"T:\\w\\"_s, false);
    EXPECT_EQ(flat.files.size(), 2);

    // A pruned folder takes its whole tree with it.
    const Walk pruned = walk(u"T:\\w\\"_s, true, [](const QString& f) { return f != u"T:\\w\\b\\"_s; });
    EXPECT_EQ(pruned.files.size(), 3);
    EXPECT_FALSE(pruned.files.contains(u"T:\\w\\b\\deep\\z.txt"_s));
}

TEST_F(FolderWalkTest, OnlyRegularFilesAndNeverThroughDirectoryLinks)
{
    file(u"T/w/real.txt"_s, "12345");
    file(u"T/w/sub/inner.txt"_s);
    file(u"T/outside/o.txt"_s);
    link(sandbox.path(u"T/w/real.txt"_s), u"T/w/tofile"_s);     // counts as that file
    link(sandbox.path(u"T/w"_s), u"T/w/sub/loop"_s);             // link to an ancestor
    link(sandbox.path(u"T/outside"_s), u"T/w/outside"_s);        // link to another folder
    link(sandbox.path(u"T/w/nothing"_s), u"T/w/dangling"_s);
    link(sandbox.path(u"T/w/ring2"_s), u"T/w/ring1"_s);          // link loop
    link(sandbox.path(u"T/w/ring1"_s), u"T/w/ring2"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(sandbox.path(u"T/w/fifo"_s)).constData(), 0600), 0);

    QStringList files;
    // Starts at -1 so that a missing tofile entry fails the size check.
    qint64 linkSize = -1;
    TWalkOptions o;
    o.subfolders = true;
    const TWalkEnd end = WalkFolder(u"T:\\w\\"_s, o, [&](const TWalkedFile& f) {
        files.append(f.path);
        if (f.path.endsWith(u"tofile"_s))
            linkSize = f.facts.size;
        return true;
    });
    EXPECT_EQ(end, TWalkEnd::Finished);
    files.sort();
    // Only the two real files and the link to a file appear. The links to folders, the dangling
    // link, the two ringed links and the FIFO add nothing.
    EXPECT_EQ(files, QStringList({u"T:\\w\\real.txt"_s, u"T:\\w\\sub\\inner.txt"_s, u"T:\\w\\tofile"_s}));
    // The link reports its target's size of five bytes, so the facts are read through the link.
    EXPECT_EQ(linkSize, 5);
}

TEST_F(FolderWalkTest, NamesWindowsCannotHoldAreSkippedAndReported)
{
    file(u"T/w/ok.txt"_s);
    file(u"T/w/Makefile"_s);
    file(u"T/w/makefile"_s);
    file(u"T/w/Grüße \u00A0\u20AC.txt"_s);
    file(u"T/w/del\u007F.txt"_s);
    // Written in UTF-8 as they stand: an opening byte-order mark and the
    // replacement character are parts of the name.
    file(u"T/w/\uFEFFbom.txt"_s);
    file(u"T/w/ersatz\uFFFD.txt"_s);
    file(u"T/w/line\nbreak.txt"_s);
    file(u"T/w/back\\slash.txt"_s);
    file(u"T/w/a>b.txt"_s);
    file(u"T/w/bad\ndir/hidden.txt"_s);
    // Raw bytes build a name holding a lone high byte, which cannot be created through file() with
    // a QString.
    const QByteArray latin1 = QFile::encodeName(sandbox.path(u"T/w/"_s)) + "caf\xe9.txt";
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    Walk w = walk(u"T:\\w\\"_s);
    w.files.sort();
    // Names outside printable ASCII keep their characters (UTF-8, not Latin-1).
    EXPECT_EQ(w.files, QStringList({u"T:\\w\\Grüße \u00A0\u20AC.txt"_s, u"T:\\w\\Makefile"_s,
                                    u"T:\\w\\del\u007F.txt"_s, u"T:\\w\\ersatz\uFFFD.txt"_s, u"T:\\w\\makefile"_s,
                                    u"T:\\w\\ok.txt"_s, u"T:\\w\\\uFEFFbom.txt"_s}));
    w.skipped.sort();
    const QString base = sandbox.path(u"T/w/"_s);
    // A folder whose name holds a line break is reported once as the folder. Its hidden.txt is
    // neither listed nor reported, so a skipped folder is not entered.
    QStringList expected{base + u"a>b.txt"_s, base + u"back\\slash.txt"_s, base + u"bad\ndir"_s,
                         base + u"line\nbreak.txt"_s, QFile::decodeName(latin1)};
    expected.sort();
    EXPECT_EQ(w.skipped, expected);
}

TEST_F(FolderWalkTest, OtherDrivesRootsAndKernelFileSystemsAreNotEntered)
{
    file(u"C/top.txt"_s);
    file(u"C/mnt/d/ondrive.txt"_s);
    file(u"C/mnt/e.txt"_s);
    // Drive D is mapped onto a folder inside C's tree.
    sandbox.setDrives(u"C=%R/C;D=%R/C/mnt/d"_s);

    Walk c = walk(u"C:\\"_s);
    c.files.sort();
    // The walk of C leaves out mnt\d because that folder is the root of drive D, yet mnt\e.txt in
    // the same parent is listed.
    EXPECT_EQ(c.files, QStringList({u"C:\\mnt\\e.txt"_s, u"C:\\top.txt"_s}));
    EXPECT_EQ(walk(u"D:\\"_s).files, QStringList({u"D:\\ondrive.txt"_s}));

    // proc is never listed, not even when a walk starts there.
    sandbox.setDrives(u"C=/"_s);
    EXPECT_TRUE(walk(u"C:\\proc\\"_s, false).files.isEmpty());
    EXPECT_TRUE(walk(u"C:\\sys\\kernel\\"_s, false).files.isEmpty());
}

TEST_F(FolderWalkTest, MissingFolderAndUnmappedDriveGiveNothing)
{
    // A missing folder ends as Finished rather than as an error.
    EXPECT_EQ(walk(u"T:\\nothing\\"_s).end, TWalkEnd::Finished);
    EXPECT_TRUE(walk(u"T:\\nothing\\"_s).files.isEmpty());
    // Q has no entry in the drive table.
    EXPECT_TRUE(walk(u"Q:\\"_s).files.isEmpty());
}

TEST_F(FolderWalkTest, CallbackStopsTheWalk)
{
    // Five subfolders with one file each, so stopping after two files leaves work undone.
    for (int i = 0; i < 5; ++i)
        file(u"T/w/s%1/f.txt"_s.arg(i));
    int seen = 0;
    TWalkOptions o;
    o.subfolders = true;
    // ++seen < 2 is true for the first file and false for the second. The walk must stop right
    // there with seen at 2 and end at Stopped.
    const TWalkEnd end = WalkFolder(u"T:\\w\\"_s, o, [&](const TWalkedFile&) { return ++seen < 2; });
    EXPECT_EQ(end, TWalkEnd::Stopped);
    EXPECT_EQ(seen, 2);
}

TEST_F(FolderWalkTest, ChangeTimeIsTheLatestOfMtimeCtimeAndBirth)
{
    const QString native = sandbox.writeFile(u"T/old.txt"_s, "x");
    const struct timespec times[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01, copied in with its old mtime
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native).constData(), times, 0), 0);
    // The utimensat call above also sets the file's ctime to now.
    const auto facts = RegularFileFacts(native);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->lastWriteSec, 978307200);
    // lastWriteSec keeps the mtime that was set, while changeSec takes the newer ctime and so
    // falls within the last hour.
    EXPECT_GT(facts->changeSec, qint64(::time(nullptr)) - 3600);
    // Folders and missing paths give an empty result.
    EXPECT_FALSE(RegularFileFacts(sandbox.path(u"T"_s)));       // a folder
    EXPECT_FALSE(RegularFileFacts(sandbox.path(u"T/none"_s)));  // nothing
}

// The flag is process-wide and never cleared, so it is tried in a child.
TEST(FolderWalkCancel, CancelStopsEveryLaterWalk)
{
    // In threadsafe style, the death test runs in a fresh run of the test binary, so the cancel
    // flag it sets stays in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cvtest::Sandbox sandbox;
            for (int i = 0; i < 3; ++i)
                sandbox.writeFile(u"T/w/f%1.txt"_s.arg(i), "x");
            int seen = 0;
            TWalkOptions o;
            const TWalkEnd end = WalkFolder(u"T:\\w\\"_s, o, [&](const TWalkedFile&) {
                // Cancelling inside the first callback still counts that file, so seen becomes 1,
                // but no further file is handed over.
                CancelFolderWalks();
                ++seen;
                return true;
            });
            const bool ok = end == TWalkEnd::Cancelled && seen == 1 && FolderWalksCancelled() &&
                            WalkFolder(u"T:\\w\\"_s, o, [](const TWalkedFile&) { return true; }) == TWalkEnd::Cancelled;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
