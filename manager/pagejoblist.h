#pragma once

#include "manager/model/joblist.h"
#include "manager/page.h"

#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

namespace cv::manager {

// "Meine Aufträge": the jobs of the job folder by category and search text,
// with their pictures, run results and marks; from here jobs are opened,
// run, copied, shown as source and deleted.
//
// Objects: cbCategory, edSearch, lvJobs (item data Qt::UserRole = job
// path), lbCount, lbEmpty, links lnNewJob, lnPlan, lnCalendar, lnExecute,
// lnOptions; context menu mnJobs with acEdit, acRun, acCopy, acSource,
// acNewJob, acDelete.
class TPageJobList final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageJobList(TfCVUI5& form);

    void PageShown() override;
    void Notice(int code) override;
    bool PageKey(QKeyEvent& key) override;

    // The jobs shown, in their order (the job page steps through them).
    QStringList Paths() const;
    // The selected category, -1 for all.
    int Category() const;
    // Rebuilds the list from the job files; keeps the selected job.
    void Refill();

private:
    QString selectedPath() const;
    void openSelected();
    void runSelected();
    void copySelected();
    void showSource();
    void newJob();
    void deleteSelected();
    void openLink(int page, bool needsJobs);
    void showMenu(const QPoint& globalPos);
    void updateSearchLook();

    QComboBox* m_category = nullptr;
    QLineEdit* m_search = nullptr;
    QTimer* m_searchTimer = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_empty = nullptr;
    QMenu* m_menu = nullptr;
    QList<TJobItemInfo> m_items;
    QString m_appliedSearch;
};

} // namespace cv::manager
