#pragma once

#include "manager/page.h"

#include <QHash>

class QLabel;

namespace cv::manager {

class TPageReport;
struct TReportRow;

// "Reportdetails": one saved version of the report's current row beside
// the file as it is now, stepping through the report's rows.
//
// Objects: imFileIcon, lbFileName, lbFileType, lbFolder, lbSavedSize,
// lbSavedTime, lbCurrentSize, lbCurrentTime, lbState, lbArchiveDate,
// lbMediaName, lbArchiveFolder, lbJobName, lbFormat, lbFileCount,
// lbPosition, hlReportRestore.
class TPageReportDetails final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageReportDetails(TfCVUI5& form);

    void PageShown() override;
    bool PageKey(QKeyEvent& key) override;
    void Step(int direction) override;
    // "Dateiversion wiederherstellen".
    void RestoreVersion();
    bool Identical() const { return m_identical; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    TPageReport* report() const;
    void showRow();

    QLabel* m_icon = nullptr;
    QHash<QString, QLabel*> m_fields;
    bool m_identical = false;
};

// "identisch" when size and the time as shown agree, else "unterschiedlich".
QString VersionStateText(bool identical);

} // namespace cv::manager
