/*
 * Turns a job's schedule into concrete fire instants. Each day's plan for one target comes from
 * the job model's EvaluateSchedule, and the day's planned hours are mapped through FireInstant,
 * which places times lost in a daylight-saving gap.
 */
#include "tray/ontime.h"

#include <QTimeZone>

namespace cv::tray {

namespace {
constexpr int kSearchDays = 32; // today and the next 31 days, as the schedule page searches
}

QDateTime FireInstant(const QDate& day, const QTime& timeOfDay)
{
    const QDateTime t(day, timeOfDay);
    if (t.isValid())
        return t;
    // In the gap: the first moment after it is the transition itself.
    const QDateTime dayStart(day, QTime(0, 0));
    const QTimeZone::OffsetData jump = QTimeZone::systemTimeZone().nextTransition(dayStart);
    // Only a transition on the same day counts, otherwise the time is moved an hour later.
    // Example: 02:30 on a day whose clock jumps from 02:00 to 03:00 returns 03:00.
    if (jump.atUtc.isValid() && jump.atUtc.toLocalTime().date() == day)
        return jump.atUtc.toLocalTime();
    return QDateTime(day, timeOfDay.addSecs(3600));
}

TDayPlanRecord TargetDayPlan(const TIniFile& job, int target, const QDate& day)
{
    TTargetSelection selection{};
    // Only the requested target is selected; targets are numbered 1 ... 5, hence the index target
    // - 1.
    selection[std::size_t(target - 1)] = true;
    return EvaluateSchedule(job, selection, QDateTime(day, QTime(0, 0))).targets[std::size_t(target - 1)];
}

QDateTime NextOnTimeMoment(const TIniFile& job, int target, const QDateTime& after)
{
    if (target < 1 || target > 5 || !after.isValid())
        return QDateTime();
    for (int d = 0; d < kSearchDays; ++d) {
        const QDate day = after.date().addDays(d);
        const TDayPlanRecord plan = TargetDayPlan(job, target, day);
        if (!plan.onTime)
            continue;
        // Each hour from firstHour to lastHour fires at the minute of plan.earliest. With hours 8
        // to 10 and earliest 08:15, the candidates are 08:15, 09:15 and 10:15, and the first one
        // strictly after `after` is returned.
        for (int hour = plan.firstHour; hour <= plan.lastHour && hour < 24; ++hour) {
            const QDateTime t = FireInstant(day, QTime(hour, plan.earliest.minute()));
            if (t > after)
                return t;
        }
    }
    return QDateTime();
}

} // namespace cv::tray
