/*
 * Tests fileLocked and fileNotWritable against files held open by a second process. Holder runs a
 * shell script with the file as $1, counts as ready once its first output contains "ready" within
 * ten seconds, and kills the process on stop or destruction. The two scripts hold the file open
 * for appending, or open it for reading and take an exclusive flock.
 */
#include "platform/filelocks.h"
#include "testsupport/sandbox.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// A child process that holds the file as the script says until it is killed.
class Holder
{
public:
    Holder(const QString& script, const QString& file)
    {
        m_process.start(u"/bin/sh"_s, {u"-c"_s, script, u"sh"_s, file});
        // Only the first chunk read is checked for "ready".
        m_ready = m_process.waitForReadyRead(10000) && m_process.readAll().contains("ready");
    }
    ~Holder()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    void stop()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

// exec sleep replaces the shell, so the process that gets killed is the one still holding
// descriptor 3.
const QString kWriter = u"exec 3>>\"$1\"; echo ready; exec sleep 30"_s;
const QString kFlock = u"exec 3<\"$1\"; flock -x 3; echo ready; exec sleep 30"_s;

} // namespace

TEST(FileLocked, WhileAnotherProcessHoldsTheFile)
{
    struct Case
    {
        const char* name;
        QString script;
    };
    for (const Case& c : {Case{"open for writing", kWriter}, Case{"flock", kFlock}}) {
        SCOPED_TRACE(c.name);
        cvtest::Sandbox sandbox;
        sandbox.writeFile(u"T/data.pst"_s, "content");
        EXPECT_FALSE(fileLocked(u"T:\\data.pst"_s));
        Holder holder(c.script, sandbox.path(u"T/data.pst"_s));
        ASSERT_TRUE(holder.ready());
        EXPECT_TRUE(fileLocked(u"T:\\data.pst"_s));
        EXPECT_TRUE(fileNotWritable(u"T:\\data.pst"_s));
        holder.stop();
        // Once the holder is gone the file must read as free and writable again.
        EXPECT_FALSE(fileLocked(u"T:\\data.pst"_s));
        EXPECT_FALSE(fileNotWritable(u"T:\\data.pst"_s));
    }
}

TEST(FileLocked, ReadersDoNotLock)
{
    cvtest::Sandbox sandbox;
    sandbox.writeFile(u"T/a.txt"_s, "content");
    Holder reader(u"exec 3<\"$1\"; echo ready; exec sleep 30"_s, sandbox.path(u"T/a.txt"_s));
    ASSERT_TRUE(reader.ready());
    EXPECT_FALSE(fileLocked(u"T:\\a.txt"_s));
}

TEST(FileLocked, MissingFilesAndFolders)
{
    cvtest::Sandbox sandbox;
    sandbox.makeDir(u"T/folder"_s);
    // A missing file, a folder and an unmapped drive letter are all reported neither locked nor
    // unwritable.
    for (const QString& p : {u"T:\\missing.txt"_s, u"T:\\folder"_s, u"Q:\\unmapped.txt"_s}) {
        EXPECT_FALSE(fileLocked(p)) << p.toStdString();
        EXPECT_FALSE(fileNotWritable(p)) << p.toStdString();
    }
}

TEST(FileNotWritable, OwnReadOnlyFileCanBeMadeWritable)
{
    cvtest::Sandbox sandbox;
    const QString native = sandbox.writeFile(u"T/ro.txt"_s, "x");
    ASSERT_EQ(::chmod(QFile::encodeName(native).constData(), 0444), 0);
    // A read-only file the user owns does not count as unwritable, and probing it must not change
    // its mode.
    EXPECT_FALSE(fileNotWritable(u"T:\\ro.txt"_s));
    EXPECT_FALSE(fileLocked(u"T:\\ro.txt"_s));
    struct stat st
    {
    };
    ::stat(QFile::encodeName(native).constData(), &st);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0444)); // the probe changed nothing
}
