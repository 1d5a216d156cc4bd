#pragma once

#include "manager/page.h"

class QLabel;

namespace cv::manager {

// "Speicherplatzbedarf": the storage the open job needs, uncompressed and
// compressed, and how many CDs, DVDs and Blu-ray discs that fills.
class TPageSpaceOverview final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageSpaceOverview(TfCVUI5& form);

    QString Title() const override;
    void PageShown() override;

private:
    QLabel* value(const QString& objectName);
    QLabel* m_state = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_compressed = nullptr;
    QLabel* m_media[2][3] = {};
};

} // namespace cv::manager
