#pragma once

#include <QTime>

namespace cv::manager {

// The schedule page's minus and plus: to the previous or next quarter hour,
// wrapping around midnight; seconds become 0.
QTime NextQuarterHour(const QTime& time);
QTime PreviousQuarterHour(const QTime& time);

} // namespace cv::manager
