#pragma once

#include "jobmodel/schedule.h"

#include <QDateTime>

namespace cv::tray {

// The instant a planned time of day fires on `day`. A time that the
// spring-forward gap swallows fires when the clock jumps (02:30 -> 03:00);
// a time that occurs twice fires at its first occurrence.
QDateTime FireInstant(const QDate& day, const QTime& timeOfDay);

// The next on-time moment of target 1 ... 5 strictly after `after`, within
// that day and the next 31; invalid when none. The days and hours are the
// job model's day plans (EvaluateSchedule), hour by hour from the first to
// the last hour of each planned day.
QDateTime NextOnTimeMoment(const TIniFile& job, int target, const QDateTime& after);

// The target's day plan for the day of `moment` (start-up, shutdown, hours).
TDayPlanRecord TargetDayPlan(const TIniFile& job, int target, const QDate& day);

} // namespace cv::tray
