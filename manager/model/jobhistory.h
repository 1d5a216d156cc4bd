#pragma once

#include "records/archiveindex.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace cv::manager {

// The statistics duration text: "350 ms", "45 sec", "12,7 min", "2,5 h".
QString DurationText(qint64 milliseconds);

// One archive of the statistics ("Auftragsstatistik").
struct THistoryRow
{
    TArchiveRecord archive;
    // False when the last run was the full run: the "Aktualisierung" cells stay empty.
    bool hasUpdate() const { return archive.last.dateText != archive.lastFull.dateText; }
    // "Medium", then Datum, Dateien, Volumen, Fehler, Dauer of the full run,
    // then the same five of the last run (empty without an update).
    QStringList Cells(const QLocale& locale) const;
};

struct THistoryGroup
{
    QString jobName;
    QList<THistoryRow> rows;
};

inline constexpr int HistoryColumnCount = 11;
// The column titles and the two band titles over columns 1-5 and 6-10.
QStringList HistoryColumnTitles();
QString HistoryFullBand();   // "Archiverstellung"
QString HistoryUpdateBand(); // "Aktualisierung"

// Groups by job name (sorted), rows sorted by Date then DateC in the
// locale's collation, without regard to case.
QList<THistoryGroup> BuildJobHistory(QList<TArchiveRecord> records, const QLocale& locale);
int HistoryRowCount(const QList<THistoryGroup>& groups);

// The chart of one job: per archive the volume of the last full run and of
// the last update (0 without one), with files and duration for the tool tips.
struct THistoryBar
{
    QString label; // the medium
    qint64 fullBytes = 0;
    qint64 updateBytes = 0;
    QString fullHint;
    QString updateHint;
};
QList<THistoryBar> HistoryBars(const THistoryGroup& group, const QLocale& locale);

} // namespace cv::manager
