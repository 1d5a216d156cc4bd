#pragma once

#include <QString>

namespace cv::manager {

// What a path field holds, in Windows form: a typed native path ("/..."
// or "~/...") is converted through the drive table; anything else is kept.
// A native path on no drive stays as typed, so the page's own check
// reports it.
QString PathFieldToWindows(const QString& typed);

} // namespace cv::manager
