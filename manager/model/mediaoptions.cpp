/*
 * Small helpers for the media set list: the usage text, which setup page to open, and the stored
 * MediaEnabled switch.
 */
#include "manager/model/mediaoptions.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/mediaset.h"
#include "support/foundation.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace cv::manager {

QString MediaUsageText(const QString& lastUsage)
{
    const QDateTime when = DecodeHexTimeStamp(lastUsage);
    // An empty or undecodable LastUsage gives an invalid time and counts as never used.
    if (!when.isValid())
        return u"(noch nicht verwendet)"_s;
    return u"(verwendet am "_s + QLocale().toString(when.date(), QLocale::ShortFormat) + u')';
}

TPageId MediaSetupPageOf(int mediaType)
{
    return mediaType == mtFtp ? TPageId::MediaSetupB : TPageId::MediaSetupA;
}

bool SwitchMediaSet(TFoundation& core, int number, bool on)
{
    const QString section = MediaSetSection(number);
    core.WriteBool(section, mediaset::MediaEnabled, on);
    // MediaEnabled is written in either case; the result is true only when a set is switched on
    // and its SetupDone is not yet stored as true.
    return on && !core.ReadBool(section, mediaset::SetupDone, false);
}

bool MediaSwitchedOn(TFoundation& core, int number)
{
    return core.ReadBool(MediaSetSection(number), mediaset::MediaEnabled, false);
}

QString MediaLastUsage(TFoundation& core, int number)
{
    return core.ReadString(MediaSetSection(number), mediaset::LastUsage, {});
}

} // namespace cv::manager
