#pragma once

#include <QString>

namespace cv::disc {

// Closes the tray of the optical drive at `address` (a device node such as
// "/dev/sr0"). Pseudo-drives have no tray: nothing is done. Returns whether
// the drive took the command; callers ignore failures.
bool closeDriveTray(const QString& address);

} // namespace cv::disc
