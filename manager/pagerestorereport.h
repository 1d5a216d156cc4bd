#pragma once

#include "manager/page.h"

class QLabel;
class QTreeWidget;

namespace cv::manager {

// "Wiederherstellungsreport": one node per restored or failed file, with
// its target and, on failure, the error (expanded, error image).
class TPageRestoreReport final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageRestoreReport(TfCVUI5& form);

    QString Title() const override;
    void PageShown() override;

private:
    QTreeWidget* m_tree = nullptr;
    QLabel* m_count = nullptr;
};

} // namespace cv::manager
