#include "manager/model/firstrun.h"

#include "jobmodel/hexcodes.h"
#include "support/foundation.h"

namespace cv::manager {

namespace {
const QString kInfo = QStringLiteral("Info");
} // namespace

bool IsFirstRun(TFoundation& core)
{
    return core.ReadString(kInfo, QStringLiteral("FirstRunDone"), QString()).isEmpty() &&
           core.ReadString(kInfo, QStringLiteral("LastBackupTime"), QString()).isEmpty();
}

void MarkFirstRunDone(TFoundation& core, const QDateTime& now)
{
    core.WriteString(kInfo, QStringLiteral("FirstRunDone"), EncodeHexTimeStamp(now));
}

} // namespace cv::manager
