/*
 * Builds the job statistics page: a tree of archives grouped by job, a band header over its column
 * groups, and a bar chart for one job. Reload reads the archive index under the data path, turns
 * it into THistoryGroup entries with BuildJobHistory, refills the tree and reselects the job that
 * was charted before. Changing the current item in the tree sets m_chartJob. showChart then
 * derives m_bars from m_groups for that job and hands them to THistoryChart. The page reloads when
 * shown, on F5, and when a run ends while it is visible.
 */
#include "manager/pagehistory.h"

#include "manager/mainform.h"
#include "manager/mediaicon.h"
#include "manager/model/joblist.h"
#include "platform/notifier.h"
#include "platform/paths.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Item data role that stores the job name on both group and archive rows, so any row leads back to
// its job.
constexpr int kJobRole = Qt::UserRole + 1;

} // namespace

// The titles "Archiverstellung" and "Aktualisierung" above their five columns each.
class TBandHeader final : public QWidget
{
public:
    explicit TBandHeader(QHeaderView& header) : m_header(header)
    {
        setFixedHeight(fontMetrics().height() + 6);
        // Repaints whenever column widths or the header geometry change, so the bands stay over
        // their columns.
        connect(&header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(&header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Horizontal distance from this widget to the header, both mapped into the shared parent.
        // It is added to the section positions so the bands line up with the columns below.
        const int offset =
            m_header.mapTo(parentWidget(), QPoint(0, 0)).x() - mapTo(parentWidget(), QPoint(0, 0)).x();
        const QString titles[] = {HistoryFullBand(), HistoryUpdateBand()};
        for (int band = 0; band < 2; ++band) {
            // Band 0 spans columns 1 to 5 and band 1 spans columns 6 to 10; column 0 has no band.
            const int first = 1 + band * 5;
            const int left = offset + m_header.sectionViewportPosition(first);
            const int right =
                offset + m_header.sectionViewportPosition(first + 4) + m_header.sectionSize(first + 4);
            // One pixel is taken off the width and height so the outline drawn by drawRect fits
            // within the band.
            const QRect box(left, 0, right - left - 1, height() - 1);
            p.fillRect(box, palette().alternateBase());
            p.setPen(palette().mid().color());
            p.drawRect(box);
            p.setPen(palette().text().color());
            // The title is elided to the band width, so narrow columns show it cut off with an
            // ellipsis.
            p.drawText(box, Qt::AlignCenter,
                       fontMetrics().elidedText(titles[band], Qt::ElideRight, box.width()));
        }
    }

private:
    QHeaderView& m_header;
};

// The bars of one job: the volume of each archive's last full run and last update.
class THistoryChart final : public QChartView
{
public:
    THistoryChart()
    {
        setObjectName(u"chHistory"_s);
        setAccessibleName(u"Volumen des Auftrags"_s);
        setRenderHint(QPainter::Antialiasing);
        setMinimumHeight(180);
        chart()->legend()->setAlignment(Qt::AlignBottom);
        chart()->setMargins(QMargins(4, 4, 4, 4));
    }
    void Show(const QString& job, const QList<THistoryBar>& bars)
    {
        QChart* c = chart();
        // Old series and axes are removed on every call, so an empty bar list leaves only the
        // title.
        c->removeAllSeries();
        for (QAbstractAxis* axis : c->axes())
            c->removeAxis(axis);
        c->setTitle(job);
        if (bars.isEmpty())
            return;
        auto* full = new QBarSet(HistoryFullBand());
        auto* update = new QBarSet(HistoryUpdateBand());
        QStringList labels;
        // Starts at 1 so that the axis range is never zero when all values are zero.
        qint64 top = 1;
        // Bytes become megabytes by dividing by 1048576; for example, 5242880 bytes plot as 5.0.
        for (const THistoryBar& bar : bars) {
            *full << double(bar.fullBytes) / 1048576.0;
            *update << double(bar.updateBytes) / 1048576.0;
            labels.append(bar.label);
            top = qMax(top, qMax(bar.fullBytes, bar.updateBytes));
        }
        auto* series = new QBarSeries;
        series->append(full);
        series->append(update);
        c->addSeries(series);
        auto* x = new QBarCategoryAxis;
        x->append(labels);
        auto* y = new QValueAxis;
        y->setTitleText(u"MB"_s);
        // Adds 10 percent headroom above the largest bar; a top of 10485760 bytes gives a range of
        // 0 to 11 MB.
        y->setRange(0, double(top) / 1048576.0 * 1.1);
        y->setLabelFormat(u"%.1f"_s);
        c->addAxis(x, Qt::AlignBottom);
        c->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        // bars is captured by value, so the hint texts stay available after Show returns; full
        // tells the two sets apart.
        connect(series, &QBarSeries::hovered, this, [this, bars, full](bool on, int index, QBarSet* set) {
            // Leaving a bar, or an index outside the list, hides the tooltip.
            if (!on || index < 0 || index >= bars.size()) {
                QToolTip::hideText();
                return;
            }
            const QString hint = set == full ? bars[index].fullHint : bars[index].updateHint;
            // Bars without hint text show no tooltip.
            if (!hint.isEmpty())
                QToolTip::showText(QCursor::pos(), hint, this);
        });
    }
};

TPageHistory::TPageHistory(TfCVUI5& form) : TManagerPage(form, TPageId::History)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 12, 24, 12);
    auto* title = new QLabel(u"Auftragsstatistik"_s);
    QFont big = title->font();
    big.setBold(true);
    title->setFont(big);
    outer->addWidget(title);

    m_list = new QTreeWidget;
    m_list->setObjectName(u"lvHistory"_s);
    m_list->setAccessibleName(u"Auftragsstatistik"_s);
    m_list->setColumnCount(HistoryColumnCount);
    m_list->setHeaderLabels(HistoryColumnTitles());
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The band header sits directly above the tree in a box with no margins or spacing, so its x
    // positions match the header's.
    m_bands = new TBandHeader(*m_list->header());
    auto* listBox = new QWidget;
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listLayout->addWidget(m_bands);
    listLayout->addWidget(m_list, 1);

    m_chart = new THistoryChart;
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(listBox);
    split->addWidget(m_chart);
    // The list gets three parts of the height and the chart two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    outer->addWidget(split, 1);
    m_count = new QLabel;
    m_count->setObjectName(u"lbCount"_s);
    outer->addWidget(m_count);

    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const QString job = item ? item->data(0, kJobRole).toString() : QString();
        // A null item, as when the list is cleared, always redraws so that the chart empties.
        if (job != m_chartJob || !item) {
            m_chartJob = job;
            showChart();
        }
    });
}

void TPageHistory::PageShown()
{
    Reload();
}

void TPageHistory::Notice(int code)
{
    // A hidden page skips the reload; PageShown reloads it when it appears.
    if (code == ncRunEnded && isVisible())
        Reload();
}

void TPageHistory::Reload()
{
    TfCVUI5::TBusy busy(Form());
    // The index lies under Log\Archives of the data path. An empty native path yields no records
    // instead of a read.
    const QString index = platform::toNativePath(Form().Startup().dataPath + u"Log\\Archives\\Index.dat"_s);
    const QLocale locale;
    m_groups = BuildJobHistory(index.isEmpty() ? QList<TArchiveRecord>() : ReadArchiveIndex(index), locale);
    // Copied before clear(), because clearing changes the list's current item and the handler in
    // the constructor can then reset m_chartJob.
    const QString keep = m_chartJob;
    m_list->clear();
    // One icon per media type: a fresh style icon per row decodes its
    // pictures again for every row when the list measures and paints.
    QHash<int, QIcon> icons;
    for (const THistoryGroup& g : std::as_const(m_groups)) {
        auto* group = new QTreeWidgetItem(m_list, {g.jobName});
        // Group rows are selectable, so clicking one charts its job through the stored role.
        group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        group->setData(0, kJobRole, g.jobName);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        // The job name spans all columns of its group row.
        group->setFirstColumnSpanned(true);
        for (const THistoryRow& row : g.rows) {
            auto* item = new QTreeWidgetItem(group, row.Cells(locale));
            auto icon = icons.constFind(row.archive.mediaType);
            if (icon == icons.constEnd())
                icon = icons.insert(row.archive.mediaType, MediaTypeIcon(*style(), row.archive.mediaType));
            item->setIcon(0, *icon);
            item->setData(0, kJobRole, g.jobName);
            item->setToolTip(0, row.archive.folder);
            // Number columns are right-aligned. Columns 0, 1 and 6 keep the default; 1 and 6 are
            // the first column of each band.
            for (int c = 2; c < HistoryColumnCount; ++c)
                if (c != 6)
                    item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    m_list->expandAll();
    for (int c = 0; c < HistoryColumnCount; ++c)
        m_list->resizeColumnToContents(c);
    m_count->setText(ElementCountText(HistoryRowCount(m_groups)));
    m_chartJob.clear();
    // Falls back to the first job only when nothing was charted before; a kept job that no longer
    // exists leaves the chart empty.
    SelectJob(keep.isEmpty() && !m_groups.isEmpty() ? m_groups.first().jobName : keep);
}

void TPageHistory::SelectJob(const QString& job)
{
    for (int g = 0; g < m_list->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_list->topLevelItem(g);
        // Groups without archive rows are skipped, so such a job is never charted.
        if (group->data(0, kJobRole).toString() == job && group->childCount() > 0) {
            // The first archive row is made current, not the group row.
            m_list->setCurrentItem(group->child(0));
            m_chartJob = job;
            showChart();
            return;
        }
    }
    m_chartJob.clear();
    showChart();
}

void TPageHistory::showChart()
{
    m_bars.clear();
    // If two groups carry the same job name, the later one's bars are shown.
    for (const THistoryGroup& g : std::as_const(m_groups))
        if (g.jobName == m_chartJob)
            m_bars = HistoryBars(g, QLocale());
    m_chart->Show(m_chartJob, m_bars);
}

bool TPageHistory::PageKey(QKeyEvent& key)
{
    if (key.key() == Qt::Key_F5) {
        // F5 reloads from disk wherever the focus is on this page.
        Reload();
        return true;
    }
    return false;
}

} // namespace cv::manager
