// The cvexec program as a black box: its own settings store, drive table and
// data folder; broadcasts observed on the test session bus.
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

#include "testsupport/busrecorder.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::BusRecorder;

// Each test gets its own sandbox, a foundation store opened on it and a bus recorder; programs run
// as separate processes against that store.
class CvexecTest : public ::testing::Test
{
protected:
    CvexecTest()
    {
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        // Empties what setup broadcast, so later drains see only the broadcasts of the program
        // runs.
        recorder.drain();
    }
    // Runs cvexec with the given arguments and a 30000 ms limit.
    cvtest::ProgramResult run(const QStringList& args) { return cvtest::runProgram(exe, args, {}, 30000); }
    QString dataDir() const { return sandbox.dataDir(); }
    QString protocolText() const { return sandbox.protocolText(); }
    // "SETTING: Key=Value" of the diagnostic dump.
    static QString setting(const QByteArray& err, const QString& key)
    {
        for (const QByteArray& line : err.split('\n')) {
            const QString l = QString::fromUtf8(line);
            if (l.startsWith(u"SETTING: "_s + key + u'='))
                return l.mid(10 + key.size());
        }
        // A marker, not an empty string, so a missing line never matches an expected empty value
        // such as the UserFolder check.
        return u"<missing>"_s;
    }

    cvtest::Sandbox sandbox;
    TFoundation core;
    BusRecorder recorder;
    const QString exe = cvtest::programPath(u"cvexec"_s);
    // Taken once per test from the platform clock; heartbeat ages and queue times are set relative
    // to it.
    const QDateTime now = platform::Clock::current().now();
};

} // namespace

TEST_F(CvexecTest, NoArgumentInitialisesAndEnds)
{
    const auto r = run({});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2) << "nothing was done: the usage line says so";
    EXPECT_TRUE(QDir(dataDir() + u"/Log/SysLog"_s).exists());
    EXPECT_TRUE(QDir(dataDir() + u"/Log/Archives"_s).exists());
    EXPECT_TRUE(recorder.drain().isEmpty()) << "no code 21 and no 25";
    // The inhibitor is taken and released even when no work is done.
    EXPECT_TRUE(r.err.contains("POWER: inhibit sleep:idle shutdown\n"));
    EXPECT_TRUE(r.err.contains("POWER: release inhibitors\n"));
}

TEST_F(CvexecTest, SpoolerModeWithALiveSpoolerEndsAtOnce)
{
    SetSpoolerPresent(core, true);
    // A heartbeat 30 s old counts as a live spooler, so the run must not take over.
    WriteLastActivity(core, now.addSecs(-30));
    // Saved so the test can prove the run did not rewrite the heartbeat.
    const QString stamp = core.ReadString(InfoSection, info::LastActivity, {});
    ASSERT_TRUE(AddSpoolerEntry(core, u"Fotos"_s, stUser, AllTargetsMask, now));

    const auto r = run({u"/11"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(recorder.drain(), (QList<int>{21}));
    EXPECT_TRUE(SpoolerPresent(core));
    EXPECT_EQ(core.ReadString(InfoSection, info::LastActivity, {}), stamp);
    EXPECT_EQ(ReadSpoolerEntries(core).size(), 1);
}

TEST_F(CvexecTest, StaleFlagsAreClearedBeforeTheSpoolerStarts)
{
    struct Case
    {
        const char* name;
        bool spooler;
        bool advisor;
        int heartbeatAgeSecs; // -1: empty
    };
    // Heartbeats 180 s old count as stale here, unlike the 30 s one of the live spooler test.
    const Case cases[] = {
        {"spooler flag, heartbeat 3 min old", true, false, 180},
        {"both flags, heartbeat 3 min old", true, true, 180},
        // An advisor pass killed before it wrote a heartbeat.
        {"advisor flag, empty heartbeat", false, true, -1},
    };
    // The cases share one store and recorder; each sets both flags and the heartbeat itself, and
    // the drain below leaves the recorder empty for the next.
    for (const Case& c : cases) {
        SetSpoolerPresent(core, c.spooler);
        SetAdvisorPresent(core, c.advisor);
        if (c.heartbeatAgeSecs < 0)
            ClearLastActivity(core);
        else
            WriteLastActivity(core, now.addSecs(-c.heartbeatAgeSecs));
        const auto r = run({u"/11"_s});
        ASSERT_TRUE(r.finished) << c.name;
        EXPECT_FALSE(SpoolerPresent(core)) << c.name;
        EXPECT_FALSE(AdvisorPresent(core)) << c.name;
        EXPECT_FALSE(LastActivity(core).isValid()) << c.name;
        // 25 for the cleared flags, 21 as mode 1 starts, 25 at its end.
        EXPECT_EQ(recorder.drain(), (QList<int>{25, 21, 25})) << c.name;
    }
}

TEST_F(CvexecTest, ExecJobQueuesTheJoinedName)
{
    sandbox.writeFile(u"home/.local/share/KAVRENT/Corvane Backup/Config/My Job.cvj"_s, "[General]\r\n");
    // A live spooler: the "/11" that /EXECJOB starts ends at once and leaves
    // the queue to be inspected here.
    SetSpoolerPresent(core, true);
    WriteLastActivity(core, now);
    auto r = run({u"/execjob"_s, u"My"_s, u"Job"_s}); // no known switch: mode 0
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(ReadSpoolerEntries(core).isEmpty());

    // Two arguments after the switch are joined with a space into the job name "My Job".
    r = run({u"/EXECJOB"_s, u"My"_s, u"Job"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    const QList<TSpoolerEntry> entries = ReadSpoolerEntries(core);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].jobName, u"My Job"_s);
    EXPECT_EQ(entries[0].targetMask, u"11111"_s);
    EXPECT_EQ(entries[0].trigger, int(stUser));

    // Already queued, a missing job file, a name that leaves the job folder:
    // nothing more is queued.
    sandbox.writeFile(u"home/.local/share/KAVRENT/Corvane Backup/Other.cvj"_s, "[General]\r\n");
    // One argument matching the entry already queued.
    run({u"/EXECJOB"_s, u"My Job"_s});
    run({u"/EXECJOB"_s, u"Missing"_s});
    run({u"/EXECJOB"_s, u"..\\Other"_s});
    // A damaged job is named on the terminal and in the protocol.
    sandbox.writeFile(u"home/.local/share/KAVRENT/Corvane Backup/Config/Garbage.cvj"_s, "\x89PNG\r\n\x1a\n\0\0");
    r = run({u"/EXECJOB"_s, u"Garbage"_s});
    // Exit code 4 marks a job that cannot be run.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(u"Auftrag \"Garbage\" nicht ausführbar: Die Auftragsdatei ist leer oder beschädigt."_s))
        << r.err.constData();
    EXPECT_TRUE(protocolText().contains(u"Auftrag \"Garbage\" nicht ausführbar"_s));
    // Only the "My Job" entry is still there.
    EXPECT_EQ(ReadSpoolerEntries(core).size(), 1);
    // The spooler that /EXECJOB started ends by itself; let it go.
    QThread::msleep(500);
    recorder.drain();
}

TEST_F(CvexecTest, SettingsWithTheirTreatments)
{
    struct Case
    {
        const char* key;
        int stored;
        const char* dumpKey;
        QString used;
    };
    // Stored values and what cvexec uses: a timeout of 0 becomes 15000 and 3 becomes 180000; a
    // negative MaxErrorFiles becomes 50 while 0 is kept.
    const Case cases[] = {
        {"UserPromptTimeOut", 0, "UserPromptTimeOut", u"15000"_s},
        {"UserPromptTimeOut", 3, "UserPromptTimeOut", u"180000"_s},
        {"MaxErrorFiles", -5, "MaxErrorFiles", u"50"_s},
        {"MaxErrorFiles", 0, "MaxErrorFiles", u"0"_s},
    };
    // The variable makes cvexec print its SETTING lines to standard error, which setting() reads;
    // it is removed at the end so later tests run without the dump.
    qputenv("CORVANE_EXEC_DUMP", "1");
    for (const Case& c : cases) {
        core.WriteInteger(u"Options"_s, QString::fromLatin1(c.key), c.stored);
        const auto r = run({u"/EXECJOB"_s});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(setting(r.err, QString::fromLatin1(c.dumpKey)), c.used) << c.key << " " << c.stored;
    }
    // A lower-case switch gives run mode 0, and the system id has eight characters.
    const auto lower = run({u"/execjob"_s});
    EXPECT_EQ(setting(lower.err, u"RunMode"_s), u"0"_s);
    EXPECT_EQ(setting(lower.err, u"SystemId"_s).size(), 8);
    qunsetenv("CORVANE_EXEC_DUMP");
}

TEST_F(CvexecTest, UserGroupingFolder)
{
    const QByteArray oldUser = qgetenv("USER");
    const QByteArray oldLogname = qgetenv("LOGNAME");
    qputenv("CORVANE_EXEC_DUMP", "1");
    // Without USER, the LOGNAME values below are what the user folder is built from.
    qunsetenv("USER");

    qputenv("LOGNAME", "a<b>|c");
    auto r = run({});
    // The characters <, > and | are dropped, leaving "abc" with a trailing backslash.
    EXPECT_EQ(setting(r.err, u"UserFolder"_s), u"abc\\"_s);
    EXPECT_FALSE(protocolText().contains(u"Benutzernamen-Gruppierung"_s));

    qputenv("LOGNAME", "???");
    r = run({});
    EXPECT_EQ(setting(r.err, u"UserFolder"_s), QString());
    EXPECT_TRUE(protocolText().contains(u"2Benutzernamen-Gruppierung kann nicht erstellt werden\r\n"_s));

    qunsetenv("CORVANE_EXEC_DUMP");
    // Restores both variables so later tests see the environment they started with.
    qputenv("USER", oldUser);
    qputenv("LOGNAME", oldLogname);
}

TEST_F(CvexecTest, SigtermDuringALongWaitStopsCleanly)
{
    ASSERT_TRUE(AddSpoolerEntry(core, u"Fotos"_s, stUser, AllTargetsMask, now));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set only in the child's environment; the run waits far longer than the 5 s allowed after
    // SIGTERM, so a quick end shows the signal cut the wait short.
    env.insert(u"CORVANE_EXEC_HOLD"_s, u"60000"_s);
    p.setProcessEnvironment(env);
    p.start(exe, {u"/16"_s});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Wait until it holds its inhibitors, i.e. it is busy.
    QByteArray err;
    QElapsedTimer t;
    t.start();
    // Reads standard error in 100 ms steps for up to 10 s, until the inhibit line shows the run is
    // busy.
    while (!err.contains("POWER: inhibit") && t.elapsed() < 10000) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("POWER: inhibit"));
    t.restart();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    // The run must end within 5 s of the signal, by a normal exit with code 0 rather than death by
    // the signal.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    err += p.readAllStandardError();
    EXPECT_TRUE(err.contains("POWER: release inhibitors"));
    EXPECT_EQ(ReadSpoolerEntries(core).size(), 1) << "queued entries stay";
    EXPECT_TRUE(protocolText().contains(u"4Ausführung durch SIGTERM beendet\r\n"_s));
}

TEST_F(CvexecTest, RunsWithoutASessionBus)
{
    const QByteArray old = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // A bus address that cannot be reached; the old value is put back before any assertion can end
    // the test.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QElapsedTimer t;
    t.start();
    const auto r = run({u"/11"_s});
    qputenv("DBUS_SESSION_BUS_ADDRESS", old);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_LT(t.elapsed(), 5000);
}


// Queued jobs whose files are no regular files, or are far too large to be
// job files, neither hold the spooler nor fill its memory: the queue is
// worked off within seconds.
TEST_F(CvexecTest, SpecialJobFilesDoNotHoldTheSpooler)
{
    // A FIFO as job file: opening it for reading would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(sandbox.jobFile(u"Fifo"_s)).constData(), 0600), 0);
    // A link to /dev/zero: reading it never reaches an end.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, sandbox.jobFile(u"Zero"_s)));
    ASSERT_TRUE(QDir().mkpath(sandbox.jobFile(u"Folder"_s)));
    {
        QFile big(sandbox.jobFile(u"Big"_s));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("[General]\r\n");
        // 1 << 30 is 1073741824 bytes: a valid header followed by a sparse gigabyte of zeros.
        ASSERT_TRUE(big.resize(qint64(1) << 30)); // sparse
    }
    {
        QFile garbage(sandbox.jobFile(u"Garbage"_s));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        // 4096 identical bytes with no header at all.
        garbage.write(QByteArray(4096, '\xa5'));
    }
    for (const QString& job : {u"Fifo"_s, u"Zero"_s, u"Folder"_s, u"Big"_s, u"Garbage"_s})
        ASSERT_TRUE(AddSpoolerEntry(core, job, stUser, AllTargetsMask, now));
    QElapsedTimer t;
    t.start();
    const auto r = run({u"/11"_s});
    ASSERT_TRUE(r.finished) << "the spooler hung";
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // 20 s, well inside run()'s 30 s limit, so a slow spooler fails here instead of hitting the
    // timeout.
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_TRUE(ReadSpoolerEntries(core).isEmpty());
    EXPECT_FALSE(SpoolerPresent(core));
    // The regular file that is too large is named in the protocol.
    EXPECT_TRUE(sandbox.protocolText().contains(u"Auftrag \"Big\" übersprungen"_s))
        << sandbox.protocolText().toStdString();
    EXPECT_TRUE(sandbox.protocolText().contains(
        u"Auftrag \"Garbage\" übersprungen: Die Auftragsdatei ist leer oder beschädigt."_s));
    // Empties this run's broadcasts from the recorder.
    recorder.drain();
}
