/*
 * Turns a missed execution into one value of the CatchUp section. The value name joins job and
 * target, and the data joins the planned moment, the last execution and a fixed closing field. The
 * settings object then writes it.
 */
#include "tray/catchuprecords.h"

#include "jobmodel/hexcodes.h"
#include "support/foundation.h"

using namespace Qt::StringLiterals;

namespace cv::tray {

namespace {
const QString kCatchUpSection = u"CatchUp"_s;
const QString kNoDate = u"00000000"_s;

// An invalid time, such as a target that never ran, is written as the fixed field instead of a
// stamp.
QString stamp(const QDateTime& t)
{
    return t.isValid() ? EncodeHexTimeStamp8(t) : kNoDate;
}
} // namespace

QString TCatchUpRecord::valueName() const
{
    return jobName + u'/' + QString::number(target);
}

QString TCatchUpRecord::valueData() const
{
    return stamp(planned) + u'>' + stamp(lastExecuted) + u'>' + kNoDate;
}

bool WriteCatchUpRecord(TFoundation& settings, const TCatchUpRecord& record)
{
    return settings.WriteString(kCatchUpSection, record.valueName(), record.valueData());
}

} // namespace cv::tray
