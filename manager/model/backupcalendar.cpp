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

QString CalendarRowText(const QList<TCalendarEntry>& entries, int limit)
{
    QString row;
    for (const TCalendarEntry& e : entries) {
        const QString text = CalendarEntryText(e);
        const qsizetype length = row.size() + (row.isEmpty() ? 0 : 1) + text.size();
        if (length > limit)
            break;
        if (!row.isEmpty())
            row += u' ';
        row += text;
    }
    return row;
}

QStringList CalendarDayRows(const TCalendarDay& day)
{
    QStringList rows{CalendarRowText(day.startup), CalendarRowText(day.shutdown)};
    for (const QList<TCalendarEntry>& hour : day.hours)
        rows.append(CalendarRowText(hour));
    return rows;
}

} // namespace cv::manager
