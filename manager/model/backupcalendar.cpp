#include "manager/model/backupcalendar.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

QString CalendarEntryText(const TCalendarEntry& entry)
{
    QString text = u"'"_s + entry.jobName + u"'"_s;
    for (int target : entry.targets)
        text += u' ' + QChar(u'A' + (target - 1));
    return text;
}

qsizetype CalendarRowKept(const QList<TCalendarEntry>& entries, int limit)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        length += (i == 0 ? 0 : 1) + CalendarEntryText(entries[i]).size();
        if (length > limit)
            return i;
    }
    return entries.size();
}

QString CalendarRowText(const QList<TCalendarEntry>& entries, int limit)
{
    QStringList texts;
    const qsizetype kept = CalendarRowKept(entries, limit);
    for (qsizetype i = 0; i < kept; ++i)
        texts.append(CalendarEntryText(entries[i]));
    return texts.join(u' ');
}

const QList<TCalendarEntry>& CalendarRowEntries(const TCalendarDay& day, int row)
{
    if (row == 0)
        return day.startup;
    if (row == 1)
        return day.shutdown;
    return day.hours[std::size_t(row - 2)];
}

QStringList CalendarDayRows(const TCalendarDay& day)
{
    QStringList rows;
    for (int row = 0; row < CalendarRowCount; ++row)
        rows.append(CalendarRowText(CalendarRowEntries(day, row)));
    return rows;
}

} // namespace cv::manager
