/*
 * Tests three helpers without a window: PathFieldToWindows, which turns a typed path into Windows
 * form using the sandbox's drive map; TTempFolders, which deletes only recorded folders that lie
 * inside a given temporary path; and X11SocketPath, which maps a display name to its local socket.
 * Each folder test maps drive T into its own sandbox, so anything deleted lies within the sandbox.
 */
#include "manager/model/pathfield.h"
#include "manager/model/tempfolders.h"
#include "platform/displayprobe.h"
#include "platform/paths.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

TEST(PathField, NativeAndHomePathsBecomeWindowsForm)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=/;T=%R/T"_s);
    const QString home = QDir::homePath();
    struct Case
    {
        QString typed;
        QString expected;
    };
    // A path inside a mapped drive gets its drive letter, and "~" becomes the user's own home.
    // Windows form, another user's "~name" and relative paths are returned unchanged.
    const QList<Case> cases = {
        {sandbox.root() + u"/T/a/b.txt"_s, u"T:\\a\\b.txt"_s},
        {u"~/Dokumente"_s, platform::toWindowsPath(home + u"/Dokumente"_s)},
        {u"~"_s, platform::toWindowsPath(home)},
        {u"T:\\x\\"_s, u"T:\\x\\"_s}, // Windows form stays
        {u"~anna/x"_s, u"~anna/x"_s}, // another user's home is not guessed
        {u"relative/x"_s, u"relative/x"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathFieldToWindows(c.typed), c.expected) << c.typed.toStdString();
}

// Of the four recorded folders, only work1 lies strictly inside the temporary path, so only work1
// is deleted, together with its sub folder. kept was never recorded and survives.
TEST(TempFolders, OnlyRecordedFoldersBelowTheTemporaryPathAreDeleted)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=/;T=%R/T"_s);
    sandbox.makeDir(u"T/tmp/work1/sub"_s);
    sandbox.makeDir(u"T/tmp/kept"_s);
    sandbox.makeDir(u"T/outside"_s);
    TTempFolders folders;
    folders.Record(u"T:\\tmp\\work1\\"_s);
    folders.Record(u"T:\\outside\\"_s);          // not below the temporary path
    folders.Record(u"T:\\tmp\\..\\outside\\"_s); // escapes with ".."
    folders.Record(u"T:\\tmp\\"_s);              // the temporary path itself
    const QStringList deleted = folders.DeleteBelow(u"T:\\tmp\\"_s);
    EXPECT_EQ(deleted, QStringList{u"T:\\tmp\\work1\\"_s});
    EXPECT_FALSE(QDir(sandbox.path(u"T/tmp/work1"_s)).exists());
    EXPECT_TRUE(QDir(sandbox.path(u"T/tmp/kept"_s)).exists());
    EXPECT_TRUE(QDir(sandbox.path(u"T/outside"_s)).exists());
    // DeleteBelow clears the whole record, including the refused folders.
    EXPECT_TRUE(folders.Recorded().isEmpty());
}

// The link lies inside the temporary path, but its target lies outside. It is neither deleted nor
// followed, so the file it points to survives.
TEST(TempFolders, ALinkOutOfTheTemporaryPathIsNotFollowed)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=/;T=%R/T"_s);
    sandbox.makeDir(u"T/tmp"_s);
    sandbox.writeFile(u"T/precious/file.txt"_s, "data");
    ASSERT_TRUE(QFile::link(sandbox.path(u"T/precious"_s), sandbox.path(u"T/tmp/link"_s)));
    TTempFolders folders;
    folders.Record(u"T:\\tmp\\link\\"_s);
    EXPECT_TRUE(folders.DeleteBelow(u"T:\\tmp\\"_s).isEmpty());
    EXPECT_TRUE(QFile::exists(sandbox.path(u"T/precious/file.txt"_s)));
}

TEST(DisplayProbe, LocalDisplaysNameTheirSocket)
{
    EXPECT_EQ(platform::X11SocketPath(u":0"_s), u"/tmp/.X11-unix/X0"_s);
    // A screen number after the dot is dropped. "unix:" names a local socket, while a host name
    // means TCP and gives no path.
    EXPECT_EQ(platform::X11SocketPath(u":1.0"_s), u"/tmp/.X11-unix/X1"_s);
    EXPECT_EQ(platform::X11SocketPath(u"unix:12"_s), u"/tmp/.X11-unix/X12"_s);
    EXPECT_TRUE(platform::X11SocketPath(u"localhost:10.0"_s).isEmpty()); // TCP
    EXPECT_TRUE(platform::X11SocketPath(u"nonsense"_s).isEmpty());
    EXPECT_TRUE(platform::X11SocketPath(u":x"_s).isEmpty());
}

} // namespace
