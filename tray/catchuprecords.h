#pragma once

#include <QDateTime>
#include <QString>

namespace cv {
class TFoundation;
}

namespace cv::tray {

// One missed execution for the executor's catch-up ("/16"): value
// "<job>/<target>" in the section CatchUp, data
// "<planned>><last execution>><00000000>" as 8-digit hex time stamps.
struct TCatchUpRecord
{
    QString jobName;
    int target = 0;
    QDateTime planned;
    QDateTime lastExecuted; // invalid: never ran

    QString valueName() const;
    QString valueData() const;
};

bool WriteCatchUpRecord(TFoundation& settings, const TCatchUpRecord& record);

} // namespace cv::tray
