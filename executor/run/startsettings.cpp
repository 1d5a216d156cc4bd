/*
 * Reads the executor's start options from the settings store into a TExecOptions and applies the
 * conversions that the stored values need.
 */
#include "executor/run/startsettings.h"

#include "jobmodel/optiondefaults.h"
#include "jobmodel/spooler.h"
#include "support/apppaths.h"
#include "support/foundation.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace cv {

namespace {
const QString kOptions = u"Options"_s;
} // namespace

int UserPromptTimeOutMs(int storedMinutes)
{
    // The multiplication is done in 64 bits. 2 minutes gives 120000 ms. 0 or a negative value
    // rises to 15000, and a huge count is capped at INT_MAX instead of overflowing.
    const qint64 ms = qint64(storedMinutes) * 60000;
    return int(std::clamp<qint64>(ms, MinUserPromptTimeOutMs, std::numeric_limits<int>::max()));
}

int MaxErrorFilesFromStored(int stored)
{
    // Only -101 to -2 are replaced by 50. -1, 0 and every other value pass through unchanged.
    return (stored >= -101 && stored <= -2) ? 50 : stored;
}

TExecOptions ReadExecOptions(TFoundation& s)
{
    TExecOptions o;
    o.highPrio = s.ReadBool(kOptions, u"HighPrio"_s, DefaultHighPrio);
    o.progressEx = s.ReadBool(kOptions, u"ProgressEx"_s, DefaultProgressEx);
    o.userGrouping = s.ReadBool(kOptions, u"UserGrouping"_s, DefaultUserGrouping);
    o.categoryGrouping = s.ReadBool(kOptions, u"CategoryGrouping"_s, DefaultCategoryGrouping);
    o.addFolderIcons = s.ReadBool(kOptions, u"AddFolderIcons"_s, DefaultAddFolderIcons);
    o.dataPath = dataPath(s);
    o.tempPath = tempPath(s);
    o.showShutdownScreen = s.ReadBool(kOptions, u"ShowShutdownScreen"_s, true);
    o.finishSound = s.ReadInteger(kOptions, u"FinishSound"_s, 10);
    o.userPromptTimeOut = UserPromptTimeOutMs(s.ReadInteger(kOptions, u"UserPromptTimeOut"_s, 2));
    // When clean-up is switched off, the delay key is not read, and -1 marks clean-up as off.
    o.mirrorCleanupDelay = s.ReadBool(kOptions, u"MirrorCleanup"_s, DefaultMirrorCleanup)
        ? s.ReadInteger(kOptions, u"MirrorCleanupDelay"_s, DefaultMirrorCleanupDelayDays)
        : -1;
    o.emailReportLevel =
        s.ReadBool(kOptions, u"EmailReport"_s, DefaultEmailReport) ? s.ReadInteger(u"EmailReport"_s, u"Level"_s, DefaultEmailReportLevel) : -1;
    // Any non-empty stored value counts as confirmed.
    o.eraseRWConfirmed = !s.ReadString(InfoSection, u"EraseRWConfirmation"_s, QString()).isEmpty();
    o.maxErrorFiles = MaxErrorFilesFromStored(s.ReadInteger(kOptions, u"MaxErrorFiles"_s, 50));
    o.encryptionPassword = s.ReadSecureString(kOptions, u"Encryption"_s);
    return o;
}

QString UserFolderFromName(const QString& userName)
{
    QString cleaned;
    for (QChar c : userName) {
        if (!QStringView(u"/*?\"<>|").contains(c))
            cleaned += c;
    }
    // A name made only of removed characters gives an empty result instead of a bare "\".
    return cleaned.isEmpty() ? QString() : cleaned + u'\\';
}

} // namespace cv
