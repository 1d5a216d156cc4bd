/*
 * Turns the schedule keys of job files into day plans, the next execution of one target and a
 * three-day calendar. ReadJobSchedule reads the five target sections once, and EvaluateSchedule
 * merges the selected targets of one day into per-target records plus a combined one.
 * NextExecution and BuildCalendar evaluate each day from midnight. Day-only results carry 999
 * milliseconds so that NextExecutionText can leave the time out.
 */
#include "jobmodel/schedule.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace cv {

namespace {

const QTime kNone(23, 59, 59, 999);

// Widens the record's on-time range to take in h ... last; a fresh record holds 24 and 0, so the
// first call sets both. Example: 9 ... 9 and then 14 ... 23 leave 9 ... 23.
void setOnTime(TDayPlanRecord& r, int h, int last)
{
    r.firstHour = quint16(std::min<int>(r.firstHour, h));
    r.lastHour = quint16(std::max<int>(r.lastHour, last));
}

} // namespace

bool PresetPlansDay(int preset, const QDate& day)
{
    switch (preset) {
    case 1:
        return true;
    case 2:
        return day.dayOfWeek() == Qt::Friday;
    case 3:
        return day.day() == day.daysInMonth();
    default:
        // QDate::dayOfWeek counts Monday as 1 and Sunday as 7, so preset 4 asks for Monday and 10
        // for Sunday.
        if (preset >= 4 && preset <= 10)
            return day.dayOfWeek() == preset - 3;
        return false;
    }
}

TJobSchedule ReadJobSchedule(const TIniFile& job)
{
    TJobSchedule schedule;
    schedule.jobName = JobNameFromPath(job.fileName());
    for (int i = 1; i <= 5; ++i) {
        const QString s = TargetSection(i);
        TTargetSchedule& t = schedule.targets[std::size_t(i - 1)];
        t.enabled = job.ReadBool(s, jobkey::Enabled, false);
        t.preset = job.ReadInteger(s, jobkey::SchedulePreset, 0);
        t.startup = job.ReadBool(s, jobkey::ScheduleStartup, false);
        t.shutdown = job.ReadBool(s, jobkey::ScheduleShutdown, false);
        t.onTime = job.ReadBool(s, jobkey::ScheduleOnTime, false);
        t.repeat = job.ReadBool(s, jobkey::ScheduleTimeRepeat, false);
        t.time = DecodeHexTimeOfDay(job.ReadString(s, jobkey::ScheduleTimeValue, DefaultScheduleTime));
    }
    return schedule;
}

TDayPlan EvaluateSchedule(const TJobSchedule& job, const TTargetSelection& selection, const QDateTime& moment)
{
    TDayPlan plan;
    const QDate day = moment.date();
    const int hourOfX = moment.time().hour();
    const QTime timeOfX = moment.time();

    for (std::size_t i = 0; i < 5; ++i) {
        const TTargetSchedule& t = job.targets[i];
        // The moment's time plays no part in this test or in the start-up and shutdown flags.
        if (!selection[i] || !t.enabled || !PresetPlansDay(t.preset, day))
            continue;
        TDayPlanRecord& rec = plan.targets[i];
        if (t.startup)
            plan.all.startup = rec.startup = true;
        if (t.shutdown)
            plan.all.shutdown = rec.shutdown = true;
        if (!t.onTime)
            continue;

        const int h = t.time.hour();
        const int m = t.time.minute(); // seconds are ignored
        // With repeat the target runs at the same minute of every hour from h through 23. The hour
        // range is widened before the moment's time is looked at, so firstHour and lastHour cover
        // the whole day.
        const int last = t.repeat ? 23 : h;
        setOnTime(plan.all, h, last);
        setOnTime(rec, h, last);
        // Example: moment 14:30, time 09:15 with repeat: hours 9 ... 13 are skipped, 14:15 sets
        // onTime but lies before 14:30, and 15:15 becomes the earliest.
        for (int hour = h; hour <= last; ++hour) {
            if (hour < hourOfX)
                continue;
            const QTime at(hour, m, 0, 0);
            plan.all.onTime = rec.onTime = true;
            if (at >= timeOfX) {
                if (at < plan.all.earliest)
                    plan.all.earliest = at;
                if (at < rec.earliest)
                    rec.earliest = at;
            }
        }
        // Computed times have milliseconds 0, so an earliest still at 999 means nothing lies at or
        // after the moment; the test is on the combined record, so once an earlier target set an
        // earliest time, this target keeps its onTime flag.
        if (!plan.all.hasEarliest())
            plan.all.onTime = rec.onTime = false;
    }
    plan.planned = plan.all.startup || plan.all.shutdown || plan.all.onTime;
    return plan;
}

TDayPlan EvaluateSchedule(const TIniFile& job, const TTargetSelection& selection, const QDateTime& moment)
{
    return EvaluateSchedule(ReadJobSchedule(job), selection, moment);
}

TNextExecution NextExecution(const TIniFile& job, int target)
{
    TNextExecution result;
    if (target < 1 || target > 5)
        return result;
    TTargetSelection selection{};
    selection[std::size_t(target - 1)] = true;

    const TJobSchedule schedule = ReadJobSchedule(job);
    const QDateTime now = platform::Clock::current().now();
    const QDate today = now.date();
    // Each day is evaluated from midnight, so earliest is the day's first on-time execution; for
    // today, hours already past are handled below.
    for (QDate date = today; date < today.addDays(32); date = date.addDays(1)) {
        const QDateTime day(date, QTime(0, 0));
        result.plan = EvaluateSchedule(schedule, selection, day);
        const TDayPlan& plan = result.plan;

        // A start-up execution today is not reported; one on a later day gives that date with 999
        // milliseconds.
        if (plan.all.startup && date > today) {
            result.moment = QDateTime(date, QTime(0, 0, 0, 999));
            return result;
        }
        if (plan.all.onTime) {
            const QDateTime t(date, plan.all.earliest);
            // Today's first time may have passed; with a range of more than one hour a later
            // repetition may still come.
            if (t > now || plan.all.lastHour > plan.all.firstHour) {
                QDateTime next = t;
                if (date != today) {
                    result.moment = next;
                    return result;
                }
                // Example: now 14:30, 09:15 repeated: 09:15 ... 14:15 are not after now, so the
                // loop stops at 15:15, which is returned. Stepping ends at hour 23, so a passed
                // 23:15 fails the test below.
                while (now >= next && next.time().hour() + 1 < 24)
                    next = QDateTime(date, QTime(next.time().hour() + 1, next.time().minute()));
                if (now.time() <= next.time()) {
                    result.moment = next;
                    return result;
                }
                // Today holds no further time: on to the shutdown test.
            }
        }
        // Reached when the day has no usable on-time execution; a shutdown day, today included, is
        // reported without a time.
        if (plan.all.shutdown) {
            result.moment = QDateTime(date, QTime(0, 0, 0, 999));
            return result;
        }
    }
    // Nothing in 32 days: moment stays invalid and plan holds the last day evaluated.
    return result;
}

QString NextExecutionText(const TNextExecution& next, const QLocale& locale)
{
    if (!next.plan.planned || !next.moment.isValid())
        return QString();
    QString text = u"Nächste Ausführung: "_s + locale.toString(next.moment.date(), QLocale::ShortFormat);
    // Milliseconds 0 mark a time of day; 999 marks a start-up or shutdown day, shown by its date
    // alone.
    if (next.moment.time().msec() == 0)
        text += u' ' + locale.toString(next.moment.time(), QLocale::ShortFormat);
    return text;
}

QList<TCalendarDay> BuildCalendar(const QList<TJobSchedule>& jobs, const TTargetSelection& enabledSets,
                                  const QDate& middleDay)
{
    QList<TCalendarDay> days;
    for (int offset = -1; offset <= 1; ++offset) {
        TCalendarDay cd;
        cd.date = middleDay.addDays(offset);
        days.append(cd);
    }
    for (const TJobSchedule& job : jobs) {
        const QString& name = job.jobName;
        for (TCalendarDay& cd : days) {
            // enabledSets acts as the target selection, so targets on disabled media sets drop
            // out.
            const TDayPlan plan = EvaluateSchedule(job, enabledSets, QDateTime(cd.date, QTime(0, 0)));
            TCalendarEntry startup{name, {}}, shutdown{name, {}};
            for (int i = 0; i < 5; ++i) {
                if (plan.targets[std::size_t(i)].startup)
                    startup.targets.append(i + 1);
                if (plan.targets[std::size_t(i)].shutdown)
                    shutdown.targets.append(i + 1);
            }
            if (plan.all.startup)
                cd.startup.append(startup);
            if (plan.all.shutdown)
                cd.shutdown.append(shutdown);
            if (!plan.all.onTime)
                continue;
            // Neighbouring hours mostly have the same targets: they share one list.
            TCalendarEntry e{name, {}};
            // Hours with the same covering targets append the same entry, whose list is rebuilt
            // only when the mask changes. Example: target 1 from 9 with repeat, target 3 at 12
            // without: 9 ... 11 get [1], 12 gets [1, 3], 13 ... 23 get [1] again.
            int previousMask = 0;
            for (int h = plan.all.firstHour; h <= plan.all.lastHour && h < 24; ++h) {
                int mask = 0;
                for (int i = 0; i < 5; ++i) {
                    const TDayPlanRecord& r = plan.targets[std::size_t(i)];
                    if (r.onTime && r.firstHour <= h && h <= r.lastHour)
                        mask |= 1 << i;
                }
                if (mask == 0)
                    continue;
                if (mask != previousMask) {
                    e.targets.clear();
                    for (int i = 0; i < 5; ++i)
                        if (mask & (1 << i))
                            e.targets.append(i + 1);
                    previousMask = mask;
                }
                cd.hours[std::size_t(h)].append(e);
            }
        }
    }
    return days;
}

QList<TCalendarDay> BuildCalendar(const QStringList& jobPaths, const TTargetSelection& enabledSets,
                                  const QDate& middleDay)
{
    QList<TJobSchedule> jobs;
    jobs.reserve(jobPaths.size());
    for (const QString& path : jobPaths)
        jobs.append(ReadJobSchedule(TIniFile(path)));
    return BuildCalendar(jobs, enabledSets, middleDay);
}

} // namespace cv
