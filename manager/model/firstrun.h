#pragma once

#include <QDateTime>

namespace cv {
class TFoundation;
}

namespace cv::manager {

// The first start of a user: Info\FirstRunDone and Info\LastBackupTime both empty.
bool IsFirstRun(TFoundation& core);
// Info\FirstRunDone = hex time stamp of `now`.
void MarkFirstRunDone(TFoundation& core, const QDateTime& now);

} // namespace cv::manager
