// The spooler through the real cvexec: hard-disk copy-tree targets on a
// bound folder, broadcasts observed on the test session bus.
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/notifier.h"
#include "support/driveletterstore.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/settingsdb.h"
#include "testsupport/busrecorder.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"
#include "testsupport/world.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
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

// Each test gets a fresh sandbox and an opened foundation store holding two hard-disk media sets.
// The queue, the flags and the protocol that the tests check live in that sandbox, and they are
// read back through the same core that queued the entries.
class SpoolerCvexecTest : public ::testing::Test
{
protected:
    SpoolerCvexecTest()
    {
        // The drive map puts C: at the file system root, so a source's Windows-form path below C:
        // is its full absolute path. T: and B: point at folders in the sandbox, and only B's
        // folder is created, because that is where set 1 writes.
        sandbox.setDrives(u"C=/;T=%R/T;B=%R/B"_s);
        sandbox.makeDir(u"B"_s);
        ConfigureFoundation(core);
        // The store must be open before the media sets and the option below are written into it.
        EXPECT_TRUE(core.Open());
        // Set 1: hard disk on the bound folder B:, copy tree, full mode.
        // Set 2: hard disk on a letter no drive has.
        cvtest::writeMediaSet(core, 1, {.caption = u"Platte"_s, .letter = u"B"_s});
        // Q is not in the drive map, so a target on set 2 can never reach its medium;
        // OneTargetFailsTheOtherSucceeds relies on this.
        cvtest::writeMediaSet(core, 2, {.caption = u"Weg"_s, .letter = u"Q"_s});
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
        // Discards whatever the recorder holds after setup, so a test's later drain() returns only
        // the codes from its own cvexec runs.
        recorder.drain();
    }
    // A job saving the folder src/<name>/ (two files) on the given targets.
    void writeJob(const QString& name, const QList<int>& targets, const QStringList& extra = {})
    {
        // eins.txt carries the job name. zwei.bin, one level deeper, is 5000 bytes of 'z', which
        // SeveralJobsAndAnEntryArrivingDuringTheRun reads back byte for byte from the copy.
        sandbox.writeFile(u"src/"_s + name + u"/eins.txt"_s, "eins " + name.toUtf8());
        sandbox.writeFile(u"src/"_s + name + u"/tief/zwei.bin"_s, QByteArray(5000, 'z'));
        TIniFile job(sandbox.jobFile(name));
        job.WriteInteger(u"General"_s, u"Category"_s, 4);
        job.WriteString(u"Folder"_s, cvtest::windowsForm(sandbox.path(u"src/"_s + name)) + u'\\', u";2"_s);
        // Each listed target number gets Enabled; targets that are not listed get no key at all.
        for (int t : targets)
            job.WriteBool(TargetSection(t), u"Enabled"_s, true);
        // Each extra entry has the form "Section/Key=Value". The section ends at the first '/',
        // the key ends at the first '=' after it, and the value is everything after that '=', so a
        // value may itself contain '/' or '='. Example: "Batch/Wait=2" gives section Batch, key
        // Wait and value 2.
        for (const QString& kv : extra)
            job.WriteString(kv.section(u'/', 0, 0), kv.section(u'/', 1).section(u'=', 0, 0),
                            kv.section(u'=', 1));
        ASSERT_TRUE(job.UpdateFile());
    }
    // Every entry is queued as a user entry for all targets, stamped with the fixture's single
    // construction time.
    void queue(const QString& job) { ASSERT_TRUE(AddSpoolerEntry(core, job, stUser, AllTargetsMask, now)); }
    cvtest::ProgramResult run(const QStringList& args = {u"/11"_s})
    {
        // The run has a 60-second limit; tests assert finished before they trust the exit code or
        // the output.
        return cvtest::runProgram(exe, args, {}, 60000);
    }
    // The copy of the job's file below B:, or empty.
    QString backupOf(const QString& job, const QString& relative) const
    {
        // Each archive folder below B: holds a Restore.dat, so finding those lists finds the
        // archive folders at any depth.
        QDirIterator it(sandbox.path(u"B"_s), {u"Restore.dat"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString folder = QFileInfo(it.next()).absolutePath();
            // Only a folder named exactly like the job counts. The first such folder decides the
            // result, even if the copy is missing from it.
            if (QFileInfo(folder).fileName() != job)
                continue;
            // The copy lies below the archive folder at the source's path without its drive. With
            // C: mapped to /, that is the sandbox's absolute path, e.g.
            // <archive>/<sandbox>/src/A/tief/zwei.bin.
            const QString copy = folder + sandbox.path(u"src/"_s + job + u'/' + relative);
            return QFileInfo::exists(copy) ? copy : QString();
        }
        return {};
    }
    QString protocolText() const { return sandbox.protocolText(); }
    QStringList queuedJobs()
    {
        QStringList names;
        ReadQueuedJobs(core, names);
        return names;
    }

    cvtest::Sandbox sandbox;
    TFoundation core;
    BusRecorder recorder;
    const QString exe = cvtest::programPath(u"cvexec"_s);
    // Taken once per fixture, so every entry a test queues carries the same time.
    const QDateTime now = platform::Clock::current().now();
};

} // namespace

TEST_F(SpoolerCvexecTest, SeveralJobsAndAnEntryArrivingDuringTheRun)
{
    // Job A's start command queues job C while A runs: a second pass runs it.
    const QString cvreg = cvtest::programPath(u"cvreg"_s);
    // A shell command that runs cvreg to write a spooler entry for job C into the store while A's
    // target run is in progress.
    const QString addC = u"'"_s + cvreg + u"' set 'Software\\KAVRENT\\Corvane Backup v5\\Spooler' "_s +
                         u"'0000000000000000000000000001-00000000-11111-4' C"_s;
    // A gets the command as its start command, plus a Wait key. B and C are plain jobs on set 1,
    // and only A and B are queued before the run.
    writeJob(u"A"_s, {1}, {u"Batch/StartCommand="_s + addC, u"Batch/Wait=2"_s});
    writeJob(u"B"_s, {1});
    writeJob(u"C"_s, {1});
    queue(u"A"_s);
    queue(u"B"_s);

    const auto r = run();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // All three jobs need a byte-identical copy, C included, although C was queued only during the
    // run.
    for (const QString& job : {u"A"_s, u"B"_s, u"C"_s}) {
        const QString copy = backupOf(job, u"tief/zwei.bin"_s);
        ASSERT_FALSE(copy.isEmpty()) << job.toStdString();
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(5000, 'z'));
    }
    // The queue ends empty, so the entry written during the run was taken up and not left behind.
    EXPECT_TRUE(queuedJobs().isEmpty());
    // The run must start with 21 and end with 25, contain 23, never 24, and contain 22 exactly
    // once.
    const QList<int> codes = recorder.drain();
    ASSERT_GE(codes.size(), 3);
    EXPECT_EQ(codes.first(), 21);
    EXPECT_EQ(codes.last(), 25);
    EXPECT_EQ(codes.count(22), 1) << "between A and B; C is alone in its pass";
    EXPECT_TRUE(codes.contains(23));
    EXPECT_FALSE(codes.contains(24));
    const QString p = protocolText();
    // B's completion line must come before the "6C" line, so C is handled only after the first
    // pass has ended.
    EXPECT_LT(p.indexOf(u"1Backup-Auftrag \"B\" wurde ausgeführt"_s), p.indexOf(u"6C\r\n"_s));
    // After a normal end the presence flag is cleared and no last-activity time remains.
    EXPECT_FALSE(SpoolerPresent(core));
    EXPECT_FALSE(LastActivity(core).isValid());
}

TEST_F(SpoolerCvexecTest, StaleFlagsLeadIntoARealSpoolerRun)
{
    // A presence flag whose last activity is three minutes old stands for a spooler that vanished
    // without clearing its state.
    SetSpoolerPresent(core, true);
    WriteLastActivity(core, now.addSecs(-180));
    writeJob(u"A"_s, {1});
    queue(u"A"_s);
    const auto r = run();
    ASSERT_TRUE(r.finished);
    const QList<int> codes = recorder.drain();
    ASSERT_GE(codes.size(), 3);
    // The run first sends 25, the code that other runs end with, and only then 21; after that, A
    // is saved and the flags are cleared as in a normal run.
    EXPECT_EQ(codes.mid(0, 2), (QList<int>{25, 21}));
    EXPECT_FALSE(backupOf(u"A"_s, u"eins.txt"_s).isEmpty());
    EXPECT_TRUE(queuedJobs().isEmpty());
    EXPECT_FALSE(SpoolerPresent(core));
}

TEST_F(SpoolerCvexecTest, OneTargetFailsTheOtherSucceeds)
{
    // Target 1 is on the reachable B:, target 2 on the absent Q:.
    writeJob(u"A"_s, {1, 2});
    queue(u"A"_s);
    const auto r = run();
    ASSERT_TRUE(r.finished);
    // One failed target still gives exit code 0; the failure shows up in code 24 and in the
    // protocol instead.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(backupOf(u"A"_s, u"eins.txt"_s).isEmpty());
    EXPECT_TRUE(recorder.drain().contains(24));
    const QString p = protocolText();
    EXPECT_TRUE(p.contains(u"5Auftrag \"A\" wurde auf Medium \"Platte\" ausgeführt\r\n"_s));
    EXPECT_TRUE(p.contains(
        u"2Auftrag \"A\" wurde auf Medium \"Weg\" fehlerhaft oder unvollständig ausgeführt\r\n"_s));
    EXPECT_TRUE(p.contains(u"4Auftrag \"A\" wird auf Medium \"Weg\" ausgeführt\r\n"_s));
    EXPECT_TRUE(p.contains(u"4Auftrag \"A\" wird auf Medium \"Platte\" ausgeführt\r\n"_s));
    // The summary of the successful target.
    EXPECT_TRUE(p.contains(u"42 von 2 überwachten Dateien wurden verarbeitet"_s)) << p.toStdString();
    EXPECT_TRUE(p.contains(u"1Backup-Auftrag \"A\" wurde ausgeführt\r\n"_s));
    // LastBackupTime is written although only one of the two targets succeeded.
    EXPECT_FALSE(core.ReadString(InfoSection, u"LastBackupTime"_s, {}).isEmpty());
}

TEST_F(SpoolerCvexecTest, AMachineThatOnlyRanTheExecutorGetsTheStandardExclusions)
{
    writeJob(u"A"_s, {1});
    sandbox.writeFile(u"src/A/lauf.log"_s, "protokoll");
    // The exclusion list must not exist beforehand, so its presence after the run shows that
    // cvexec wrote it itself.
    const QString listFile = sandbox.dataDir() + u"/Config/GlobalExclusion.dat"_s;
    ASSERT_FALSE(QFileInfo::exists(listFile));
    queue(u"A"_s);
    const auto r = run();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(listFile));
    EXPECT_FALSE(backupOf(u"A"_s, u"eins.txt"_s).isEmpty());
    // lauf.log is in the source folder but has no copy, while eins.txt has one, so the list cvexec
    // wrote keeps it out.
    EXPECT_TRUE(backupOf(u"A"_s, u"lauf.log"_s).isEmpty());
}

TEST_F(SpoolerCvexecTest, AFolderBoundToALetterServesTheExecutorWithoutTheOverride)
{
    // Detected drives as on a user's machine: B: exists only as a folder
    // bound in the settings store, which cvexec must read to find it.
    qunsetenv("CORVANE_DRIVES");
    {
        // While this scope object lives, drive letters are remembered under the sandbox's hkcu
        // path. B: is bound there, and the job is written while B: is known.
        const TDriveLetterMemoryScope memory(sandbox.hkcuPath());
        platform::reloadDriveTable();
        ASSERT_TRUE(platform::bindFolderToLetter(u'B', sandbox.path(u"B"_s), platform::DriveType::Fixed));
        writeJob(u"A"_s, {1});
    }
    // After this reload the test process no longer knows B:. A successful copy below therefore
    // shows that cvexec found B: through the stored binding, not through this process's table or
    // the cleared environment override.
    platform::reloadDriveTable();
    ASSERT_FALSE(platform::DriveTable::current().drive(u'B').has_value())
        << "without the memory B: is unknown";
    queue(u"A"_s);
    const auto r = run();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(backupOf(u"A"_s, u"eins.txt"_s).isEmpty()) << protocolText().toStdString();
}

TEST_F(SpoolerCvexecTest, UserPromptAnsweredNeinOrTimedOut)
{
    // Both answers must end the same way. The question about set 1 is shown, the job is then left
    // without a valid target, nothing is copied, and the entry leaves the queue.
    for (const QString& answer : {u"nein"_s, u"timeout"_s}) {
        writeJob(u"A"_s, {1}, {u"Target#1/UserPrompt=1"_s});
        queue(u"A"_s);
        // The variable is set only for this run and emptied right after it, so the next iteration
        // and later runs start without an answer.
        qputenv("CORVANE_ANSWERS", answer.toUtf8());
        const auto r = run();
        qputenv("CORVANE_ANSWERS", "");
        ASSERT_TRUE(r.finished);
        EXPECT_TRUE(r.err.contains("MESSAGE: Soll der Backup-Auftrag \"A\" jetzt eine Datensicherung auf dem "
                                   "Medium \"Platte\" erstellen?\n"))
            << answer.toStdString();
        EXPECT_TRUE(r.err.contains("MESSAGE: Für den Auftrag \"A\" ist momentan kein gültiges Sicherungsziel "
                                   "angegeben.\n"))
            << answer.toStdString();
        EXPECT_TRUE(backupOf(u"A"_s, u"eins.txt"_s).isEmpty()) << answer.toStdString();
        EXPECT_TRUE(queuedJobs().isEmpty()) << answer.toStdString();
    }
}

TEST_F(SpoolerCvexecTest, SigtermDuringARunKeepsWaitingEntries)
{
    // The start command's pause keeps the first target run busy.
    writeJob(u"A"_s, {1}, {u"Batch/StartCommand=true"_s, u"Batch/Wait=60"_s});
    // B is queued after A and must still be waiting when the signal arrives.
    writeJob(u"B"_s, {1});
    queue(u"A"_s);
    queue(u"B"_s);
    QProcess p;
    // Started directly with QProcess rather than runProgram, so the test can read stderr while
    // cvexec runs and signal it mid-run.
    p.start(exe, {u"/11"_s});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray err;
    QElapsedTimer t;
    t.start();
    // Polls stderr in 100 ms steps for up to 20 s until A's progress line shows that its target
    // run has begun. Output is accumulated, so a line split across two reads still matches.
    while (!err.contains("PROGRESS: Auftrag 'A' wird ausgeführt") && t.elapsed() < 20000) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("PROGRESS: Auftrag 'A' wird ausgeführt"));
    // The timer restarts here, so the 10-second check below measures only the time from SIGTERM to
    // exit, far below A's 60-second wait.
    t.restart();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // Only B, which had not started, stays queued; A's entry is gone even though A saved nothing.
    EXPECT_EQ(queuedJobs(), QStringList{u"B"_s}) << "entries that had not started stay queued";
    EXPECT_TRUE(backupOf(u"A"_s, u"eins.txt"_s).isEmpty()) << "nothing recorded as saved";
    EXPECT_TRUE(core.ReadString(InfoSection, u"LastBackupTime"_s, {}).isEmpty());
    const QString proto = protocolText();
    EXPECT_FALSE(proto.contains(u"Backup-Auftrag \"A\" wurde ausgeführt"_s));
    EXPECT_FALSE(proto.contains(u"überwachten Dateien wurden verarbeitet"_s));
    // The stop is written to the protocol, while no completion line and no summary line for A
    // appear.
    EXPECT_TRUE(proto.contains(u"4Ausführung durch SIGTERM beendet\r\n"_s));
    EXPECT_FALSE(SpoolerPresent(core));
}

TEST_F(SpoolerCvexecTest, ExitActionsInDryRun)
{
    struct Case
    {
        int action;
        bool rebootForced;
        const char* operation; // nullptr: none
    };
    // Each case pairs an exit action with the forced-reboot flag and the POWER line it expects.
    // With the flag set, action 6 expects reboot instead of poweroff, while 8 stays logoff. Action
    // 0 expects no power operation.
    const Case cases[] = {{6, false, "poweroff"},  {7, false, "reboot"},   {8, false, "logoff"},
                          {9, false, "hibernate"}, {10, false, "suspend"}, {11, false, "poweroff"},
                          {12, false, "reboot"},   {13, false, "logoff"},  {6, true, "reboot"},
                          {8, true, "logoff"},     {0, false, nullptr}};
    const QString common = u"Software\\KAVRENT\\Common"_s;
    for (const Case& c : cases) {
        // No job is queued, so the run only has to carry out the exit action.
        core.WriteInteger(InfoSection, u"SpoolerExitAction"_s, c.action);
        // The flag is written through a separate SettingsDb connection to the same store, under
        // the Common key.
        if (c.rebootForced)
            SettingsDb(core.StorePath())
                .setValue(common, SettingsValue::fromText(u"ASRebootForced"_s, u"1"_s));
        const auto r = run();
        ASSERT_TRUE(r.finished) << c.action;
        // lastIndexOf finds the final release line, so the comparison below requires every release
        // to come before the operation.
        const qsizetype release = r.err.lastIndexOf("POWER: release inhibitors\n");
        const qsizetype op = c.operation ? r.err.indexOf("POWER: " + QByteArray(c.operation) + "\n") : -1;
        if (c.operation) {
            EXPECT_GE(op, 0) << c.action << " " << c.rebootForced << "\n" << r.err.constData();
            EXPECT_LT(release, op) << c.action << ": inhibitors released first";
        } else {
            // For action 0 the check covers only poweroff and reboot lines.
            EXPECT_FALSE(r.err.contains("POWER: poweroff") || r.err.contains("POWER: reboot")) << c.action;
        }
        // After each run both the action and the forced flag are gone, which also gives the next
        // case a clean start.
        EXPECT_EQ(core.ReadInteger(InfoSection, u"SpoolerExitAction"_s, -1), 0) << c.action;
        EXPECT_FALSE(SettingsDb(core.StorePath()).value(common, u"ASRebootForced"_s).has_value()) << c.action;
    }
    // The protocol collects all cases; at least one of the reboot cases must have logged the
    // restart line.
    EXPECT_TRUE(protocolText().contains(u"4Computer wird neu gestartet\r\n"_s));
    recorder.drain();
}

TEST_F(SpoolerCvexecTest, VersionStoreThatCannotBeOpened)
{
    // A plain file is written where the Archives folder under Log would be, so cvexec cannot open
    // its version store there.
    sandbox.writeFile(u"home/.local/share/KAVRENT/Corvane Backup/Log/Archives"_s, "x");
    writeJob(u"A"_s, {1});
    queue(u"A"_s);
    const auto r = run();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("MESSAGE: Beim Lesen der Protokolldaten ist ein Fehler aufgetreten (6).\n"));
    // The run stops before taking A. The entry stays queued and nothing is copied, yet the exit
    // code is 0, the presence flag is cleared and the last code is 25.
    EXPECT_EQ(queuedJobs(), QStringList{u"A"_s});
    EXPECT_TRUE(backupOf(u"A"_s, u"eins.txt"_s).isEmpty());
    EXPECT_TRUE(protocolText().contains(u"2Ausführung anstehender Aufträge abgebrochen\r\n"_s));
    EXPECT_FALSE(SpoolerPresent(core));
    EXPECT_EQ(recorder.drain().last(), 25);
}

// The executor opens further connections to the settings store while its
// own is open (heartbeat, the Common key of the exit action). Opening one
// must not cost the first its locks: another program closing the store
// would then delete the -wal file under it, and its writes would be lost.
TEST_F(SpoolerCvexecTest, ASecondConnectionDoesNotStrandTheFirstOnesWrites)
{
    const QString cvreg = cvtest::programPath(u"cvreg"_s);
    const QString info = u"Software\\KAVRENT\\Corvane Backup v5\\Info"_s;
    for (int round = 1; round <= 3; ++round) {
        // core's own open connection writes this round's Probe value.
        ASSERT_TRUE(core.WriteInteger(InfoSection, u"Probe"_s, round));
        // A second connection to the same file is opened and closed within this statement while
        // core's connection stays open.
        SettingsDb(core.StorePath()).value(info, u"Probe"_s);
        // Another process opens and closes the store.
        const auto r = cvtest::runProgram(cvreg, {u"get"_s, info, u"Probe"_s});
        // cvreg, running as another process, must read this round's value. Three rounds check that
        // later writes through the first connection still reach other readers.
        EXPECT_EQ(r.out.trimmed(), QByteArray::number(round)) << "round " << round;
    }
}

// "/EXECJOB" starts the spooler detached with the caller's output. A caller
// that reads that output and goes away (a closed terminal, a finished
// script) must not take the spooler with it.
TEST_F(SpoolerCvexecTest, ExecJobSpoolerOutlivesItsCallersOutput)
{
    writeJob(u"Eins"_s, {1});
    {
        QProcess caller;
        // The caller returns once /EXECJOB has handed the job to a detached spooler.
        caller.start(exe, {u"/EXECJOB"_s, u"Eins"_s});
        ASSERT_TRUE(caller.waitForFinished(60000));
        ASSERT_EQ(caller.exitCode(), 0);
        // After this, the caller's stdout and stderr pipes have no reader, so any later output of
        // the detached spooler goes nowhere.
        caller.close(); // the read ends of both pipes go away
    }
    QElapsedTimer waited;
    waited.start();
    // Polls every 100 ms for up to 60 s until the queue is empty and the presence flag is clear.
    // The assertions below tell a finished run from a timeout.
    while (waited.elapsed() < 60000 && (!ReadSpoolerEntries(core).isEmpty() || SpoolerPresent(core)))
        QThread::msleep(100);
    EXPECT_TRUE(ReadSpoolerEntries(core).isEmpty());
    EXPECT_FALSE(SpoolerPresent(core));
    // The copy shows that the spooler kept working after its caller's output went away.
    EXPECT_FALSE(backupOf(u"Eins"_s, u"eins.txt"_s).isEmpty()) << protocolText().toStdString();
}
