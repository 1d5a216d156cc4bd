#include "executor/target/leftovers.h"

#include "executor/run/executor.h"
#include "executor/target/targetrun_context.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "support/foundation.h"

#include <QDir>
#include <QDirIterator>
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

void RemoveTemporaryFiles(const QString& nativeFolder, const QString& stemPattern, const QDateTime& before,
                          bool subfolders)
{
    if (nativeFolder.isEmpty() || !before.isValid())
        return;
    const QRegularExpression pattern(u"^(?:"_s + stemPattern + u")\\.[A-Za-z0-9]{6}$"_s);
    // Symbolic links are neither removed nor followed: they lead out of our folders.
    QDirIterator it(nativeFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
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
    if (type != mtHardDisk && type != mtRemovable && type != mtNetwork)
        return;
    const QDateTime before = lastFinishedRun(c.executor);
    const QString target = platform::toNativePath(c.targetFolder);
    if (target.isEmpty() || !before.isValid())
        return;
    // Every archive folder of this job: with a counter or a date in the
    // name, a killed run's folder is not this run's.
    const QRegularExpression archiveFolder(u"^"_s + QRegularExpression::escape(c.jobName) + u"( .*)?$"_s);
    const QString ours = u".+\\.(zip|zep)|"_s + QRegularExpression::escape(RestoreHeaderName) + u'|' +
                         QRegularExpression::escape(ContentListName);
    // A ZIP tree writes one "_content" archive in each folder below.
    const bool zipTree = c.format == 3 || c.format == 6;
    const QStringList folders = QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& folder : folders) {
        if (!archiveFolder.match(folder).hasMatch())
            continue;
        const QString path = QDir(target).filePath(folder);
        RemoveTemporaryFiles(path, ours, before);
        if (zipTree)
            RemoveTemporaryFiles(path, u"_content\\.(zip|zep)"_s, before, true);
    }
}

} // namespace cv
