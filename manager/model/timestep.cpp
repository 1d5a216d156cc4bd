/*
 * Steps a time to the neighbouring quarter hour on a 24-hour ring, working in minutes since
 * midnight.
 */
#include "manager/model/timestep.h"

namespace cv::manager {
namespace {

QTime fromMinutes(int minutes)
{
    constexpr int day = 24 * 60;
    minutes = ((minutes % day) + day) % day;
    return QTime(minutes / 60, minutes % 60);
}

} // namespace

QTime NextQuarterHour(const QTime& time)
{
    return fromMinutes((time.hour() * 60 + time.minute()) / 15 * 15 + 15);
}

QTime PreviousQuarterHour(const QTime& time)
{
    // Adding 14 rounds up first: 10:07 and 10:15 both give 10:00, and 00:00 wraps to 23:45.
    return fromMinutes((time.hour() * 60 + time.minute() + 14) / 15 * 15 - 15);
}

} // namespace cv::manager
