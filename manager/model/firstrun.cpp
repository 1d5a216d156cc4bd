/*
 * Detects a user's first start from two values in section Info, and records the first run as a hex
 * time stamp so that IsFirstRun returns false from then on.
 */
#include "manager/model/firstrun.h"

#include "jobmodel/hexcodes.h"
#include "support/foundation.h"

namespace cv::manager {

namespace {
const QString kInfoSection = QStringLiteral("Info");
} // namespace

bool IsFirstRun(TFoundation& core)
{
    // Either value alone ends the first run.
    return core.ReadString(kInfoSection, QStringLiteral("FirstRunDone"), QString()).isEmpty() &&
           core.ReadString(kInfoSection, QStringLiteral("LastBackupTime"), QString()).isEmpty();
}

void MarkFirstRunDone(TFoundation& core, const QDateTime& now)
{
    core.WriteString(kInfoSection, QStringLiteral("FirstRunDone"), EncodeHexTimeStamp(now));
}

} // namespace cv::manager
