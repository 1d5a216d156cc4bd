#pragma once

#include "manager/page.h"

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace cv::manager {

class TAdvisorCheck;

// "Aufträge ausführen": runs the checked jobs now and asks the executor
// which jobs need a backup. Objects: lvJobs (checkable, item data = path),
// lnCategory (its menu mnCategory), lbCount, rbShutdownNo, rbShutdownYes,
// lnRun, lnAll, lnInvert, lnRecommended. While a check runs every action
// beeps.
class TPageExecute final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageExecute(TfCVUI5& form);
    ~TPageExecute() override;

    void PageShown() override;
    void Notice(int code) override;

    // The links.
    void RunChecked();
    void CheckRecommended();
    // -1 = all categories.
    void ChooseCategory(int category);
    bool CheckRunning() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void updateCount();
    QStringList checkedJobs() const;
    void setAllChecks(bool invert);
    void showCategoryMenu();
    // Beeps and returns true while a check runs.
    bool refuseWhileChecking();

    int m_category = -1;
    QListWidget* m_jobs = nullptr;
    QPushButton* m_categoryLink = nullptr;
    QLabel* m_count = nullptr;
    QRadioButton* m_shutdownNo = nullptr;
    QRadioButton* m_shutdownYes = nullptr;
    TAdvisorCheck* m_check = nullptr;
};

} // namespace cv::manager
