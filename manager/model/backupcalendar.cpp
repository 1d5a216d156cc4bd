/*
 * Turns a day of the backup calendar into 26 text rows: start-up, shutdown and one row per hour.
 * CalendarDayRows gets each row's entries from CalendarRowEntries and passes them to
 * CalendarRowText. CalendarRowText asks CalendarRowKept how many whole entries fit within the
 * limit and writes only those, so a row is cut between entries, never inside one.
 */
#include "manager/model/backupcalendar.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Length of CalendarEntryText without building it: quotes, the name, " X" per target.
qsizetype entryLength(const TCalendarEntry& entry)
{
    return 2 + entry.jobName.size() + 2 * entry.targets.size();
}

void appendEntryText(QString& text, const TCalendarEntry& entry)
{
    text += u'\'';
    text += entry.jobName;
    text += u'\'';
    for (int target : entry.targets) {
        text += u' ';
        // Target 1 gives A and target 3 gives C, so the entry "'Backup' A C" is 2 + 6 + 4 = 12
        // characters, the length entryLength reports.
        text += QChar(u'A' + (target - 1));
    }
}

} // namespace

QString CalendarEntryText(const TCalendarEntry& entry)
{
    QString text;
    appendEntryText(text, entry);
    return text;
}

qsizetype CalendarRowKept(const QList<TCalendarEntry>& entries, int limit)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The blank before every entry but the first counts too. The first entry that pushes the
        // sum past `limit` is dropped along with all after it, so a first entry longer than the
        // limit keeps 0 and leaves the row empty.
        length += (i == 0 ? 0 : 1) + entryLength(entries[i]);
        if (length > limit)
            return i;
    }
    return entries.size();
}

QString CalendarRowText(const QList<TCalendarEntry>& entries, int limit)
{
    const qsizetype kept = CalendarRowKept(entries, limit);
    QString row;
    for (qsizetype i = 0; i < kept; ++i) {
        if (i > 0)
            row += u' ';
        appendEntryText(row, entries[i]);
    }
    return row;
}

const QList<TCalendarEntry>& CalendarRowEntries(const TCalendarDay& day, int row)
{
    if (row == 0)
        return day.startup;
    if (row == 1)
        return day.shutdown;
    // Row 2 maps to hour 0 and row 25 to hour 23.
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
