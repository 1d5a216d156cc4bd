#pragma once

#include "jobmodel/schedule.h"
#include "manager/page.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QStringList>
#include <array>

class QFrame;
class QLabel;
class QScrollArea;
class QTimer;

namespace cv::manager {

// "Mein Backup-Kalender": three days around a middle day, each with a row
// for start-up, one for shutdown and one per hour, listing the jobs and
// their target letters; the jobs are read once per showing, a step to
// another day only evaluates them again.
//
// Objects: lbDay0 ... 2 (date headings), lbRow0 ... 25 (row labels),
// lbCell<day>_<row> (rich text cells, links "j:<job>" and
// "t:<job>:<target>"), frNow (current-time marker), frToday (today's
// column tint), lbLegend, saRows.
class TPageBackupCalendar final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageBackupCalendar(TfCVUI5& form);

    void PageShown() override;
    bool PageKey(QKeyEvent& key) override;
    void Step(int direction) override;

    QDate MiddleDay() const { return m_middle; }
    void ShowDay(const QDate& middle);
    // The stored text of row 0 ... 25 of day 0 ... 2 (cut to whole entries).
    QString RowText(int day, int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void loadJobs();
    void fitCells();
    void placeMarker();
    void openLink(const QString& link);

    QList<TJobSchedule> m_jobs;
    QStringList m_paths;            // beside m_jobs
    QHash<QString, int> m_jobIndex; // job name -> index
    QList<TCalendarDay> m_days;
    QDate m_middle;
    bool m_returning = false;
    QWidget* m_grid = nullptr;
    QScrollArea* m_area = nullptr;
    std::array<QLabel*, 3> m_dayLabels{};
    std::array<std::array<QLabel*, 26>, 3> m_cells{};
    QLabel* m_legend = nullptr;
    QFrame* m_now = nullptr;
    QFrame* m_todayBand = nullptr;
    QTimer* m_minute = nullptr;
};

} // namespace cv::manager
