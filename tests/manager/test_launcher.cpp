// The desktop launcher of a job: its text, that the desktop tools accept
// it, and that starting it hands the job name to the executor unchanged.
#include "jobmodel/launch.h"
#include "manager/model/desktoplauncher.h"
#include "testsupport/backupworld.h"
#include "testsupport/programrecorder.h"
#include "testsupport/sandbox.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

class LauncherTest : public ::testing::Test
{
protected:
    // The initializer calls sandbox.path, which works because sandbox is declared before programs
    // and members are built in declaration order. The body registers cvexec with the recorder and
    // points the program folder override at the recorder's folder, so a started launcher runs the
    // recorded cvexec and its arguments can be read back.
    LauncherTest() : programs(sandbox.path(u"prog"_s))
    {
        programs.add(u"cvexec"_s);
        SetProgramFolderOverride(programs.folder());
    }
    // Clears the override when each test ends. The destructor body runs before programs and
    // sandbox are destroyed.
    ~LauncherTest() override { SetProgramFolderOverride(QString()); }

    cvtest::Sandbox sandbox;
    cvtest::ProgramRecorder programs;
};

TEST_F(LauncherTest, AnyNameArrivesUnchanged)
{
    const QString desktop = sandbox.makeDir(u"Desktop"_s);
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    // Each name mixes percent signs, a field code, shell syntax, quotes, separators or repeated
    // blanks. Every one must survive the launcher's quoting and reach cvexec as a single argument.
    for (const QString& name : {u"Mein Auftrag"_s, u"100% sicher %f"_s, u"$HOME und `date`"_s, u"it's mine"_s,
                                u"a;b & c (d) ~e #f"_s, u"  zwei  Blanks"_s}) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        ASSERT_TRUE(WriteDesktopLauncher(desktop, name, ProgramFolder(), &error)) << error.toStdString();
        // The file name wraps the job name in fixed text. The run test below builds the same name
        // for job J.
        const QString file = desktop + u"/Backup-Auftrag '"_s + name + u"' starten.desktop"_s;
        ASSERT_TRUE(QFileInfo::exists(file));
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Mask 07777 keeps the permission bits together with setuid, setgid and sticky, so only an
        // exact 0755 (rwxr-xr-x) passes.
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        // This check only runs where desktop-file-validate is found on PATH. Otherwise the
        // remaining checks still apply.
        if (!validator.isEmpty()) {
            QProcess p;
            p.start(validator, {file});
            ASSERT_TRUE(p.waitForFinished(10000));
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
        }
        ASSERT_TRUE(LaunchProgram(file));
        const auto args = programs.recorded(u"cvexec"_s);
        ASSERT_TRUE(args.has_value());
        // The recorder's arguments must be exactly the two strings, so an argument split at a
        // blank or expanded by a shell fails here.
        EXPECT_EQ(*args, (QStringList{u"/EXECJOB"_s, name}));
    }
}

TEST_F(LauncherTest, TextFollowsTheDesktopEntryRules)
{
    // Traced for 50% "$x": Name and Comment keep the text as it is. Exec quotes each argument,
    // doubles % to %%, and puts a backslash before " and $. It then doubles every backslash, so
    // the file holds "50%% \\"\\$x\\"".
    const QString text = QString::fromUtf8(DesktopLauncherText(u"50% \"$x\""_s, u"/opt/cv/"_s));
    EXPECT_TRUE(text.contains(u"Name=Backup-Auftrag '50% \"$x\"' starten\n"_s));
    EXPECT_TRUE(text.contains(u"Comment=Backup-Auftrag '50% \"$x\"' starten\n"_s));
    // The folder keeps its trailing slash, and Exec appends cvexec straight after it, giving
    // /opt/cv/cvexec.
    EXPECT_TRUE(text.contains(u"Path=/opt/cv/\n"_s));
    EXPECT_TRUE(text.contains(u"Exec=\"/opt/cv/cvexec\" \"/EXECJOB\" \"50%% \\\\\"\\\\$x\\\\\"\"\n"_s))
        << text.toStdString();
}

TEST_F(LauncherTest, AnUnwritableDesktopGivesTheError)
{
    // A file where the desktop folder should be: nothing can be created below it.
    const QString blocked = sandbox.writeFile(u"blocked"_s, "x") + u"/Desktop"_s;
    QString error;
    EXPECT_FALSE(WriteDesktopLauncher(blocked, u"A"_s, ProgramFolder(), &error));
    EXPECT_TRUE(error.startsWith(u"Die Verknüpfung zum Starten des Auftrages konnte nicht"_s))
        << error.toStdString();
}

// The launcher as the desktop starts it, with the real executor beside the
// tests: the job ends up backed up on its drive.
class LauncherRun : public cvtest::BackupWorld
{
protected:
    // Counts regular files in every subfolder below a sandbox-relative path. A missing folder
    // gives 0, because QDirIterator yields nothing for it.
    int filesBelow(const QString& relative) const
    {
        int n = 0;
        QDirIterator it(sandbox.path(relative), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }
};

TEST_F(LauncherRun, TheRealExecutorBacksTheJobUp)
{
    sandbox.setDrives(u"C=/;B=%R/B"_s);
    sandbox.makeDir(u"B"_s);
    addSampleJob();
    useMediaSet({.caption = u"Platte"_s, .letter = u"B"_s, .folder = u"Sicherung"_s}, 2);
    const QString desktop = sandbox.makeDir(u"Desktop"_s);
    QString error;
    ASSERT_TRUE(WriteDesktopLauncher(desktop, u"J"_s, ProgramFolder(), &error)) << error.toStdString();
    // The empty baseline shows that every file counted later came from this launch.
    ASSERT_EQ(filesBelow(u"B"_s), 0);

    ASSERT_TRUE(LaunchProgram(desktop + u"/Backup-Auftrag 'J' starten.desktop"_s));
    // The executor runs detached: wait for its archive and its spooler's end.
    const QString egg = sandbox.path(u"B/Sicherung/J/Restore.egg"_s);
    // All three conditions must hold: the archive, an empty spooler queue and no spooler present.
    // The checks below then see the finished run.
    const auto done = [&] {
        return QFileInfo::exists(egg) && ReadSpoolerEntries(core).isEmpty() && !SpoolerPresent(core);
    };
    QElapsedTimer waited;
    waited.start();
    // Polls every 100 ms for at most 120 s. A timeout falls through to the assert, which prints
    // the protocol.
    while (!done() && waited.elapsed() < 120000)
        QThread::msleep(100);
    ASSERT_TRUE(done()) << protocol().toStdString();
    // At least one file per sample job file, because the drive may hold more files than the job
    // has, such as the archive.
    EXPECT_GE(filesBelow(u"B/Sicherung/J"_s), int(files.size())) << protocol().toStdString();
    EXPECT_TRUE(protocol().contains(u"\"J\""_s)) << protocol().toStdString();
}

} // namespace
