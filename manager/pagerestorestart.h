#pragma once

#include "manager/page.h"
#include "restore/restoretargets.h"

#include <QList>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;

namespace cv {
class TRestoreSession;
}

namespace cv::manager {

// The options and the start of the restore, with its progress. Single
// mode: three radio buttons (replace, temporary and open, desktop); several
// files: three check boxes (only missing, confirm, desktop folder).
class TPageRestoreStart final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageRestoreStart(TfCVUI5& form);

    QString Title() const override;
    void PageShown() override;

    // The options as the boxes set them.
    TRestoreOptions Options() const;
    // "Start": restores; failures open the report page, success goes back.
    void StartRestore();

    // Test seam: the bar repaints at most every `intervalMs` (50 by default)
    // and `painted` runs after each repaint while a restore goes on.
    static void SetProgressSeam(int intervalMs, std::function<void(int done, int total)> painted);

private:
    TRestoreSession* session() const;

    QLabel* m_archive = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_count = nullptr;
    QList<QAbstractButton*> m_radios;
    QList<QAbstractButton*> m_checks;
    QButtonGroup* m_radioGroup = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_start = nullptr;
};

} // namespace cv::manager
