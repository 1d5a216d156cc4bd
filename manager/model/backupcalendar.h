#pragma once

#include "jobmodel/schedule.h"

#include <QString>
#include <QStringList>

namespace cv::manager {

inline constexpr int CalendarRowCount = 26; // start-up, shutdown, hours 0 ... 23
inline constexpr int CalendarRowLimit = 500;

// "'Job' A C": the job name and its targets' letters (media sets 1 ... 5).
QString CalendarEntryText(const TCalendarEntry& entry);
// The entries of one row joined by blanks, cut to whole entries within
// `limit` characters.
QString CalendarRowText(const QList<TCalendarEntry>& entries, int limit = CalendarRowLimit);
// The 26 rows of one day.
QStringList CalendarDayRows(const TCalendarDay& day);

} // namespace cv::manager
