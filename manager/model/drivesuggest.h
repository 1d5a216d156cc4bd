#pragma once

#include "platform/drives.h"

#include <QChar>
#include <QList>
#include <optional>

namespace cv::manager {

// The letter "C" plays the Windows drive.
inline constexpr QChar SystemDriveLetter{u'C'};

// The letter offered for a drive medium of `mediaType` (1 ... 4) whose
// letter was never chosen, from the drives in letter order:
// 1: the last fixed drive other than C:, or at once the first whose display
//    name contains "backup" in any case;
// 2: the first optical drive whose display name contains "-RW" (exact case);
// 3: the first removable drive, or the first drive on an external bus (USB,
//    FireWire), which is how a USB disk shows on Linux;
// 4: the first network drive.
// nullopt when no drive fits (no cell is chosen then).
std::optional<QChar> SuggestDriveLetter(int mediaType, const QList<platform::Drive>& drives);

} // namespace cv::manager
