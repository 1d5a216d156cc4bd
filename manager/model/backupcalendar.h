#pragma once

#include "jobmodel/schedule.h"

#include <QString>
#include <QStringList>

namespace cv::manager {

inline constexpr int CalendarRowCount = 26; // start-up, shutdown, hours 0 ... 23
inline constexpr int CalendarRowLimit = 500;

// "'Job' A C": the job name and its targets' letters (media sets 1 ... 5).
QString CalendarEntryText(const TCalendarEntry& entry);
// How many entries, from the first, a row keeps: whole entries joined by
// blanks within `limit` characters.
qsizetype CalendarRowKept(const QList<TCalendarEntry>& entries, int limit = CalendarRowLimit);
// The kept entries joined by blanks.
QString CalendarRowText(const QList<TCalendarEntry>& entries, int limit = CalendarRowLimit);
// The entries of the 26 rows: start-up, shutdown, hours 0 ... 23.
const QList<TCalendarEntry>& CalendarRowEntries(const TCalendarDay& day, int row);
// The 26 rows of one day.
QStringList CalendarDayRows(const TCalendarDay& day);

} // namespace cv::manager
