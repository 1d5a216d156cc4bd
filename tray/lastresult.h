#pragma once

#include <QString>

namespace cv::tray {

// The newest job-end line of the day protocols in the data folder (native)
// as "<date time> <text>"; empty when there is none. Looks back a week.
QString LastRunResult(const QString& nativeDataFolder);

} // namespace cv::tray
