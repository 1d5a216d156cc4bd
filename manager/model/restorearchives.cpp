/*
 * Turns archive rows into the texts the archive list shows, and into age groups whose rows are
 * ordered by a chosen column. GroupArchiveRows first sorts every row with SortArchiveRows, then
 * collects runs of rows with the same AgeGroupText name into groups, then sorts each group by the
 * column. ArchiveColumnText supplies the compared text for the text columns, and ArchiveDateText
 * supplies the shown date.
 */
#include "manager/model/restorearchives.h"

#include <QLocale>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

QString ArchiveDateText(const TArchiveRow& row)
{
    // An invalid date gives an empty cell instead of locale text for a null date.
    if (!row.date.isValid())
        return {};
    const QLocale locale;
    return locale.toString(row.date.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(row.date.time(), QLocale::ShortFormat);
}

QString ArchiveColumnText(const TArchiveRow& row, TArchiveColumn column)
{
    switch (column) {
    case TArchiveColumn::Job:
        return row.jobName;
    case TArchiveColumn::Medium:
        return row.mediaName;
    case TArchiveColumn::Date:
        return ArchiveDateText(row);
    case TArchiveColumn::Folder:
        return row.displayFolder();
    }
    // Reached only for a value outside the enum; it yields an empty text.
    return {};
}

QList<TArchiveGroup> GroupArchiveRows(QList<TArchiveRow> rows, const QDate& today, TArchiveColumn column,
                                      bool ascending)
{
    // A new group starts only when the name changes from the previous row, so the rows must be
    // sorted first; otherwise the same age group could appear twice.
    SortArchiveRows(rows);
    QList<TArchiveGroup> groups;
    for (const TArchiveRow& row : std::as_const(rows)) {
        const QString name = AgeGroupText(row.date.date(), today);
        if (groups.isEmpty() || groups.last().name != name)
            groups.append({name, {}});
        groups.last().rows.append(row);
    }
    const auto less = [column](const TArchiveRow& a, const TArchiveRow& b) {
        // The date column compares the row's stored dateText, not the locale text that
        // ArchiveDateText builds.
        if (column == TArchiveColumn::Date)
            return a.dateText.compare(b.dateText, Qt::CaseInsensitive) < 0;
        return ArchiveColumnText(a, column).compare(ArchiveColumnText(b, column), Qt::CaseInsensitive) < 0;
    };
    for (TArchiveGroup& g : groups) {
        // stable_sort keeps the incoming order among equal keys. Descending swaps the arguments
        // instead of reversing the result, so ties keep that order too.
        if (ascending)
            std::stable_sort(g.rows.begin(), g.rows.end(), less);
        else
            std::stable_sort(g.rows.begin(), g.rows.end(),
                             [&less](const auto& a, const auto& b) { return less(b, a); });
    }
    return groups;
}

} // namespace cv::manager
