// The executor engine in-process: stale flags, start settings, presence and
// heartbeat, the end paths, and the records a target run leaves.
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/run/startsettings.h"
#include "jobmodel/inifile.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/power.h"
#include "records/versionrecord.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "support/quickdatabase.h"
#include "testsupport/engine.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::RecordingNotifier;

// A fresh sandbox with an opened store for each Fixture. The notifier records every code it gets,
// power lines go to powerLog, and progress and messages are discarded.
struct Fixture
{
    Fixture()
    {
        ConfigureFoundation(core);
        core.Open();
    }
    // Runs the executor with a spooler body; returns the exit code.
    int run(const QStringList& args, std::function<void(TExecutor&)> spooler = {}, int heartbeatMs = 45000)
    {
        TExecutorServices services;
        services.notifier = &notifier;
        services.power = &power;
        services.progress = &progress;
        services.messages = &messages;
        services.heartbeatIntervalMs = heartbeatMs;
        TModeRoutines routines;
        // Without a body the spooler routine stays unset.
        if (spooler)
            routines.spooler = std::make_unique<cvtest::SpoolerBody>(std::move(spooler));
        TExecutor exec(std::move(services), std::move(routines));
        return exec.Run(args);
    }
    QString protocolText() { return sandbox.protocolText(); }

    cvtest::Sandbox sandbox;
    TFoundation core;
    RecordingNotifier notifier;
    QByteArray powerLog;
    platform::DryRunPowerControl power{[this](const QByteArray& b) { powerLog += b; }};
    THeadlessProgress progress{[](const QByteArray&) {}, false};
    TAnsweredMessageDisplay messages{{}, [](const QByteArray&) {}};
};

} // namespace

TEST(StaleFlags, Rule)
{
    struct Case
    {
        const char* name;
        bool spooler;
        bool advisor;
        int heartbeatAgeSecs; // -1: empty
        bool cleared;
    };
    // Flags are cleared when one is set and its heartbeat is missing or at least 120 s old; 119 s
    // keeps them. With no flag set, the result is false even with an empty heartbeat.
    const Case cases[] = {
        {"spooler, heartbeat 3 min old", true, false, 180, true},
        {"spooler, heartbeat exactly 2 min old", true, false, 120, true},
        {"spooler, heartbeat 119 s old", true, false, 119, false},
        {"advisor that never wrote a heartbeat", false, true, -1, true},
        {"spooler with empty heartbeat", true, false, -1, true},
        {"no flags, empty heartbeat", false, false, -1, false},
        {"advisor, fresh heartbeat", false, true, 30, false},
    };
    // A fixed now, so each heartbeat age is exact to the second.
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    for (const Case& c : cases) {
        cvtest::Sandbox box;
        TFoundation core;
        ConfigureFoundation(core);
        ASSERT_TRUE(core.Open());
        SetSpoolerPresent(core, c.spooler);
        SetAdvisorPresent(core, c.advisor);
        // Age -1 writes no heartbeat at all.
        if (c.heartbeatAgeSecs >= 0)
            WriteLastActivity(core, now.addSecs(-c.heartbeatAgeSecs));
        EXPECT_EQ(ClearStalePresence(core, now), c.cleared) << c.name;
        // Clearing resets both flags, including one that was never set.
        if (c.cleared) {
            EXPECT_FALSE(SpoolerPresent(core)) << c.name;
            EXPECT_FALSE(AdvisorPresent(core)) << c.name;
        } else {
            EXPECT_EQ(SpoolerPresent(core), c.spooler) << c.name;
            EXPECT_EQ(AdvisorPresent(core), c.advisor) << c.name;
        }
    }
}

TEST(StartSettings, Treatments)
{
    // Zero and negative values give 15000. Other values count minutes: 2 gives 120000.
    EXPECT_EQ(UserPromptTimeOutMs(0), 15000);
    EXPECT_EQ(UserPromptTimeOutMs(-3), 15000);
    EXPECT_EQ(UserPromptTimeOutMs(2), 120000);
    // 1000000 minutes exceed int in milliseconds and are clamped to the maximum.
    EXPECT_EQ(UserPromptTimeOutMs(1000000), std::numeric_limits<int>::max()); // no overflow

    // Stored -5, -2 and -101 become 50, while 0, -1, -102 and 75 pass unchanged.
    const std::pair<int, int> maxErrors[] = {{-5, 50}, {0, 0}, {-1, -1}, {-2, 50}, {-101, 50}, {-102, -102}, {75, 75}};
    for (const auto& [stored, used] : maxErrors)
        EXPECT_EQ(MaxErrorFilesFromStored(stored), used) << stored;

    const std::pair<QString, QString> names[] = {
        {u"a<b>|c"_s, u"abc\\"_s}, {u"???"_s, QString()}, {QString(), QString()},
        {u"anna"_s, u"anna\\"_s},  {u"x/y*\"z"_s, u"xyz\\"_s}};
    for (const auto& [name, folder] : names)
        EXPECT_EQ(UserFolderFromName(name), folder) << name.toStdString();

    // Dashes are removed and the first eight characters are uppercased. "12-34" leaves only four
    // characters and gives an empty id.
    const std::pair<QString, QString> ids[] = {{u"1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s, u"1B4E28BA"_s},
                                               {u"ABCD-1234"_s, u"ABCD1234"_s},
                                               {u"12-34"_s, QString()}};
    for (const auto& [uuid, id] : ids)
        EXPECT_EQ(SystemIdFromText(uuid), id) << uuid.toStdString();
    EXPECT_EQ(SystemId().size(), 8);
}

TEST(StartSettings, ReadFromStore)
{
    Fixture f;
    // Raw values go through the same treatments when read: 0 becomes 15000 and -5 becomes 50.
    f.core.WriteInteger(u"Options"_s, u"UserPromptTimeOut"_s, 0);
    f.core.WriteInteger(u"Options"_s, u"MaxErrorFiles"_s, -5);
    f.core.WriteBool(u"Options"_s, u"MirrorCleanup"_s, true);
    f.core.WriteBool(u"Options"_s, u"EmailReport"_s, true);
    f.core.WriteInteger(u"EmailReport"_s, u"Level"_s, 1);
    // The doubled trailing backslash comes back as a single one in dataPath.
    f.core.WriteString(u"Options"_s, u"DataPath"_s, u"T:\\data\\\\"_s);
    const TExecOptions o = ReadExecOptions(f.core);
    EXPECT_EQ(o.userPromptTimeOut, 15000);
    EXPECT_EQ(o.maxErrorFiles, 50);
    EXPECT_EQ(o.mirrorCleanupDelay, 14);
    EXPECT_EQ(o.emailReportLevel, 1);
    EXPECT_EQ(o.dataPath, u"T:\\data\\"_s);
    // Never written here, so it reads false.
    EXPECT_FALSE(o.eraseRWConfirmed);
}

TEST(Executor, PresenceKeepsTheHeartbeatWhileTheMainThreadBlocks)
{
    Fixture f;
    int beatsSeen = 0;
    // A 50 ms heartbeat interval. The heartbeat is cleared before SetPresence, so a valid value
    // afterwards shows SetPresence writes it itself.
    const int rc = f.run({u"/11"_s}, [&](TExecutor& e) {
        ClearLastActivity(f.core);
        e.SetPresence(TPresence::Spooler, true);
        EXPECT_TRUE(SpoolerPresent(f.core));
        EXPECT_TRUE(LastActivity(f.core).isValid()) << "heartbeat written before the flag";
        // A blocking library call: no events run, the heartbeat goes on.
        ClearLastActivity(f.core);
        // The main thread sleeps with no events processed. A heartbeat written meanwhile must come
        // from outside the main thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        beatsSeen = LastActivity(f.core).isValid() ? 1 : 0;
        e.SetPresence(TPresence::Spooler, false);
        // Clearing the last flag stops the heartbeat.
        EXPECT_FALSE(e.HeartbeatRunning());
    }, 50);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(beatsSeen, 1);
    EXPECT_FALSE(SpoolerPresent(f.core));
    EXPECT_FALSE(LastActivity(f.core).isValid()) << "an ended run empties the heartbeat";
    // The notifier got exactly these two codes, in this order.
    EXPECT_EQ(f.notifier.codes, (QList<int>{21, 25}));
}

TEST(Executor, ARoutineThatForgetsItsFlagDoesNotBlockLaterSpoolers)
{
    Fixture f;
    // The body sets the flag and returns without clearing it; the end of the run clears it.
    EXPECT_EQ(f.run({u"/11"_s}, [](TExecutor& e) { e.SetPresence(TPresence::Spooler, true); }), 0);
    EXPECT_FALSE(SpoolerPresent(f.core));
}

TEST(Executor, SpoolerRunsOnlyWithoutLiveFlags)
{
    struct Case
    {
        bool spooler;
        bool advisor;
        bool runs;
    };
    // Either live flag blocks the spooler body, and only the no-flags case runs.
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        Fixture f;
        SetSpoolerPresent(f.core, c.spooler);
        SetAdvisorPresent(f.core, c.advisor);
        // A fresh heartbeat makes any set flag count as live, so nothing is cleared as stale.
        WriteLastActivity(f.core, platform::Clock::current().now());
        bool ran = false;
        EXPECT_EQ(f.run({u"/11"_s}, [&](TExecutor&) { ran = true; }), 0);
        EXPECT_EQ(ran, c.runs);
        // Flags of the live process stay, and so does its heartbeat.
        EXPECT_EQ(SpoolerPresent(f.core), c.spooler);
        EXPECT_EQ(AdvisorPresent(f.core), c.advisor);
        // When the body ran, the end of the run emptied the heartbeat, as in the presence test.
        // Otherwise the other process's heartbeat stays.
        EXPECT_EQ(LastActivity(f.core).isValid(), c.spooler || c.advisor);
    }
}

TEST(Executor, AbnormalSpoolerEnd)
{
    Fixture f;
    // An exception from the body gives exit code 1. Flags and heartbeat are still cleared, the
    // inhibitors released, and the last folder and file go into the LPP and LPF lines.
    const int rc = f.run({u"/11"_s}, [](TExecutor& e) {
        e.SetPresence(TPresence::Spooler, true);
        e.State().lastCreatedFolder = u"T:\\Backups\\Fotos\\"_s;
        e.State().lastProcessedFile = u"C:\\home\\anna\\a.jpg"_s;
        throw std::runtime_error("boom");
    });
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(SpoolerPresent(f.core));
    EXPECT_FALSE(LastActivity(f.core).isValid());
    EXPECT_EQ(f.notifier.codes, (QList<int>{21, 25}));
    const QString text = f.protocolText();
    EXPECT_TRUE(text.contains(u"2Unbekannter Spooler-Fehler\r\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"5LPP: T:\\Backups\\Fotos\\\r\n"_s));
    EXPECT_TRUE(text.contains(u"5LPF: C:\\home\\anna\\a.jpg\r\n"_s));
    EXPECT_TRUE(f.powerLog.contains("POWER: release inhibitors"));
}

TEST(Executor, SessionEndRefusedOnlyWhileBusy)
{
    Fixture f;
    bool answer = true;
    f.run({u"/11"_s}, [&](TExecutor& e) {
        // Busy, so the simulated end is refused. The query below is refused too, which gives two
        // lines with "abgelehnt".
        f.power.simulateSessionEnd(); // busy: refused, with the line
        answer = e.QueryEndSession();
        // EndBusy releases the inhibitors and lets the next query succeed.
        e.EndBusy();
        EXPECT_TRUE(e.QueryEndSession());
        EXPECT_TRUE(f.powerLog.contains("POWER: release inhibitors")) << "released before any exit action";
    });
    EXPECT_FALSE(answer);
    EXPECT_EQ(f.protocolText().count(u"abgelehnt"_s), 2);
    EXPECT_TRUE(f.protocolText().contains(u"4Die EndSession-Anforderung des Systems wurde abgelehnt.\r\n"_s));
}

TEST(Executor, SignalStopsCleanlyAndKeepsTheQueue)
{
    Fixture f;
    AddSpoolerEntry(f.core, u"Fotos"_s, stUser, u"11111"_s, platform::Clock::current().now());
    bool sawAbort = false;
    const int rc = f.run({u"/11"_s}, [&](TExecutor& e) {
        // abortRequested is read right after raise. The test expects it already set, with exit
        // code 0 and the queued entry kept.
        std::raise(SIGTERM);
        sawAbort = e.State().abortRequested.load();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(sawAbort);
    EXPECT_EQ(ReadSpoolerEntries(f.core).size(), 1);
    EXPECT_TRUE(f.protocolText().contains(u"4Ausführung durch SIGTERM beendet\r\n"_s));
}

TEST(Executor, TargetRecords)
{
    Fixture f;
    // Media set 2 supplies MediaName and MediaType for the archive index entry.
    f.core.WriteBool(u"MediaSet\\2"_s, u"SetupDone"_s, true);
    f.core.WriteString(u"MediaSet\\2"_s, u"Caption"_s, u"USB-Stick"_s);
    f.core.WriteInteger(u"MediaSet\\2"_s, u"MediaType"_s, 3);
    f.run({u"/11"_s}, [&](TExecutor& e) {
        TRunState& s = e.State();
        TQuickDatabase store(TQDBCollation::ExactCase);
        store.SetDatabaseDir(e.ArchivesFolderNative());
        store.SetDatabaseName(u"Storage"_s);
        ASSERT_TRUE(store.Open());
        s.versionStore = &store;

        // The record for version 2 with size 20. After the second save, the stored value is
        // exactly '#' + id + rec2, so the first record was replaced, not kept beside it.
        const QString rec2 = EncodeVersionRecord(2, 20);
        // The line break in the second name appears in the protocol as <0A>.
        s.savedFiles = {{u"C:\\a.txt"_s, 1, 10}, {u"C:\\b\nc.txt"_s, 1, 5}};
        s.savedBytes = 15;
        s.errorCount = 1;
        const QString folder = u"U:\\Backups\\Job\\"_s;
        const QString id = e.GetArchiveId(folder);
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(e.WriteArchiveIndexEntry(id, u"Job"_s, 125000, 3, 1, 4, 2, 1, 2, QDateTime::currentDateTime()));
        e.RecordFileVersions(id, true);
        // Saved again into the same archive: the entry is updated in place.
        s.savedFiles = {{u"C:\\a.txt"_s, 2, 20}};
        e.RecordFileVersions(id, true);
        EXPECT_EQ(store.Get(u"C:\\a.txt"_s), u'#' + id + rec2);
        // Without keepVersions only the Duplication lines are written.
        s.savedFiles = {{u"C:\\z.txt"_s, 2, 20}};
        // With keepVersions false, nothing goes into the store, but the protocol line for z.txt is
        // still written.
        e.RecordFileVersions(id, false);
        EXPECT_TRUE(store.Get(u"C:\\z.txt"_s).isEmpty());

        s.savedFiles = {{u"C:\\a.txt"_s, 2, 20}, {u"C:\\b.txt"_s, 2, 20}};
        // Two of four files, with 125000 ms written as "2 Minute(n), 5 Sekunde(n)", plus the line
        // for one failed file. The folder's trailing backslash is dropped in the archive line.
        e.WriteSummaryLines(4, 125000, folder);
        s.savedFiles.clear();
        s.errorCount = 0;
        // Nothing saved and no errors: the "Kein überwachtes Element" line.
        e.WriteSummaryLines(4, 10, folder);
        // Reset before the local store goes out of scope at the end of the lambda.
        s.versionStore = nullptr;

        const TIniFile ini(e.ArchiveIndexPath());
        EXPECT_EQ(ini.ReadString(id, u"MediaName"), u"USB-Stick"_s);
        EXPECT_EQ(ini.ReadString(id, u"MediaType"), u"3"_s);
        EXPECT_EQ(ini.ReadString(id, u"ProcessedCount"), u"2"_s);
        // The 15 saved bytes read back as "F".
        EXPECT_EQ(ini.ReadString(id, u"ProcessedSize"), u"F"_s);
    });
    const QString text = f.protocolText();
    EXPECT_EQ(text.count(u"3C:\\a.txt\r\n"_s), 2);
    EXPECT_TRUE(text.contains(u"3C:\\b<0A>c.txt\r\n"_s)) << "a line break in a name never tears the line";
    EXPECT_TRUE(text.contains(u"3C:\\z.txt\r\n"_s));
    EXPECT_TRUE(text.contains(u"42 von 4 überwachten Dateien wurden verarbeitet, Gesamtdauer: 2 Minute(n), 5 Sekunde(n)\r\n"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"41 Datei(en) konnte(n) nicht verarbeitet werden\r\n"_s));
    EXPECT_TRUE(text.contains(u"4Archiv \"U:\\Backups\\Job\" wurde aktualisiert\r\n"_s));
    EXPECT_TRUE(text.contains(u"4Kein überwachtes Element musste archiviert werden\r\n"_s));
}

TEST(Executor, FormatDuration)
{
    // Below 1000 ms the value is given in milliseconds. Hours appear only from 3600000 on, and 25
    // hours stay hours rather than rolling over.
    const std::pair<qint64, QString> cases[] = {
        {125000, u"2 Minute(n), 5 Sekunde(n)"_s},
        {3607000, u"1 Stunde(n), 0 Minute(n), 7 Sekunde(n)"_s},
        {350, u"350 Millisekunden"_s},
        {0, u"0 Millisekunden"_s},
        {1000, u"1 Sekunde(n)"_s},
        {25 * 3600000LL, u"25 Stunde(n), 0 Minute(n), 0 Sekunde(n)"_s},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(TExecutor::FormatDuration(ms), text) << ms;
}

TEST(Progress, PlainLinesForLogs)
{
    QByteArray out;
    THeadlessProgress p([&](const QByteArray& b) { out += b; }, false);
    p.ShowProgress();
    p.SetJobText(u"Fotos"_s, u"wird ausgeführt"_s);
    p.SetTotalProgress(5);
    p.SetTotalProgress(9);
    p.SetTotalProgress(23);
    p.SetFileProgress(u"C:\\a.txt"_s, 1, 2);
    p.HideProgress();
    // SetTotalProgress 5 and 9 give a single "0 %" and 23 gives "20 %". The file progress and
    // HideProgress add no lines.
    EXPECT_EQ(QString::fromUtf8(out), u"PROGRESS: Anstehende Aufträge werden ausgeführt\n"
                                      u"PROGRESS: Auftrag 'Fotos' wird ausgeführt\n"
                                      u"PROGRESS: 0 %\nPROGRESS: 20 %\n"_s);
}
