// The backup advisor through the real cvexec: "/17" answers, "/12" queues
// and runs; broadcasts observed on the test session bus.
#include "executor/catchup/advisor.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/busrecorder.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"
#include "testsupport/world.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::BusRecorder;

QDateTime now()
{
    return platform::Clock::current().now();
}

class AdvisorTest : public ::testing::Test
{
protected:
    AdvisorTest()
    {
        sandbox.setDrives(u"C=/;T=%R/T;B=%R/B"_s);
        sandbox.makeDir(u"B"_s);
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        cvtest::writeMediaSet(core, 1, {.caption = u"Platte"_s, .letter = u"B"_s});
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
        recorder.drain();
    }
    QString jobPath(const QString& name) const { return sandbox.jobFile(name); }
    // A job saving src/<name>/ on target 1; `general` are [General] keys.
    void writeJob(const QString& name, const QList<std::pair<QString, QString>>& general = {},
                  const QString& folder = {})
    {
        if (folder.isEmpty())
            sandbox.writeFile(u"src/"_s + name + u"/eins.txt"_s, "eins " + name.toUtf8());
        TIniFile job(jobPath(name));
        job.WriteString(u"Folder"_s,
                        folder.isEmpty() ? cvtest::windowsForm(sandbox.path(u"src/"_s + name)) + u'\\' : folder,
                        u";2"_s);
        job.WriteBool(TargetSection(1), u"Enabled"_s, true);
        for (const auto& [key, value] : general)
            job.WriteString(jobsec::General, key, value);
        ASSERT_TRUE(job.UpdateFile());
    }
    cvtest::ProgramResult run(const QStringList& args) { return cvtest::runProgram(exe, args, {}, 60000); }
    QStringList answer()
    {
        QStringList names;
        core.ReadSection(AdvisorSection, names);
        QStringList out;
        for (const QString& n : std::as_const(names))
            out.append(n + u'=' + core.ReadString(AdvisorSection, n, {}));
        out.sort();
        return out;
    }
    QStringList queued() { return cvtest::queuedEntries(core); }
    QStringList backedUp() const { return cvtest::archiveFolders(sandbox.path(u"B"_s)); }
    QString protocolText() const { return sandbox.protocolText(); }
    // A scan time no file of the sandbox reaches.
    static QString future() { return EncodeHexTimeStamp(now().addDays(1)); }
    // A running spooler elsewhere.
    void liveSpooler()
    {
        SetSpoolerPresent(core, true);
        WriteLastActivity(core, now());
    }

    cvtest::Sandbox sandbox;
    TFoundation core;
    BusRecorder recorder;
    const QString exe = cvtest::programPath(u"cvexec"_s);
};

} // namespace

TEST(AdvisorRules, CategoryFilterArgument)
{
    struct Case
    {
        QString argument;
        int filter;
    };
    const Case cases[] = {
        {u"2"_s, 2},    {u"0"_s, 0},   {u"10"_s, 10},   {u"-1"_s, -1}, {u"-5"_s, -1},
        {u"abc"_s, -1}, {u"2x"_s, -1}, {QString(), -1}, {u" 2"_s, -1}, {u"99999999999"_s, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdvisorCategoryFilter(c.argument), c.filter) << c.argument.toStdString();
}

TEST_F(AdvisorTest, QueryAnswersTheDueJobsWithTheToken)
{
    writeJob(u"Alt"_s, {{u"FileScanTime"_s, future()}});
    writeJob(u"Nie"_s);
    writeJob(u"NullZeit"_s, {{u"FileScanTime"_s, u"0"_s}});
    // Failed or forced last time: due without looking at the files.
    writeJob(u"Fehler"_s, {{u"FileScanTime"_s, future()}, {u"ErrorCount"_s, u"3"_s}});
    writeJob(u"Erzwungen"_s, {{u"FileScanTime"_s, future()}, {u"ForceExecution"_s, u"1"_s}});
    writeJob(u"Ignoriert"_s, {{u"IgnoreAdvisor"_s, u"1"_s}, {u"ErrorCount"_s, u"3"_s}});
    // Not a job file of the folder: it could never be opened as "Gross.cvj".
    QFile::copy(jobPath(u"Nie"_s), sandbox.dataDir() + u"/Config/Gross.CVJ"_s);
    // An old answer goes; the presence flags stay untouched.
    core.WriteString(AdvisorSection, u"Vorher"_s, u"ALT"_s);
    SetAdvisorPresent(core, true);
    WriteLastActivity(core, now());

    const auto r = run({u"/17"_s, u"TOKEN42"_s, u"-1"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(answer(), (QStringList{u"Erzwungen=TOKEN42"_s, u"Fehler=TOKEN42"_s, u"Nie=TOKEN42"_s,
                                     u"NullZeit=TOKEN42"_s}));
    EXPECT_EQ(recorder.drain(), QList<int>{26});
    EXPECT_TRUE(queued().isEmpty()) << "the query queues nothing";
    EXPECT_TRUE(backedUp().isEmpty());
    EXPECT_TRUE(AdvisorPresent(core));
    EXPECT_FALSE(r.err.contains("wird geprüft")) << "no progress for the query";
}

TEST_F(AdvisorTest, AFileChangedAfterTheScanMakesTheJobDue)
{
    writeJob(u"A"_s);
    // The scan time lies just after the files were written.
    const QDateTime scan = now().addSecs(2);
    {
        TIniFile job(jobPath(u"A"_s));
        job.WriteString(jobsec::General, u"FileScanTime"_s, EncodeHexTimeStamp(scan));
    }
    auto r = run({u"/17"_s, u"T1"_s, u"-1"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(answer().isEmpty()) << "every file is older than the scan";

    while (now() <= scan.addSecs(1))
        QThread::msleep(100);
    sandbox.writeFile(u"src/A/neu.txt"_s, "neu");
    r = run({u"/17"_s, u"T2"_s, u"-1"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(answer(), QStringList{u"A=T2"_s});
}

TEST_F(AdvisorTest, CategoryFilterOfTheQuery)
{
    writeJob(u"K2"_s, {{u"Category"_s, u"2"_s}});
    writeJob(u"K3"_s, {{u"Category"_s, u"3"_s}});
    writeJob(u"K2Ignoriert"_s, {{u"Category"_s, u"2"_s}, {u"IgnoreAdvisor"_s, u"1"_s}});
    writeJob(u"OhneKategorie"_s);
    struct Case
    {
        QString category;
        QStringList due;
    };
    const Case cases[] = {
        {u"2"_s, {u"K2=X"_s}},
        {u"-1"_s, {u"K2=X"_s, u"K3=X"_s, u"OhneKategorie=X"_s}},
        {u"alle"_s, {u"K2=X"_s, u"K3=X"_s, u"OhneKategorie=X"_s}},
        {u"7"_s, {}},
    };
    for (const Case& c : cases) {
        const auto r = run({u"/17"_s, u"X"_s, c.category});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(answer(), c.due) << c.category.toStdString();
        EXPECT_EQ(recorder.drain(), QList<int>{26}) << c.category.toStdString();
    }
}

TEST_F(AdvisorTest, PassQueuesTheDueJobAndRunsTheSpooler)
{
    writeJob(u"A"_s);
    writeJob(u"B"_s, {{u"FileScanTime"_s, future()}});
    // The scan time the run records is its start, rounded to the second,
    // while a file's change time counts a part second as a whole one: a
    // file written within half a second before the start still counts as
    // new in the next pass.
    QThread::msleep(1100);
    const auto r = run({u"/12"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("PROGRESS: Auftrag 'A' wird geprüft\n"));
    EXPECT_TRUE(r.err.contains("PROGRESS: Auftrag 'B' wird geprüft\n"));
    EXPECT_EQ(backedUp(), QStringList{u"A"_s});
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_FALSE(AdvisorPresent(core));
    EXPECT_FALSE(SpoolerPresent(core));
    EXPECT_FALSE(LastActivity(core).isValid());
    const QList<int> codes = recorder.drain();
    ASSERT_FALSE(codes.isEmpty());
    EXPECT_EQ(codes.first(), 21);
    EXPECT_EQ(codes.last(), 25);
    EXPECT_FALSE(codes.contains(26));

    // The run recorded its scan time: the next pass finds nothing to do.
    const auto again = run({u"/12"_s});
    ASSERT_TRUE(again.finished);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(protocolText().count(u"Anstehende Aufträge werden ausgeführt"_s), 1)
        << TIniFile(jobPath(u"A"_s)).ReadString(jobsec::General, u"FileScanTime"_s).toStdString();
}

TEST_F(AdvisorTest, PassWithASpoolerRunningOnlyQueues)
{
    writeJob(u"A"_s);
    writeJob(u"Ignoriert"_s, {{u"IgnoreAdvisor"_s, u"1"_s}});
    liveSpooler();
    const auto r = run({u"/12"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(queued(), QStringList{u"A 11111-3"_s});
    EXPECT_TRUE(backedUp().isEmpty());
    // The progress window is the running spooler's.
    EXPECT_FALSE(r.err.contains("PROGRESS: Anstehende Aufträge werden ausgeführt"));
    EXPECT_FALSE(r.err.contains("'Ignoriert' wird geprüft"));
    EXPECT_FALSE(AdvisorPresent(core));
    EXPECT_TRUE(SpoolerPresent(core));

    // Already queued: not queued twice.
    ASSERT_TRUE(run({u"/12"_s}).finished);
    EXPECT_EQ(queued(), QStringList{u"A 11111-3"_s});
}

TEST_F(AdvisorTest, PassWithNothingDue)
{
    writeJob(u"A"_s, {{u"FileScanTime"_s, future()}});
    // Nothing queued: no spooler run.
    auto r = run({u"/12"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(backedUp().isEmpty());
    EXPECT_FALSE(protocolText().contains(u"Anstehende Aufträge werden ausgeführt"_s));

    // An older entry queued by someone else: the spooler runs it.
    ASSERT_TRUE(AddSpoolerEntry(core, u"A"_s, stUser, AllTargetsMask, now()));
    r = run({u"/12"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(backedUp(), QStringList{u"A"_s});
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_FALSE(AdvisorPresent(core));
}

TEST_F(AdvisorTest, PassWhileAnotherPassRunsEndsAtOnce)
{
    writeJob(u"A"_s);
    SetAdvisorPresent(core, true);
    WriteLastActivity(core, now());
    const auto r = run({u"/12"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_FALSE(r.err.contains("wird geprüft"));
    EXPECT_TRUE(AdvisorPresent(core)) << "the other pass's flag stays";
}

TEST_F(AdvisorTest, AKilledPassDoesNotBlockTheNextSpooler)
{
    // A job over /usr keeps the pass walking for a while (nothing there is
    // newer than tomorrow).
    writeJob(u"Gross"_s, {{u"FileScanTime"_s, future()}}, u"C:\\usr\\"_s);
    writeJob(u"A"_s, {{u"FileScanTime"_s, future()}});
    // Due, but the pass is stopped before it queues anything.
    writeJob(u"Neu"_s);
    struct Case
    {
        const char* name;
        int signal;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGKILL", SIGKILL}}) {
        QProcess p;
        p.start(exe, {u"/12"_s});
        ASSERT_TRUE(p.waitForStarted(10000)) << c.name;
        QByteArray err;
        QElapsedTimer t;
        t.start();
        while (!err.contains("Auftrag 'Gross' wird geprüft") && t.elapsed() < 20000 &&
               p.state() == QProcess::Running) {
            p.waitForReadyRead(50);
            err += p.readAllStandardError();
        }
        ASSERT_TRUE(err.contains("Auftrag 'Gross' wird geprüft")) << c.name << err.toStdString();
        ASSERT_EQ(p.state(), QProcess::Running) << c.name << ": the walk ended too soon to be interrupted";
        EXPECT_TRUE(AdvisorPresent(core)) << c.name;
        ::kill(pid_t(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(20000)) << c.name;
        if (c.signal == SIGKILL) {
            // Nothing could clear the flag; it counts as stale once the
            // heartbeat is two minutes old.
            EXPECT_TRUE(AdvisorPresent(core));
            WriteLastActivity(core, now().addSecs(-150));
        } else {
            EXPECT_EQ(p.exitCode(), 0);
            EXPECT_FALSE(AdvisorPresent(core)) << "cleared by the cancelled pass";
        }
        EXPECT_TRUE(queued().isEmpty()) << c.name << ": a cancelled pass queues nothing";

        QDir(sandbox.path(u"B"_s)).removeRecursively();
        sandbox.makeDir(u"B"_s);
        ASSERT_TRUE(AddSpoolerEntry(core, u"A"_s, stUser, AllTargetsMask, now()));
        const auto r = run({u"/11"_s});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(backedUp(), QStringList{u"A"_s}) << c.name;
        EXPECT_FALSE(AdvisorPresent(core)) << c.name;
    }
}
