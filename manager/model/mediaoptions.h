#pragma once

#include "manager/model/pages.h"

#include <QString>

namespace cv {
class TFoundation;
struct TMediaSet;
} // namespace cv

namespace cv::manager {

// After a set that is not set up was switched on, its setup page opens
// after this pause.
inline constexpr int MediaSetupDelayMs = 400;

// "(noch nicht verwendet)" or "(verwendet am " + short date + ")" for a
// LastUsage hex time stamp.
QString MediaUsageText(const QString& lastUsage);

// The page "Vorgaben" opens: the FTP setup for media type 5, else the drive setup.
TPageId MediaSetupPageOf(int mediaType);

// Writes MediaEnabled of set `number`. True when the setup page is to be
// opened (switched on while not set up).
bool SwitchMediaSet(TFoundation& core, int number, bool on);

// The stored MediaEnabled (the context menu's entries depend on it, not on
// the table's "enabled", which also needs SetupDone).
bool MediaSwitchedOn(TFoundation& core, int number);

// The last-usage text of set `number` as stored.
QString MediaLastUsage(TFoundation& core, int number);

} // namespace cv::manager
