/*
 * Drives the job monitor through the traytest World: a fake wall and boot clock, a fake login
 * manager and a recording executor starter around real job files and the real spooler queue. Each
 * test writes job targets, starts a monitor, then moves time by running, sleeping or setting the
 * clock. It then reads what was queued, which executor switches were started, which catch-up
 * records were written and whether the shutdown delay is held. Spooler entries print as "job mask
 * trigger", where the mask has one digit per target number, so target 3 shows as 00100.
 */
#include "jobmodel/launch.h"
#include "platform/noticelistener.h"
#include "testsupport/programrecorder.h"
#include "tray/ontime.h"
#include "traytestworld.h"

#include <gtest/gtest.h>

using namespace traytest;
using cv::tray::TJobMonitor;

// Lets googletest print a QString in quotes when an expectation fails, instead of as raw bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// Prints a QStringList as one bracketed, comma-joined line in failure messages.
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

// Every test plans in the zone whose daylight-saving days the user lives with.
const bool kBerlin = [] {
    // Runs during static initialisation, before any test, so every local QDateTime built by at()
    // follows Berlin's rules; 2026-03-29 and 2026-10-25 are that zone's switch days used below.
    // tzset makes the C library take the new TZ at once.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    return true;
}();

// Builds the stamp form that catch-up records hold, for the expected strings below.
QString stamp(const QDateTime& t)
{
    return cv::EncodeHexTimeStamp8(t);
}

// Lets time run to `end`; per alarm that queued something: the moment and
// the queued entries.
QStringList runCollecting(World& w, const QDateTime& end)
{
    // One entry per alarm that queued anything, e.g. "2026-03-02 09:30 Fotos 10000 6".
    QStringList fired;
    // Steps to each armed moment in turn so every alarm's queue is read on its own; an invalid
    // armed moment means the monitor waits for nothing and the loop ends.
    while (w.clock.armed().isValid() && w.clock.armed() <= end) {
        w.clock.runTo(w.clock.armed());
        // Emptying the queue after each alarm keeps a still-waiting entry from blocking a later
        // moment of the same target (see AQueuedTargetIsNotQueuedAgain).
        const QStringList queue = w.takeQueue();
        if (!queue.isEmpty())
            fired << w.clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + u' ' + queue.join(u';');
        // Executor starts are dropped; tests using this helper compare queued entries only.
        w.starter.take();
    }
    // Runs on to end even when nothing more is armed, so the clock always finishes at end.
    w.clock.runTo(end);
    return fired;
}

// 2026-03-02 is a Monday.
TEST(JobMonitor, FiresOnTimeMomentsOfEachPreset)
{
    const struct
    {
        const char* what;
        // Preset and time of day for target 1; preset 0 plans no on-time run, as the manual-only
        // case shows.
        Schedule schedule;
        const char* start;
        const char* end;
        const char* fired; // moments joined by " | "
    } cases[] = {
        {"daily once",
         {1, "09:30"},
         "2026-03-02 08:00",
         "2026-03-03 09:00",
         "2026-03-02 09:30 Fotos 10000 6"},
        {"daily, started after the time",
         {1, "09:30"},
         "2026-03-02 10:00",
         "2026-03-03 12:00",
         "2026-03-03 09:30 Fotos 10000 6"},
        {"Fridays", {2, "18:00"}, "2026-03-02 00:00", "2026-03-09 23:00", "2026-03-06 18:00 Fotos 10000 6"},
        {"month end, not a leap year",
         {3, "20:15"},
         "2026-02-20 00:00",
         "2026-03-05 00:00",
         "2026-02-28 20:15 Fotos 10000 6"},
        {"Wednesdays",
         {6, "07:05"},
         "2026-03-02 00:00",
         "2026-03-16 00:00",
         "2026-03-04 07:05 Fotos 10000 6 | 2026-03-11 07:05 Fotos 10000 6"},
        {"Sundays", {10, "12:00"}, "2026-03-02 00:00", "2026-03-09 00:00", "2026-03-08 12:00 Fotos 10000 6"},
        {"manual only", {0, "12:00"}, "2026-03-02 00:00", "2026-03-09 00:00", ""},
    };
    // Each case builds a fresh World, so no schedule state or spooler entry carries over between
    // cases.
    for (const auto& c : cases) {
        World w(at(QString::fromLatin1(c.start)));
        w.writeJob(QStringLiteral("Fotos"), {{1, c.schedule}});
        w.startMonitor();
        // Worked cases: started at 10:00, after that day's 09:30, the first run is the next
        // morning; preset 3 from 20 February lands on 28 February because 2026 has no 29th.
        EXPECT_EQ(runCollecting(w, at(QString::fromLatin1(c.end))).join(QStringLiteral(" | ")),
                  QString::fromUtf8(c.fired))
            << c.what;
    }
}

// Target 3 repeats hourly from 09:30; started at 10:15 the day's 09:30 is past, so runs come at
// 10:30 through 23:30, fourteen in all, and nothing after 23:30 until the planned 09:30 of the
// next day.
TEST(JobMonitor, HourlyRepeatRunsEveryHourUpToHour23OfTheTargetOnly)
{
    World w(at(QStringLiteral("2026-03-02 10:15")));
    w.writeJob(QStringLiteral("Mails"), {{3, {1, "09:30", true}}});
    w.startMonitor();
    QStringList expected;
    for (int h = 10; h <= 23; ++h)
        expected << QStringLiteral("2026-03-02 %1:30 Mails 00100 6").arg(h, 2, 10, QLatin1Char('0'));
    expected << QStringLiteral("2026-03-03 09:30 Mails 00100 6");
    EXPECT_EQ(runCollecting(w, at(QStringLiteral("2026-03-03 10:00"))), expected);
}

// In the hourly spring case 01:30 runs, the missing 02:30 comes as 03:00, then 03:30 follows; in
// the hourly fall case 01:30, 02:30 and 03:30 each run once although 02:30 occurs twice in local
// time.
TEST(JobMonitor, DaylightSavingDaysFireEachPlannedTimeOnce)
{
    const struct
    {
        const char* what;
        Schedule schedule;
        const char* start;
        const char* end;
        const char* fired; // moments joined by " | "
    } cases[] = {
        // 02:30 does not exist on 29 March: the run comes when the clock jumps.
        {"spring forward",
         {1, "02:30"},
         "2026-03-28 12:00",
         "2026-03-30 00:00",
         "2026-03-29 03:00 Fotos 10000 6"},
        {"spring forward, hourly",
         {1, "01:30", true},
         "2026-03-29 00:00",
         "2026-03-29 04:00",
         "2026-03-29 01:30 Fotos 10000 6 | 2026-03-29 03:00 Fotos 10000 6 | 2026-03-29 03:30 Fotos 10000 6"},
        // 02:30 comes twice on 25 October: one run.
        {"fall back", {1, "02:30"}, "2026-10-24 12:00", "2026-10-26 00:00", "2026-10-25 02:30 Fotos 10000 6"},
        {"fall back, hourly",
         {1, "01:30", true},
         "2026-10-25 00:00",
         "2026-10-25 04:00",
         "2026-10-25 01:30 Fotos 10000 6 | 2026-10-25 02:30 Fotos 10000 6 | 2026-10-25 03:30 Fotos 10000 6"},
    };
    for (const auto& c : cases) {
        World w(at(QString::fromLatin1(c.start)));
        w.writeJob(QStringLiteral("Fotos"), {{1, c.schedule}});
        w.startMonitor();
        EXPECT_EQ(runCollecting(w, at(QString::fromLatin1(c.end))).join(QStringLiteral(" | ")),
                  QString::fromUtf8(c.fired))
            << c.what;
    }
}

// Startup targets run once per boot on a new day: boot A queues at its first start, a restart
// within A and boot B the same day queue nothing, B on the next day queues nothing because no
// start followed a boot, and boot C on Thursday queues both targets.
TEST(JobMonitor, StartupRunsOncePerBootAndDay)
{
    // Each step: a monitor start on that boot and day, and what it queued.
    const struct
    {
        const char* boot;
        const char* when;
        const char* queued; // entries joined by " | "
    } steps[] = {
        {"A", "2026-03-02 08:00", "Start 01000 6"}, // first start after boot
        {"A", "2026-03-02 09:00", ""},              // monitor restarted in the same session
        {"B", "2026-03-02 13:00", ""},              // second boot, same day
        {"B", "2026-03-03 08:00", ""},              // same boot on the next day: no start happened
        {"C", "2026-03-05 09:00", "Start 01000 6 | Donnerstag 00010 6"}, // a boot on a new day, a Thursday
    };
    World w(at(QStringLiteral("2026-03-02 07:00")));
    Schedule daily;
    daily.startup = true;
    // Target 2 has startup only with the default preset 1; target 4 uses preset 7 and, as step C
    // shows, comes on a Thursday.
    w.writeJob(QStringLiteral("Start"), {{2, daily}});
    Schedule thursday;
    thursday.preset = 7;
    thursday.startup = true;
    w.writeJob(QStringLiteral("Donnerstag"), {{4, thursday}});
    for (const auto& step : steps) {
        // Dropping the monitor before each step plays a session ending; the next start reads boot
        // id and day afresh.
        w.monitor.reset();
        // sleepTo moves time without any alarm, so only what startMonitor itself queues is seen.
        w.clock.sleepTo(at(QString::fromLatin1(step.when)));
        w.clock.setBootId(QString::fromLatin1(step.boot));
        w.startMonitor();
        QStringList queue = w.takeQueue();
        // Both sides are sorted because the order of entries from two jobs is not part of the
        // rule.
        queue.sort();
        QStringList expected =
            QString::fromLatin1(step.queued).split(QStringLiteral(" | "), Qt::SkipEmptyParts);
        expected.sort();
        EXPECT_EQ(queue, expected) << step.boot << ' ' << step.when;
        // Any startup queuing starts the spooler once with exit action 0; a step that queues
        // nothing starts nothing.
        EXPECT_EQ(w.starter.take(), expected.isEmpty() ? QStringList{} : QStringList{QStringLiteral("/11 0")})
            << step.boot << ' ' << step.when;
    }
}

// After 10:00 fired and the wall clock went back to 09:05, the monitor plans the next day's 10:00,
// not today's, both on the clock change and after a reload, and writes no catch-up record for the
// gap.
TEST(JobMonitor, ClockSetBackDoesNotFireTwice)
{
    World w(at(QStringLiteral("2026-03-02 09:00")));
    w.writeJob(QStringLiteral("Fotos"), {{1, {1, "10:00"}}});
    w.startMonitor();
    w.clock.runTo(at(QStringLiteral("2026-03-02 10:00")));
    EXPECT_EQ(w.takeQueue(), QStringList{QStringLiteral("Fotos 10000 6")});
    w.clock.runTo(at(QStringLiteral("2026-03-02 10:05")));
    // setWall emits wallClockChanged but leaves the boot clock running, as a manual time change
    // would.
    w.clock.setWall(at(QStringLiteral("2026-03-02 09:05")));
    // A re-read after the clock change must not bring 10:00 back either.
    w.monitor->reload();
    EXPECT_EQ(w.clock.armed(), at(QStringLiteral("2026-03-03 10:00")));
    w.clock.runTo(at(QStringLiteral("2026-03-02 12:00")));
    EXPECT_TRUE(w.takeQueue().isEmpty());
    EXPECT_TRUE(w.catchUpRecords().isEmpty());
}

TEST(JobMonitor, ClockCorrectedFromFarAheadPlansFromTheNewTime)
{
    // The clock ran a year ahead, a run fired, then the time was corrected.
    World w(at(QStringLiteral("2027-03-02 09:00")));
    w.writeJob(QStringLiteral("Fotos"), {{1, {1, "10:00"}}});
    w.startMonitor();
    w.clock.runTo(at(QStringLiteral("2027-03-02 10:00")));
    EXPECT_EQ(w.takeQueue(), QStringList{QStringLiteral("Fotos 10000 6")});
    // Setting the clock back a year makes the monitor plan from 2026-03-02 09:30, so that day's
    // 10:00 is armed even though a 10:00 run already fired in the year ahead.
    w.clock.setWall(at(QStringLiteral("2026-03-02 09:30")));
    EXPECT_EQ(w.clock.armed(), at(QStringLiteral("2026-03-02 10:00")));
    w.monitor->reload();
    EXPECT_EQ(w.clock.armed(), at(QStringLiteral("2026-03-02 10:00")));
    w.clock.runTo(at(QStringLiteral("2026-03-02 10:00")));
    EXPECT_EQ(w.takeQueue(), QStringList{QStringLiteral("Fotos 10000 6")});
}

// Jumping the wall clock over 10:00 queues nothing; the passed moment becomes one CatchUp record
// under "Fotos/1" with the 10:00 stamp, and the executor is started with /16.
TEST(JobMonitor, ClockSetForwardOverAMomentRecordsItAsMissed)
{
    World w(at(QStringLiteral("2026-03-02 09:00")));
    w.writeJob(QStringLiteral("Fotos"), {{1, {1, "10:00"}}});
    w.startMonitor();
    w.clock.setWall(at(QStringLiteral("2026-03-02 15:00")));
    EXPECT_TRUE(w.takeQueue().isEmpty());
    // The middle field is zeros because no Executed stamp was written here; in the suspend test it
    // carries the one written.
    EXPECT_EQ(w.catchUpRecords(), QStringList{QStringLiteral("Fotos/1=%1>00000000>00000000")
                                                  .arg(stamp(at(QStringLiteral("2026-03-02 10:00"))))});
    EXPECT_EQ(w.starter.take(), QStringList{QStringLiteral("/16")});
}

TEST(JobMonitor, SuspendOverTwoMomentsGivesOneRecordAndOneCatchUpStart)
{
    World w(at(QStringLiteral("2026-03-02 09:50")));
    const QString path = w.writeJob(QStringLiteral("Mails"), {{2, {1, "10:00", true}}, {4, {1, "18:00"}}});
    {
        cv::TIniFile job(path);
        // The Executed stamp written before start reappears as the record's middle field.
        job.WriteString(cv::TargetSection(2), cv::jobkey::Executed,
                        cv::EncodeHexTimeStamp(at(QStringLiteral("2026-03-01 23:00"))));
        job.UpdateFile();
    }
    w.startMonitor();
    // Sleeping 09:50 to 12:15 passes target 2's hourly 10:00, 11:00 and 12:00 but not target 4's
    // 18:00; the record keeps only the first missed moment, 10:00.
    w.login.sleep();
    w.clock.sleepTo(at(QStringLiteral("2026-03-02 12:15")));
    // Both wake-up paths come; together they give one record and one start.
    w.login.resume();
    // fireIfDue plays the real alarm firing at once for the passed moment after the resume signal
    // already came; neither the record nor the start may double.
    w.clock.fireIfDue();
    EXPECT_EQ(w.catchUpRecords(), QStringList{QStringLiteral("Mails/2=%1>%2>00000000")
                                                  .arg(stamp(at(QStringLiteral("2026-03-02 10:00"))),
                                                       stamp(at(QStringLiteral("2026-03-01 23:00"))))});
    EXPECT_EQ(w.starter.take(), QStringList{QStringLiteral("/16")});
    EXPECT_TRUE(w.takeQueue().isEmpty());
    // Afterwards the hour goes on as planned.
    EXPECT_EQ(w.clock.armed(), at(QStringLiteral("2026-03-02 13:00")));
    EXPECT_EQ(w.nextExecDate(path, 2), cv::EncodeHexTimeStamp(at(QStringLiteral("2026-03-02 13:00"))));
}

TEST(JobMonitor, MomentsMissedWhileNotRunningAreRecordedAtStart)
{
    const struct
    {
        const char* what;
        const char* editWhileOff; // new time of day, or nullptr
        bool recorded;
    } cases[] = {
        {"schedule unchanged", nullptr, true},
        {"schedule changed while off: its old moment was never planned", "11:00", false},
    };
    // Unchanged, the first day's 10:00 is recorded at the next day's 07:00 start and /16 is
    // started; rewritten to 11:00 while off, neither happens.
    for (const auto& c : cases) {
        World w(at(QStringLiteral("2026-03-02 08:00")));
        const QString path = w.writeJob(QStringLiteral("Fotos"), {{1, {1, "10:00"}}});
        w.startMonitor();
        // The first session writes its planned 10:00 into the job file before it ends.
        EXPECT_EQ(w.nextExecDate(path, 1), cv::EncodeHexTimeStamp(at(QStringLiteral("2026-03-02 10:00"))));
        w.monitor.reset(); // the session ends
        if (c.editWhileOff)
            w.writeJob(QStringLiteral("Fotos"), {{1, {1, c.editWhileOff}}});
        // sleepTo crosses 10:00 with no monitor and no alarm.
        w.clock.sleepTo(at(QStringLiteral("2026-03-03 07:00")));
        w.startMonitor();
        const QStringList expected =
            c.recorded ? QStringList{QStringLiteral("Fotos/1=%1>00000000>00000000")
                                         .arg(stamp(at(QStringLiteral("2026-03-02 10:00"))))}
                       : QStringList{};
        EXPECT_EQ(w.catchUpRecords(), expected) << c.what;
        EXPECT_EQ(w.starter.take(), c.recorded ? QStringList{QStringLiteral("/16")} : QStringList{})
            << c.what;
    }
}

TEST(JobMonitor, NewTargetGetsNoCatchUpForTheTimeBeforeIt)
{
    World w(at(QStringLiteral("2026-03-02 08:00")));
    // A job someone wrote with a stale NextExecDate while no monitor knew it.
    const QString path = w.writeJob(QStringLiteral("Neu"), {{1, {1, "10:00"}}});
    {
        cv::TIniFile job(path);
        job.WriteString(cv::TargetSection(1), cv::jobkey::NextExecDate,
                        cv::EncodeHexTimeStamp(at(QStringLiteral("2026-02-01 10:00"))));
        job.UpdateFile();
    }
    // A month-old NextExecDate the monitor never planned yields no record and no start; the
    // monitor writes its own next moment over it.
    w.startMonitor();
    EXPECT_TRUE(w.catchUpRecords().isEmpty());
    EXPECT_TRUE(w.starter.take().isEmpty());
    EXPECT_EQ(w.nextExecDate(path, 1), cv::EncodeHexTimeStamp(at(QStringLiteral("2026-03-02 10:00"))));
}

TEST(JobMonitor, EditedJobFileMovesTheNextMoment)
{
    World w(at(QStringLiteral("2026-03-02 08:00")));
    w.writeJob(QStringLiteral("Fotos"), {{1, {1, "10:00"}}});
    w.startMonitor();
    ASSERT_EQ(w.clock.armed(), at(QStringLiteral("2026-03-02 10:00")));
    w.writeJob(QStringLiteral("Fotos"), {{1, {1, "09:15"}}});
    // The job file change reaches the monitor through the event loop, so events run until the
    // alarm moves to the earlier 09:15.
    waitUntil([&] { return w.clock.armed() == at(QStringLiteral("2026-03-02 09:15")); });
    EXPECT_EQ(w.clock.armed(), at(QStringLiteral("2026-03-02 09:15")));
    w.clock.runTo(at(QStringLiteral("2026-03-02 11:00")));
    // One entry only: 09:15 fires, the former 10:00 does not.
    EXPECT_EQ(w.takeQueue(), QStringList{QStringLiteral("Fotos 10000 6")});
}

TEST(JobMonitor, DisabledTargetOrMediaSetNeverFires)
{
    const struct
    {
        const char* what;
        bool targetEnabled;
        bool setEnabled;
        bool setUp;
    } cases[] = {
        {"target disabled", false, true, true},
        {"media set switched off", true, false, true},
        {"media set not set up", true, true, false},
    };
    for (const auto& c : cases) {
        World w(at(QStringLiteral("2026-03-02 08:00")));
        // Target 3 goes with media set section 3 here, so switching that set off or leaving it
        // unset silences the target.
        w.core.WriteBool(cv::MediaSetSection(3), QStringLiteral("MediaEnabled"), c.setEnabled);
        w.core.WriteBool(cv::MediaSetSection(3), QStringLiteral("SetupDone"), c.setUp);
        // Repeat, startup and shutdown are all on, so every kind of run is checked.
        Schedule s{1, "10:00", true, true, true, c.targetEnabled};
        w.writeJob(QStringLiteral("Fotos"), {{3, s}});
        // A new boot id would make a startup run due if anything were enabled.
        w.clock.setBootId(QStringLiteral("fresh"));
        w.startMonitor();
        EXPECT_FALSE(w.clock.armed().isValid()) << c.what;
        EXPECT_FALSE(w.login.held) << c.what;
        w.clock.runTo(at(QStringLiteral("2026-03-04 08:00")));
        // A shutdown signal must queue nothing either.
        w.login.shutdown(true);
        EXPECT_TRUE(w.takeQueue().isEmpty()) << c.what;
        EXPECT_TRUE(w.starter.take().isEmpty()) << c.what;
    }
}

TEST(JobMonitor, BroadcastCodesRereadSettingsAndJobs)
{
    // Code 12 after the media set was switched off: nothing is waited for.
    // Code 11 after Autorun was switched off: the same.
    const struct
    {
        int code;
        const char* section;
        const char* key;
    } cases[] = {{12, "MediaSet\\1", "MediaEnabled"}, {11, "Options", "Autorun"}};
    // Sends the broadcast codes the monitor listens for; each is delivered through the event loop,
    // hence waitUntil.
    cv::TQueuedDBusNotifier notifier;
    for (const auto& c : cases) {
        World w(at(QStringLiteral("2026-03-02 08:00")));
        w.writeJob(QStringLiteral("Fotos"), {{1, {1, "10:00"}}});
        w.startMonitor();
        ASSERT_TRUE(w.clock.armed().isValid());
        w.core.WriteBool(QString::fromLatin1(c.section), QString::fromLatin1(c.key), false);
        notifier.Notify(c.code, 0);
        waitUntil([&] { return !w.clock.armed().isValid(); });
        EXPECT_FALSE(w.clock.armed().isValid()) << c.code;
        // The notice is counted as a wake-up of its own kind.
        EXPECT_GE(w.monitor->wakeUps(cv::tray::TWakeReason::Notice), 1) << c.code;
    }
}

TEST(JobMonitor, ShutdownRunQueuesWithItsExitActionAndReleasesTheDelay)
{
    const struct
    {
        const char* what;
        bool spoolerEnds; // else logind's delay runs out
    } cases[] = {{"spooler finished", true}, {"delay limit reached", false}};
    cv::TQueuedDBusNotifier notifier;
    for (const auto& c : cases) {
        World w(at(QStringLiteral("2026-03-02 17:00")));
        Schedule s;
        s.shutdown = true;
        w.writeJob(QStringLiteral("Abends"), {{5, s}});
        // At 300 ms the delay limit runs out with no run-ended notice; 60000 leaves the release to
        // that notice.
        w.login.delayLimitMs = c.spoolerEnds ? 60000 : 300;
        w.startMonitor();
        EXPECT_TRUE(w.login.held) << c.what;
        w.login.shutdown(true);
        // The shutdown target queues with mask 00001 and starts the spooler with exit action 11;
        // the delay stays held until the run ends or the limit passes.
        EXPECT_EQ(w.takeQueue(), QStringList{QStringLiteral("Abends 00001 6")}) << c.what;
        EXPECT_EQ(w.starter.take(), QStringList{QStringLiteral("/11 11")}) << c.what;
        EXPECT_TRUE(w.login.held) << c.what;
        if (c.spoolerEnds)
            notifier.Notify(cv::ncRunEnded, 0);
        waitUntil([&] { return !w.login.held; });
        EXPECT_FALSE(w.login.held) << c.what;
    }
}

TEST(JobMonitor, ManualShutdownRunTakesTheShutdownTargetsAlong)
{
    World w(at(QStringLiteral("2026-03-02 17:00")));
    Schedule s;
    s.shutdown = true;
    w.writeJob(QStringLiteral("Abends"), {{5, s}});
    w.startMonitor();
    ASSERT_TRUE(w.login.held);
    cv::TQueuedDBusNotifier notifier;
    // Code 31 starts a manual shutdown run: the shutdown entry is queued and the delay released,
    // with no executor start from the monitor.
    notifier.Notify(31, 0);
    waitUntil([&] { return !w.login.held; });
    EXPECT_FALSE(w.login.held);
    // Queued for the manual run's spooler, which the management program starts.
    EXPECT_EQ(w.takeQueue(), QStringList{QStringLiteral("Abends 00001 6")});
    EXPECT_TRUE(w.starter.take().isEmpty());
    // The manual run consumed the entry; a re-read must not take the delay again.
    w.monitor->reload();
    EXPECT_FALSE(w.login.held);
    w.login.shutdown(true);
    EXPECT_TRUE(w.takeQueue().isEmpty());
    EXPECT_TRUE(w.starter.take().isEmpty());
}

TEST(JobMonitor, ShutdownDelayFollowsTheDaysPlan)
{
    // Shutdown planned on Fridays only: the inhibitor is held on Friday alone.
    World w(at(QStringLiteral("2026-03-05 20:00"))); // Thursday
    Schedule s;
    s.preset = 2;
    s.shutdown = true;
    w.writeJob(QStringLiteral("Woche"), {{1, s}});
    w.startMonitor();
    EXPECT_FALSE(w.login.held);
    // Just after Friday's midnight the delay is taken; just after Saturday's midnight it is given
    // back.
    w.clock.runTo(at(QStringLiteral("2026-03-06 00:01")));
    EXPECT_TRUE(w.login.held);
    w.clock.runTo(at(QStringLiteral("2026-03-07 00:01")));
    EXPECT_FALSE(w.login.held);
}

TEST(JobMonitor, AQueuedTargetIsNotQueuedAgain)
{
    World w(at(QStringLiteral("2026-03-02 09:00")));
    w.writeJob(QStringLiteral("Fotos"), {{1, {1, "09:30", true}}});
    w.startMonitor();
    // takeQueue is not called between the alarms, so the 09:30 entry is still in the spooler at
    // 10:30.
    w.clock.runTo(at(QStringLiteral("2026-03-02 09:30")));
    w.clock.runTo(at(QStringLiteral("2026-03-02 10:30")));
    // The 09:30 entry still waits (a long spooler run): 10:30 adds none.
    EXPECT_EQ(w.takeQueue(), QStringList{QStringLiteral("Fotos 10000 6")});
}

TEST(JobMonitor, AdvisorRunsEveryInterval)
{
    World w(at(QStringLiteral("2026-03-02 09:00")));
    // With interval 15 from 09:00 the advisor runs at 09:15, 09:30 and 09:45 before 09:50, one /12
    // each, and 10:00 is armed next.
    w.core.WriteInteger(QStringLiteral("Options"), QStringLiteral("AdvisorInterval"), 15);
    w.startMonitor();
    w.clock.runTo(at(QStringLiteral("2026-03-02 09:50")));
    EXPECT_EQ(w.starter.take(),
              (QStringList{QStringLiteral("/12"), QStringLiteral("/12"), QStringLiteral("/12")}));
    EXPECT_EQ(w.clock.armed(), at(QStringLiteral("2026-03-02 10:00")));
}

TEST(JobMonitor, RunAllNowQueuesEveryJobWithAnEnabledTarget)
{
    World w(at(QStringLiteral("2026-03-02 09:00")));
    w.writeJob(QStringLiteral("A"), {{1, {0, ""}}});
    w.writeJob(QStringLiteral("B"), {{2, {0, "", false, false, false, false}}});
    w.startMonitor();
    // A's target 1 is enabled though unscheduled, B's only target is disabled, so one job is
    // queued, with mask 11111 and trigger 4.
    EXPECT_EQ(w.monitor->runAllNow(), 1);
    EXPECT_EQ(w.takeQueue(), QStringList{QStringLiteral("A 11111 4")});
    EXPECT_EQ(w.starter.take(), QStringList{QStringLiteral("/11 0")});
}

TEST(JobMonitor, FiringStartsTheRealExecutorOfTheProgramFolder)
{
    World w(at(QStringLiteral("2026-03-02 09:00")));
    cvtest::ProgramRecorder recorder(w.sandbox.makeDir(QStringLiteral("prog")));
    recorder.add(QStringLiteral("cvexec"));
    // Program lookup goes to the recorder's folder; the override is cleared before the asserts so
    // a failing check does not leave it set for later tests.
    cv::SetProgramFolderOverride(recorder.folder());
    cv::tray::TLaunchingExecutorStarter launching(w.core);
    w.writeJob(QStringLiteral("Fotos"), {{1, {1, "09:30"}}});
    // Built by hand with the launching starter in place of the recording one.
    TJobMonitor monitor(w.core, w.clock, w.login, launching);
    monitor.start();
    w.clock.runTo(at(QStringLiteral("2026-03-02 09:30")));
    const auto args = recorder.recorded(QStringLiteral("cvexec"));
    cv::SetProgramFolderOverride(QString());
    ASSERT_TRUE(args.has_value());
    // The real starter passes /11 with no exit action appended.
    EXPECT_EQ(*args, QStringList{QStringLiteral("/11")});
}

} // namespace

namespace {

TEST(JobMonitor, UnboundHotKeysAreNotedOnceInTheProtocol)
{
    World w(at(QStringLiteral("2026-03-02 09:00")));
    // The count looks for the protocol note naming Strg+Alt+B.
    w.core.WriteString(QStringLiteral("Options"), QStringLiteral("HotKey2"), QStringLiteral("-"));
    const auto lines = [&] {
        return w.sandbox.protocolText().count(QStringLiteral("Tastenkürzel Strg+Alt+B werden"));
    };
    w.startMonitor();
    EXPECT_EQ(lines(), 1);
    w.monitor.reset();
    w.startMonitor();
    // A new monitor with the same key settings adds no second note.
    EXPECT_EQ(lines(), 1);
    // Other keys are worth a new line.
    w.core.WriteString(QStringLiteral("Options"), QStringLiteral("HotKey2"), QStringLiteral("y"));
    w.monitor.reset();
    w.startMonitor();
    // With HotKey2 at "y" the note lists Strg+Alt+Y besides Strg+Alt+B and is written afresh.
    EXPECT_EQ(w.sandbox.protocolText().count(QStringLiteral("Strg+Alt+B, Strg+Alt+Y")), 1);
}

} // namespace
