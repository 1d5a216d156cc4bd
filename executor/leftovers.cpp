/*
 * Removes temporary files that earlier runs left behind in the job folder and the archives folder,
 * and, for local media, in the target and archive folders on the medium. Each caller passes a
 * regular-expression stem to RemoveTemporaryFiles. It deletes only regular files named after the
 * stem, plus a dot and six letters or digits, that were last modified before the end of the last
 * finished target run, as read from the settings.
 */
#include "executor/leftovers.h"

#include "executor/executor.h"
#include "executor/restoremetadata.h"
#include "executor/targetrun_context.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "support/foundation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// The end of the last target run that finished; invalid when none did.
QDateTime lastFinishedRun(TExecutor& e)
{
    return DecodeHexTimeStamp(e.Settings().ReadString(u"Info"_s, u"LastBackupTime"_s, QString()));
}

} // namespace

void RemoveTemporaryFiles(const QString& nativeFolder, const QString& stemPattern, const QDateTime& before)
{
    // When no run has finished there is no cut-off, so nothing is removed.
    if (nativeFolder.isEmpty() || !before.isValid())
        return;
    // The group keeps an alternation such as "A|B" anchored as a whole. For example,
    // "Index.dat.a1B2c3" matches the stem "Index\.dat".
    const QRegularExpression pattern(u"^(?:"_s + stemPattern + u")\\.[A-Za-z0-9]{6}$"_s);
    const QDir dir(nativeFolder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        if (pattern.match(info.fileName()).hasMatch() && info.lastModified() < before)
            QFile::remove(info.absoluteFilePath());
    }
}

void RemoveDataFolderLeftovers(TExecutor& e)
{
    const QDateTime before = lastFinishedRun(e);
    const TRunState& s = e.State();
    RemoveTemporaryFiles(platform::toNativePath(s.jobFolder), u".+\\.cvj"_s, before);
    RemoveTemporaryFiles(e.ArchivesFolderNative(), u"Index\\.dat"_s, before);
}

void RemoveTargetLeftovers(TTargetContext& c)
{
    const int type = c.mediaSet.mediaType;
    // The other media types have no folder on a local drive to clean.
    if (type != mtHardDisk && type != mtRemovable && type != mtNetwork)
        return;
    const QDateTime before = lastFinishedRun(c.executor);
    // Escaping makes any regex characters in the job name match literally.
    RemoveTemporaryFiles(platform::toNativePath(c.targetFolder),
                         QRegularExpression::escape(c.jobName) + u".*\\.zip"_s, before);
    RemoveTemporaryFiles(platform::toNativePath(c.ArchiveFolderPhysical()),
                         QRegularExpression::escape(RestoreHeaderName) + u'|'
                             + QRegularExpression::escape(ContentListName),
                         before);
}

} // namespace cv
