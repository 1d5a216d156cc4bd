#pragma once

#include "manager/model/jobhistory.h"
#include "manager/page.h"

class QLabel;
class QTreeWidget;

namespace cv::manager {

class TBandHeader;
class THistoryChart;

// "Auftragsstatistik": every archive of the index grouped by job, with the
// figures of its last full run and last update, and a bar chart of the
// selected job.
//
// Objects: lvHistory (band titles above it), lbCount, chHistory.
class TPageHistory final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageHistory(TfCVUI5& form);

    void PageShown() override;
    void Notice(int code) override;
    bool PageKey(QKeyEvent& key) override;

    void Reload();
    const QList<THistoryGroup>& Groups() const { return m_groups; }
    // The job whose archives the chart shows; empty for none.
    QString ChartJob() const { return m_chartJob; }
    const QList<THistoryBar>& ChartBars() const { return m_bars; }
    // Selects the first archive row of the job.
    void SelectJob(const QString& job);

private:
    void showChart();

    QTreeWidget* m_list = nullptr;
    TBandHeader* m_bands = nullptr;
    QLabel* m_count = nullptr;
    THistoryChart* m_chart = nullptr;
    QList<THistoryGroup> m_groups;
    QString m_chartJob;
    QList<THistoryBar> m_bars;
};

} // namespace cv::manager
