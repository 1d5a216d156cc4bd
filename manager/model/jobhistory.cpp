/*
 * Turns archive records into the job statistics table and the per-job bar chart. BuildJobHistory
 * sorts the records by their run date texts, groups them by job name and orders the groups by
 * name. Cells then renders each row as eleven cells that match HistoryColumnTitles, and
 * HistoryBars feeds the chart from the same rows. A row's second half comes from the last run only
 * when hasUpdate finds it differs from the last full run.
 */
#include "manager/model/jobhistory.h"

#include "support/comnutil.h"

#include <QCollator>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Gives five cells per run, in the order of the run titles. An invalid date gives an empty cell,
// and so does an error count below 1, so no "0" is shown.
QStringList runCells(const TArchiveRunFigures& run, const QLocale& locale)
{
    return {
        run.date.isValid() ? locale.toString(run.date, QLocale::ShortFormat) : QString(),
        locale.toString(run.processedCount),
        FormatSize(run.processedSize, locale),
        run.errorCount < 1 ? QString() : locale.toString(run.errorCount),
        DurationText(run.durationMs),
    };
}

QString runHint(const TArchiveRunFigures& run, const QLocale& locale)
{
    return locale.toString(run.processedCount) + u" Datei(en), "_s + DurationText(run.durationMs);
}

QCollator collator(const QLocale& locale)
{
    QCollator c(locale);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

} // namespace

// Example: 762000 ms is 0 h, 12 min and 42 s, giving "12,7 min", with the seconds turned into
// tenths (42 * 10 / 60 = 7). 9000000 ms gives "2,5 h". Negative input counts as 0 and yields "0
// ms".
QString DurationText(qint64 milliseconds)
{
    const qint64 ms = qMax<qint64>(0, milliseconds);
    const qint64 h = ms / 3600000;
    const qint64 m = ms / 60000 % 60;
    const qint64 s = ms / 1000 % 60;
    if (h == 0 && m == 0 && s == 0)
        return QString::number(ms % 1000) + u" ms"_s;
    if (h == 0 && m == 0)
        return QString::number(s) + u" sec"_s;
    if (h > 0)
        return QString::number(h) + u',' + QString::number(m * 10 / 60) + u" h"_s;
    return QString::number(m) + u',' + QString::number(s * 10 / 60) + u" min"_s;
}

QStringList THistoryRow::Cells(const QLocale& locale) const
{
    QStringList cells{archive.mediaName};
    cells += runCells(archive.lastFull, locale);
    if (hasUpdate())
        cells += runCells(archive.last, locale);
    else
        cells += QStringList(5);
    return cells;
}

QStringList HistoryColumnTitles()
{
    const QStringList run = {u"Datum"_s, u"Dateien"_s, u"Volumen"_s, u"Fehler"_s, u"Dauer"_s};
    return QStringList{u"Medium"_s} + run + run;
}

QString HistoryFullBand()
{
    return u"Archiverstellung"_s;
}

QString HistoryUpdateBand()
{
    return u"Aktualisierung"_s;
}

QList<THistoryGroup> BuildJobHistory(QList<TArchiveRecord> records, const QLocale& locale)
{
    const QCollator c = collator(locale);
    // Rows are ordered by the last and last-full date texts joined together, compared without
    // regard to case. The stable sort keeps equal keys in input order, and the grouping loop keeps
    // this order inside each group.
    std::stable_sort(records.begin(), records.end(), [&c](const TArchiveRecord& a, const TArchiveRecord& b) {
        return c.compare(a.last.dateText + a.lastFull.dateText, b.last.dateText + b.lastFull.dateText) < 0;
    });
    QList<THistoryGroup> groups;
    for (TArchiveRecord& r : records) {
        // Matching uses exact, case-sensitive equality, so names that differ only in case form
        // separate groups, which the final sort places next to each other.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&r](const THistoryGroup& g) { return g.jobName == r.jobName; });
        if (group == groups.end()) {
            groups.append({r.jobName, {}});
            group = groups.end() - 1;
        }
        group->rows.append({std::move(r)});
    }
    std::stable_sort(groups.begin(), groups.end(), [&c](const THistoryGroup& a, const THistoryGroup& b) {
        return c.compare(a.jobName, b.jobName) < 0;
    });
    return groups;
}

int HistoryRowCount(const QList<THistoryGroup>& groups)
{
    int rows = 0;
    for (const THistoryGroup& g : groups)
        rows += int(g.rows.size());
    return rows;
}

QList<THistoryBar> HistoryBars(const THistoryGroup& group, const QLocale& locale)
{
    QList<THistoryBar> bars;
    for (const THistoryRow& row : group.rows) {
        THistoryBar bar;
        bar.label = row.archive.mediaName;
        bar.fullBytes = row.archive.lastFull.processedSize;
        bar.fullHint = runHint(row.archive.lastFull, locale);
        if (row.hasUpdate()) {
            bar.updateBytes = row.archive.last.processedSize;
            bar.updateHint = runHint(row.archive.last, locale);
        }
        bars.append(bar);
    }
    return bars;
}

} // namespace cv::manager
