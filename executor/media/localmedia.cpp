/*
 * Readiness and set-up of media written directly on a drive. PrepareMedium proves the drive can
 * take a new folder and file, and MediumNotReadyQuestion builds the text asked while it cannot.
 * TLocalMediumHandler plugs these into the medium-handler interface and puts all roots at the
 * drive root.
 */
#include "executor/media/localmedia.h"

#include "executor/run/executor.h"
#include "executor/target/targetrun_context.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/paths.h"
#include "support/comnutil.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace cv {

bool PrepareMedium(const TMediaSet& set)
{
    // FTP and optical sets are never reported ready by this check.
    if (set.mediaType != mtHardDisk && set.mediaType != mtRemovable && set.mediaType != mtNetwork)
        return false;
    const QString id = MakeUniqueId();
    const QString folder = QString(set.driveLetter) + u":\\$"_s + id + u'\\';
    const QString native = platform::toNativePath(folder);
    // An empty native path means the drive letter has no local form on this platform.
    if (native.isEmpty() || !QDir().mkpath(native))
        return false;
    bool ready = FreeDiskSpace(set.driveLetter) > 1024;
    if (ready) {
        QFile probe(native + id + u".~"_s);
        // NewOnly makes the probe fail on an existing file instead of overwriting it.
        ready = probe.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        probe.close();
        probe.remove();
    }
    QDir(native).removeRecursively();
    return ready;
}

QString MediumNotReadyQuestion(const TMediaSet& set, bool restrictedAccount)
{
    QString q = u"Das Backup-Medium \""_s + set.caption + u"\" "_s;
    // FTP sets have no drive letter to show.
    if (!set.isFtp())
        q += u'(' + QString(set.driveLetter) + u":)"_s;
    q += u" ist nicht bereit. "_s;
    if (restrictedAccount)
        q += u"Prüfen Sie ggf. ob ein eingeschränktes Benutzerkonto verwendet wird."_s;
    q += u"\r\n\r\nSoll die Verfügbarkeit des Mediums erneut geprüft werden?"_s;
    return q;
}

bool TLocalMediumHandler::PrepareMedium(TTargetContext& c)
{
    return cv::PrepareMedium(c.mediaSet);
}

bool TLocalMediumHandler::SetUp(TTargetContext& c)
{
    const QChar drive = c.mediaSet.driveLetter;
    c.executor.AddProtocolLine(TProtocolLevel::Other, u"Freier Speicher auf dem "_s + FileSystemName(drive)
                                                          + u"-Zielmedium: "_s + FormatSize(FreeDiskSpace(drive)));
    // For drive "E", mediumRoot, finalRoot and mediaBase are all "E:\".
    c.mediumRoot = QString(drive) + u":\\"_s;
    c.finalRoot = c.mediumRoot;
    c.mediaBase = c.mediumRoot;
    return true;
}

} // namespace cv
