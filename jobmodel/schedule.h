#pragma once

#include "jobmodel/inifile.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

#include <array>

namespace cv {

// What one day holds for the selected targets of a job.
struct TDayPlanRecord
{
    bool startup = false;
    bool shutdown = false;
    bool onTime = false;
    QTime earliest = QTime(23, 59, 59, 999); // 23:59:59.999 = none
    quint16 firstHour = 24;                   // 24 = none
    quint16 lastHour = 0;                     // 0 = none

    bool hasEarliest() const { return earliest.msec() != 999; }
};

struct TDayPlan
{
    TDayPlanRecord all;
    bool planned = false; // startup, shutdown or on-time of `all`
    std::array<TDayPlanRecord, 5> targets{};
};

using TTargetSelection = std::array<bool, 5>;

// The schedule keys of one target as a job file holds them.
struct TTargetSchedule
{
    bool enabled = false;
    int preset = 0;
    bool startup = false;
    bool shutdown = false;
    bool onTime = false;
    bool repeat = false;
    QTime time = QTime(12, 0); // seconds are ignored
};

// A job's five target schedules, read once, so that views over many days
// need not read the job file again for every day.
struct TJobSchedule
{
    QString jobName;
    std::array<TTargetSchedule, 5> targets{};
};

TJobSchedule ReadJobSchedule(const TIniFile& job);

// Whether a preset plans the day: 1 every day, 2 Fridays, 3 the last day
// of a month, 4 ... 10 Monday ... Sunday; 0 and anything else never.
bool PresetPlansDay(int preset, const QDate& day);

// Evaluates the selected targets for the day of `moment`, counting only on-
// time executions at or after the moment's time of day.
TDayPlan EvaluateSchedule(const TJobSchedule& job, const TTargetSelection& selection,
                          const QDateTime& moment);
TDayPlan EvaluateSchedule(const TIniFile& job, const TTargetSelection& selection, const QDateTime& moment);

struct TNextExecution
{
    TDayPlan plan;
    // The next execution: a time of day (milliseconds 0), or a day with a
    // start-up or shutdown execution (00:00:00.999). Invalid when none
    // lies within today and the next 31 days.
    QDateTime moment;
};

// Searches the next execution of target 1 ... 5 from now on (the current
// clock of platform/clock.h).
TNextExecution NextExecution(const TIniFile& job, int target);

// "Nächste Ausführung: " + short date (+ " " + short time for a time of
// day); empty when nothing is planned.
QString NextExecutionText(const TNextExecution& next, const QLocale& locale = QLocale());

// The backup calendar: per day the jobs with start-up and shutdown
// executions and, per hour, the jobs whose on-time range covers it.
struct TCalendarEntry
{
    QString jobName;
    QList<int> targets; // 1 ... 5
    bool operator==(const TCalendarEntry&) const = default;
};
struct TCalendarDay
{
    QDate date;
    QList<TCalendarEntry> startup;
    QList<TCalendarEntry> shutdown;
    std::array<QList<TCalendarEntry>, 24> hours;
};
// Three days around `middleDay` (middle - 1, middle, middle + 1) for the
// given job files in their order; `enabledSets` are the media sets that
// are enabled (a target on a disabled set has no schedule).
QList<TCalendarDay> BuildCalendar(const QList<TJobSchedule>& jobs, const TTargetSelection& enabledSets,
                                  const QDate& middleDay);
// The same, reading the job files (once each).
QList<TCalendarDay> BuildCalendar(const QStringList& jobPaths, const TTargetSelection& enabledSets,
                                  const QDate& middleDay);

} // namespace cv
