/*
 * Checks the scheduling rules of job files: which days a preset plans, the next moment a target
 * runs, the text shown for it, a day's plan across several targets, and a three-day calendar
 * across several jobs. Each test writes target sections into a sandboxed job file with
 * writeTarget. Where the result depends on the present, it installs a fake clock with ClockAt
 * before calling the schedule functions. The case tables hold the expected moments and plans that
 * pin down each rule.
 */
#include "jobmodel/jobfile.h"
#include "jobmodel/schedule.h"

#include "platform/clock.h"
#include "testsupport/sandbox.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace cv;

namespace {

// One target's schedule settings. Brace-initialised cases fill the fields in declaration order, so
// {1, false, true, t} sets preset, start-up, on-time and time, and leaves repeat and shutdown off
// and the target enabled.
struct Sched
{
    int preset = 1;
    bool startup = false;
    bool onTime = false;
    // Written as the time value unless null. A default QString() leaves the key out of the file,
    // which the case named missing time is noon relies on.
    QString time = u"0C0000"_s;
    bool repeat = false;
    bool shutdown = false;
    bool enabled = true;
};

// Writes every field of s into the section of the given target, so a later write to the same
// target replaces all of them. The only exception is a time left out by a null value.
void writeTarget(TIniFile& job, int target, const Sched& s)
{
    const QString sec = TargetSection(target);
    job.WriteBool(sec, jobkey::Enabled, s.enabled);
    job.WriteInteger(sec, jobkey::SchedulePreset, s.preset);
    job.WriteBool(sec, jobkey::ScheduleStartup, s.startup);
    job.WriteBool(sec, jobkey::ScheduleOnTime, s.onTime);
    job.WriteBool(sec, jobkey::ScheduleTimeRepeat, s.repeat);
    job.WriteBool(sec, jobkey::ScheduleShutdown, s.shutdown);
    if (!s.time.isNull())
        job.WriteString(sec, jobkey::ScheduleTimeValue, s.time);
}

// Installs a fake clock for the lifetime of the object.
struct ClockAt
{
    platform::FakeClock clock;
    // The fake clock is a member, so it is constructed before it is installed. The destructor
    // uninstalls it so that later code sees the real clock again.
    explicit ClockAt(const QDateTime& now) : clock(now) { platform::Clock::setCurrent(&clock); }
    ~ClockAt() { platform::Clock::setCurrent(nullptr); }
};

// Builds a local time with zero seconds. The milliseconds argument lets cases state the 999 ms
// carried by the expected moments of start-up and shutdown runs, which sets those apart from a
// timed run at midnight.
QDateTime at(int y, int mo, int d, int h, int mi, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, 0, ms));
}

} // namespace

TEST(Schedule, PresetDays)
{
    cvtest::Sandbox box;
    struct Case
    {
        int preset;
        QDate day;
        bool planned;
    };
    // Preset 0 plans nothing and 1 plans every day. In the table, 2 plans 1 March 2024, a Friday,
    // but not the Saturday; 10 plans the Sunday, 4 the Monday, and 3 only the last day of a month,
    // including 29 February in a leap year. Presets 11 and -1 plan no day.
    const Case cases[] = {
        {0, QDate(2024, 3, 1), false},  {1, QDate(2024, 3, 2), true},   {2, QDate(2024, 3, 1), true},
        {2, QDate(2024, 3, 2), false},  {10, QDate(2024, 3, 3), true},  {10, QDate(2024, 3, 4), false},
        {4, QDate(2024, 3, 4), true},   {8, QDate(2024, 3, 1), true},   {3, QDate(2023, 2, 28), true},
        {3, QDate(2024, 2, 28), false}, {3, QDate(2024, 2, 29), true},  {3, QDate(2024, 12, 31), true},
        {11, QDate(2024, 3, 1), false}, {-1, QDate(2024, 3, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetPlansDay(c.preset, c.day), c.planned) << c.preset << " " << qPrintable(c.day.toString());
}

TEST(Schedule, NextExecution)
{
    cvtest::Sandbox box;
    const QDateTime none;
    struct Case
    {
        const char* what;
        Sched sched;
        QDateTime now;
        QDateTime expected;
    };
    // Only target 2 is evaluated. A time equal to now counts as passed. An hourly repeat continues
    // at the configured minute until the day ends, then restarts at the configured time the next
    // day. Start-up moves to the next planned day while shutdown counts for today. A manual
    // preset, no moment or a disabled target gives an invalid moment.
    const Case cases[] = {
        {"later today", {1, false, true, u"091E00"_s}, at(2024, 3, 4, 8, 0), at(2024, 3, 4, 9, 30)},
        {"passed today", {1, false, true, u"091E00"_s}, at(2024, 3, 4, 10, 0), at(2024, 3, 5, 9, 30)},
        {"hourly 10:15", {1, false, true, u"091E00"_s, true}, at(2024, 3, 4, 10, 15), at(2024, 3, 4, 10, 30)},
        {"hourly at the minute", {1, false, true, u"091E00"_s, true}, at(2024, 3, 4, 9, 30), at(2024, 3, 4, 10, 30)},
        {"hourly 23:40", {1, false, true, u"091E00"_s, true}, at(2024, 3, 4, 23, 40), at(2024, 3, 5, 9, 30)},
        {"startup only", {1, true}, at(2024, 3, 4, 10, 0), at(2024, 3, 5, 0, 0, 999)},
        {"shutdown only", {1, false, false, u"0C0000"_s, false, true}, at(2024, 3, 4, 10, 0), at(2024, 3, 4, 0, 0, 999)},
        {"seconds ignored", {1, false, true, u"121E3B"_s}, at(2024, 3, 4, 8, 0), at(2024, 3, 4, 18, 30)},
        {"missing time is noon", {1, false, true, QString()}, at(2024, 3, 4, 8, 0), at(2024, 3, 4, 12, 0)},
        {"bad time is midnight", {1, false, true, u"00C000"_s}, at(2024, 3, 4, 8, 0), at(2024, 3, 5, 0, 0)},
        {"leap month end", {3, false, true, u"091E00"_s}, at(2024, 1, 31, 10, 0), at(2024, 2, 29, 9, 30)},
        {"month end", {3, false, true, u"091E00"_s}, at(2023, 1, 31, 10, 0), at(2023, 2, 28, 9, 30)},
        {"month end today", {3, false, true, u"091E00"_s}, at(2024, 2, 29, 8, 0), at(2024, 2, 29, 9, 30)},
        {"weekend next week", {2, false, true, u"140000"_s}, at(2024, 3, 1, 21, 0), at(2024, 3, 8, 20, 0)},
        {"sunday", {10, true}, at(2024, 3, 4, 8, 0), at(2024, 3, 10, 0, 0, 999)},
        {"manual", {0, true, true, u"091E00"_s, true, true}, at(2024, 3, 4, 8, 0), none},
        {"no moment", {1}, at(2024, 3, 4, 8, 0), none},
        {"target off", {1, true, true, u"091E00"_s, false, true, false}, at(2024, 3, 4, 8, 0), none},
    };
    for (const Case& c : cases) {
        // A separate file per case keeps one case's keys from carrying into the next.
        const QString path = box.path(QString::fromLatin1(c.what) + u".cvj"_s);
        TIniFile job(path);
        writeTarget(job, 2, c.sched);
        // Another target's schedule must not leak into target 2's.
        writeTarget(job, 1, Sched{1, true, true, u"000000"_s, true, true});
        ASSERT_TRUE(job.UpdateFile());

        // Installed for each case and removed at the end of each loop pass, so every case sees its
        // own now.
        ClockAt clock(c.now);
        const TNextExecution next = NextExecution(job, 2);
        EXPECT_EQ(next.moment, c.expected) << c.what;
        // The plan counts as planned exactly when a moment was found, so both results are checked
        // against the same expectation.
        EXPECT_EQ(next.plan.planned, c.expected.isValid()) << c.what;
    }
}

TEST(Schedule, DisplayText)
{
    cvtest::Sandbox box;
    // A fixed German locale makes the format predictable. A timed moment shows date and time, a
    // start-up only moment shows the date alone, and a target with preset 0 gives an empty text.
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString path = box.path(u"job.cvj"_s);
    TIniFile job(path);
    writeTarget(job, 1, {1, false, true, u"091E00"_s});
    writeTarget(job, 2, {1, true});
    writeTarget(job, 3, {0, false, true});
    ClockAt clock(at(2024, 3, 4, 10, 0));
    EXPECT_EQ(NextExecutionText(NextExecution(job, 1), german), u"Nächste Ausführung: 05.03.24 09:30"_s);
    EXPECT_EQ(NextExecutionText(NextExecution(job, 2), german), u"Nächste Ausführung: 05.03.24"_s);
    EXPECT_EQ(NextExecutionText(NextExecution(job, 3), german), QString());
}

TEST(Schedule, EvaluateCountsWhatLiesAtOrAfterTheMoment)
{
    cvtest::Sandbox box;
    TIniFile job(box.path(u"job.cvj"_s));
    writeTarget(job, 1, {1, false, true, u"091E00"_s});
    writeTarget(job, 2, {1, true, true, u"0F0000"_s, true});
    writeTarget(job, 4, {1, false, false, u"0C0000"_s, false, true});

    // The five flags select targets 1 to 5, and results in targets are indexed from zero, so
    // targets[1] is target 2 and targets[3] is target 4. At midnight all three written targets lie
    // ahead. That gives target 1's 9:30 as earliest and the hour range 9 to 23 once target 2's
    // hourly repeat from 15:00 is included.
    const TDayPlan morning = EvaluateSchedule(job, {true, true, true, true, true}, at(2024, 3, 4, 0, 0));
    EXPECT_TRUE(morning.planned);
    EXPECT_TRUE(morning.all.startup);
    EXPECT_TRUE(morning.all.shutdown);
    EXPECT_TRUE(morning.all.onTime);
    EXPECT_EQ(morning.all.earliest, QTime(9, 30));
    EXPECT_EQ(morning.all.firstHour, 9);
    EXPECT_EQ(morning.all.lastHour, 23);
    EXPECT_EQ(morning.targets[1].earliest, QTime(15, 0));
    EXPECT_EQ(morning.targets[1].firstHour, 15);
    EXPECT_TRUE(morning.targets[3].shutdown);
    // Target 3 was never written, so it has no on-time run.
    EXPECT_FALSE(morning.targets[2].onTime);

    // Target 1 alone at 10:00: its only time has passed.
    const TDayPlan late = EvaluateSchedule(job, {true, false, false, false, false}, at(2024, 3, 4, 10, 0));
    EXPECT_FALSE(late.planned);
    EXPECT_FALSE(late.all.onTime);
    // The hour range still covers the passed run, while on-time and earliest count only what lies
    // at or after the moment.
    EXPECT_EQ(late.all.firstHour, 9);
    EXPECT_FALSE(late.all.hasEarliest());

    // Target 2 at 16:20 next runs at 17:00.
    const TDayPlan afternoon = EvaluateSchedule(job, {false, true, false, false, false}, at(2024, 3, 4, 16, 20));
    // Between hourly runs the earliest time is the next repetition, not the configured 15:00.
    EXPECT_EQ(afternoon.all.earliest, QTime(17, 0));
}

TEST(Schedule, CalendarOfThreeDays)
{
    cvtest::Sandbox box;
    const QString a = box.path(u"A.cvj"_s);
    const QString b = box.path(u"B.cvj"_s);
    {
        TIniFile job(a);
        writeTarget(job, 1, {1, false, true, u"091E00"_s});
        writeTarget(job, 2, {2, true}); // Fridays at start-up
        TIniFile other(b);
        writeTarget(other, 3, {1, false, true, u"100F00"_s, true, true}); // 16:15
        writeTarget(other, 1, {1, false, true, u"110000"_s});             // 17:00
    }
    // The flags enable targets 1, 2, 4 and 5 and leave 3 off. The calendar holds the day before,
    // the given day and the day after. Each entry names the job by its file name and lists the
    // targets that run.
    const QList<TCalendarDay> days = BuildCalendar({a, b}, {true, true, false, true, true}, QDate(2024, 3, 1));
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].date, QDate(2024, 2, 29));
    EXPECT_EQ(days[2].date, QDate(2024, 3, 2));
    const QList<TCalendarEntry> a1{{u"A"_s, {1}}};
    for (const TCalendarDay& d : days) {
        EXPECT_EQ(d.hours[9], a1);
        EXPECT_EQ(d.hours[17], (QList<TCalendarEntry>{{u"B"_s, {1}}}));
        EXPECT_TRUE(d.hours[22].isEmpty()); // set 3 is not enabled
        EXPECT_TRUE(d.shutdown.isEmpty());
    }
    // Target 2 of A plans start-up only on Friday, 1 March, which is the middle day.
    EXPECT_TRUE(days[0].startup.isEmpty());
    EXPECT_EQ(days[1].startup, (QList<TCalendarEntry>{{u"A"_s, {2}}}));

    // With target 3 enabled, B's target 3 joins its target 1 at 17:00 in one entry listing both.
    // It also adds hourly runs up to 23:00 and a shutdown.
    const QList<TCalendarDay> all = BuildCalendar({a, b}, {true, true, true, true, true}, QDate(2024, 3, 1));
    EXPECT_EQ(all[1].hours[17], (QList<TCalendarEntry>{{u"B"_s, {1, 3}}}));
    EXPECT_EQ(all[1].hours[23], (QList<TCalendarEntry>{{u"B"_s, {3}}}));
    EXPECT_TRUE(all[1].hours[12].isEmpty()); // B's range is 16 ... 23, A's only 9
    EXPECT_EQ(all[1].shutdown, (QList<TCalendarEntry>{{u"B"_s, {3}}}));

    // Jobs read once give the same days as the files.
    const QList<TJobSchedule> loaded{ReadJobSchedule(TIniFile(a)), ReadJobSchedule(TIniFile(b))};
    EXPECT_EQ(loaded[1].jobName, u"B"_s);
    const QList<TCalendarDay> again =
        BuildCalendar(loaded, {true, true, true, true, true}, QDate(2024, 3, 1));
    ASSERT_EQ(again.size(), all.size());
    for (qsizetype d = 0; d < all.size(); ++d) {
        EXPECT_EQ(again[d].date, all[d].date);
        EXPECT_EQ(again[d].startup, all[d].startup);
        EXPECT_EQ(again[d].shutdown, all[d].shutdown);
        EXPECT_EQ(again[d].hours, all[d].hours);
    }
}
