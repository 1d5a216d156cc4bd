/*
 * Tests attribute helpers that take drive-letter paths into a sandbox: hidden follows a leading
 * dot, system marks /proc, /sys and other drives' roots, and read-only follows the write bits.
 * modeOf and ctimeNs read the file back with stat and statx so the tests can check what was
 * written. Free space and file-system names per letter are checked last.
 */
#include "platform/diskspace.h"
#include "platform/fileattributes.h"
#include "testsupport/sandbox.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

mode_t modeOf(const QString& native)
{
    struct stat st
    {
    };
    // Keeps the permission, setuid, setgid and sticky bits; a failed stat gives 0.
    return ::stat(QFile::encodeName(native).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

qint64 ctimeNs(const QString& native)
{
    struct statx st
    {
    };
    ::statx(AT_FDCWD, QFile::encodeName(native).constData(), 0, STATX_CTIME, &st);
    // Seconds and nanoseconds as one count, e.g. 2 s and 5 ns give 2000000005.
    return qint64(st.stx_ctime.tv_sec) * 1000000000 + st.stx_ctime.tv_nsec;
}

} // namespace

TEST(FileAttributes, HiddenByLeadingDot)
{
    cvtest::Sandbox sandbox;
    sandbox.writeFile(u"T/.config"_s, "x");
    sandbox.writeFile(u"T/visible.txt"_s, "x");
    sandbox.makeDir(u"T/.cache/sub"_s);
    EXPECT_TRUE(isHidden(u"T:\\.config"_s));
    // Only the last component counts: a trailing backslash still names .cache, but its child sub
    // is not hidden, nor is a missing name or a drive root.
    EXPECT_TRUE(isHidden(u"T:\\.cache\\"_s));
    EXPECT_FALSE(isHidden(u"T:\\.cache\\sub\\"_s));
    EXPECT_FALSE(isHidden(u"T:\\visible.txt"_s));
    EXPECT_FALSE(isHidden(u"T:\\.missing"_s));
    EXPECT_FALSE(isHidden(u"T:\\"_s));
}

TEST(FileAttributes, SystemFoldersAreKernelFileSystemsAndOtherDriveRoots)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=/;T=%R/T;U=%R/T/u"_s);
    sandbox.makeDir(u"T/u/deep"_s);
    sandbox.makeDir(u"T/plain"_s);
    // The sandbox T folder written as a C: path, e.g. /tmp/s/T becomes C:\tmp\s\T\, so the same
    // folder is seen through the root drive.
    const QString tInC = u"C:"_s + sandbox.path(u"T"_s).replace(u'/', u'\\') + u'\\';

    const QList<QPair<QString, bool>> cases = {
        {u"C:\\proc\\"_s, true},     {u"C:\\sys\\"_s, true},
        {u"C:\\"_s, false},          {u"C:\\etc\\"_s, false},
        {u"T:\\u\\"_s, true},                      // the root of U: seen from T:
        {u"U:\\"_s, false},                        // its own root
        {u"U:\\deep\\"_s, false},    {tInC, true}, // the root of T: seen from C:
        {u"T:\\"_s, false},          {u"T:\\plain\\"_s, false},
        {u"T:\\missing\\"_s, false},
    };
    for (const auto& [path, system] : cases) {
        EXPECT_EQ(isSystem(path), system) << path.toStdString();
        if (system) { // system folders count as hidden too, so walks skip them
            EXPECT_TRUE(isHidden(path)) << path.toStdString();
        }
    }
}

TEST(FileAttributes, ReadOnlyIsTheOwnerWriteBit)
{
    cvtest::Sandbox sandbox;
    const QString native = sandbox.writeFile(u"T/f.txt"_s, "x");
    ::chmod(QFile::encodeName(native).constData(), 0664);
    EXPECT_FALSE(isReadOnly(u"T:\\f.txt"_s));

    // Setting read-only clears all three write bits, 0664 to 0444, while clearing it adds back
    // only the owner's, giving 0644.
    EXPECT_TRUE(setReadOnly(u"T:\\f.txt"_s, true));
    EXPECT_TRUE(isReadOnly(u"T:\\f.txt"_s));
    EXPECT_EQ(modeOf(native), mode_t(0444));

    EXPECT_TRUE(setReadOnly(u"T:\\f.txt"_s, false));
    EXPECT_EQ(modeOf(native), mode_t(0644));

    ::chmod(QFile::encodeName(native).constData(), 0400);
    // Clearing all attributes from 0400 restores owner write, giving 0600.
    EXPECT_TRUE(clearAllAttributes(u"T:\\f.txt"_s));
    EXPECT_EQ(modeOf(native), mode_t(0600));

    EXPECT_FALSE(isReadOnly(u"T:\\missing"_s));
    EXPECT_FALSE(setReadOnly(u"T:\\missing"_s, true));
    EXPECT_FALSE(clearAllAttributes(u"T:\\missing"_s));
}

TEST(FileAttributes, UnchangedModeIsNotWrittenAgain)
{
    // A chmod moves the change time, which would make the file look new.
    cvtest::Sandbox sandbox;
    const QString native = sandbox.writeFile(u"T/f.txt"_s, "x");
    const qint64 before = ctimeNs(native);
    // The wait makes any rewrite of the mode leave a later change time than before.
    QThread::msleep(30);
    EXPECT_TRUE(setReadOnly(u"T:\\f.txt"_s, false));
    EXPECT_TRUE(clearAllAttributes(u"T:\\f.txt"_s));
    EXPECT_EQ(ctimeNs(native), before);
}

TEST(FileAttributes, SetHiddenNeverRenames)
{
    cvtest::Sandbox sandbox;
    const QString native = sandbox.writeFile(u"T/link.mrl"_s, "x");
    // The file is neither renamed to a dot name nor reported hidden afterwards.
    EXPECT_TRUE(setHidden(u"T:\\link.mrl"_s, true)); // not FAT: nothing to do
    EXPECT_TRUE(QFileInfo::exists(native));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(u"T/.link.mrl"_s)));
    EXPECT_FALSE(isHidden(u"T:\\link.mrl"_s));
    EXPECT_FALSE(setHidden(u"T:\\missing"_s, true));
}

TEST(DiskSpace, PerDriveLetter)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=/;T=%R/T;G=%R/gone;O=stdio:%R/d.img,optical,700M"_s);
    EXPECT_GT(freeDiskSpace(u't'), 0);
    EXPECT_EQ(freeDiskSpace(u'T'), freeDiskSpace(u't'));
    EXPECT_FALSE(fileSystemName(u'T').isEmpty());
    EXPECT_FALSE(fileSystemName(u'C').isEmpty());
    // An unmapped letter, a letter whose folder does not exist and an optical drive with no root
    // all give -1 and an empty name.
    for (QChar missing : {u'Q', u'G', u'O'}) {
        EXPECT_EQ(freeDiskSpace(missing), -1) << QString(missing).toStdString();
        EXPECT_TRUE(fileSystemName(missing).isEmpty()) << QString(missing).toStdString();
    }
}
