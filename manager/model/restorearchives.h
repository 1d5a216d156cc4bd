#pragma once

#include "restore/archivelist.h"

#include <QDate>
#include <QList>
#include <QString>

namespace cv::manager {

// Columns of the archive list.
enum class TArchiveColumn { Job, Medium, Date, Folder };

// "Archivierung": the locale's short date, a blank and the short time.
QString ArchiveDateText(const TArchiveRow& row);
// The text a column shows.
QString ArchiveColumnText(const TArchiveRow& row, TArchiveColumn column);

// Rows of one age group ("Heute", "Gestern", …), newest group first.
struct TArchiveGroup
{
    QString name;
    QList<TArchiveRow> rows;
};
// Groups by age relative to `today`; inside each group the rows are in
// the order of `column`: text columns compared without regard to case, the
// date column by the raw date (its shown text puts the day first).
QList<TArchiveGroup> GroupArchiveRows(QList<TArchiveRow> rows, const QDate& today,
                                      TArchiveColumn column = TArchiveColumn::Date, bool ascending = false);

} // namespace cv::manager
