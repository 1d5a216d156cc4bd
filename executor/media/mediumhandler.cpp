/*
 * Shared machinery of the medium handlers: the factory that picks a handler by media type, the
 * retry loop that waits for a medium, and the media pool used by pooled media. The pool is a "$"
 * folder below TempPath, entered in CleanupFolders. Writers record each file as a source and
 * relative-path entry, which PoolSourcesOf and ForgetSavedFiles use when a pooled file fails.
 * Staged ZIP archives are written beside the pool and moved in by PlaceArchive after Admit.
 * RemovePoolFolders finally deletes every listed "$" folder.
 */
#include "executor/media/mediumhandler.h"

#include "executor/media/ftpmedium.h"
#include "executor/media/localmedia.h"
#include "executor/media/opticalmedium.h"
#include "executor/run/executor.h"
#include "executor/target/targetrun_context.h"
#include "jobmodel/mediaset.h"
#include "platform/clock.h"
#include "platform/filetimes.h"
#include "platform/paths.h"
#include "support/comnutil.h"
#include "support/messagedisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace cv {

void TMediumHandler::PauseBeforeRetry(TTargetContext&)
{
    Delay(1000);
}

std::unique_ptr<TMediumHandler> MakeMediumHandler(TExecutor& executor, int mediaType)
{
    switch (mediaType) {
    case mtHardDisk:
    case mtRemovable:
    case mtNetwork:
        return std::make_unique<TLocalMediumHandler>();
    case mtFtp:
        return std::make_unique<TFtpMediumHandler>(executor);
    case mtOptical:
        return std::make_unique<TOpticalMediumHandler>(executor);
    default:
        return nullptr;
    }
}

std::optional<QDateTime> TMediumHandler::EarlierBackupTime(TTargetContext&, const QString& physicalPath)
{
    const QString native = platform::toNativePath(physicalPath);
    const QFileInfo info(native);
    // A path without a native form counts as not being there.
    if (native.isEmpty() || !info.exists())
        return std::nullopt;
    return info.lastModified();
}

bool WaitForMedium(TTargetContext& c)
{
    TExecutor& e = c.executor;
    const QString question = MediumNotReadyQuestion(c.mediaSet, !e.State().adminRights);
    for (;;) {
        // Events run after every check, so a cancel can arrive before the question is asked.
        const bool ready = c.medium->PrepareMedium(c);
        e.ProcessEvents();
        if (ready)
            return true;
        if (e.State().abortRequested.load())
            return false;
        if (!e.Messages().AskYesNoTimed(question, e.State().options.userPromptTimeOut))
            return false;
        c.medium->PauseBeforeRetry(c);
    }
}

bool CreatePoolFolder(TTargetContext& c)
{
    TExecutor& e = c.executor;
    QString temp = e.State().options.tempPath;
    // Adds a separator so the name lands inside TempPath; an empty TempPath stays empty.
    if (!temp.isEmpty() && !temp.endsWith(u'\\'))
        temp += u'\\';
    // The name is a time stamp; a folder of that name left behind (or made
    // in the same millisecond) is never shared: take the next millisecond.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const QDateTime now = platform::Clock::current().now();
        // For example, DOS date-time 5A2B1C3D (hex) and 7 ms give "$5A2B1C3D007". Up to 50 names
        // are tried.
        const QString name = u"$"_s + QString::number(platform::toDosDateTime(now), 16).toUpper().rightJustified(8, u'0')
                             + QString::number(now.time().msec()).rightJustified(3, u'0');
        const QString folder = temp + name + u'\\';
        const QString native = platform::toNativePath(folder);
        // Without a native form no attempt can succeed, so the loop gives up.
        if (native.isEmpty())
            break;
        QDir().mkpath(platform::toNativePath(temp));
        if (QDir().mkdir(native)) {
            e.State().cleanupFolders.append(folder);
            c.poolFolder = folder;
            c.poolPrefixLength = int(folder.size());
            c.mediumRoot = folder;
            return true;
        }
        // If mkdir failed and nothing of that name exists, the failure is not a name clash, and
        // retrying would not help.
        if (!QFileInfo::exists(native))
            break;
        // Waiting one millisecond makes the next name differ.
        Delay(1);
    }
    e.AddLastSystemError();
    e.AddProtocolLine(TProtocolLevel::Error, u"Verzeichnis konnte nicht erstellt werden: "_s + temp);
    return false;
}

void RecordPoolEntry(TTargetContext& c, const QString& sourcePath, const QString& physicalPath)
{
    if (c.poolFolder.isEmpty() || !physicalPath.startsWith(c.poolFolder))
        return;
    // Cuts poolPrefixLength characters: "C:\T\$N\a\b.txt" under the pool "C:\T\$N\" gives
    // "a\b.txt".
    c.poolIndex.append({sourcePath, physicalPath.mid(c.poolPrefixLength)});
}

QStringList PoolIndexLines(const TTargetContext& c)
{
    QStringList lines;
    lines.reserve(c.poolIndex.size());
    for (const TPoolEntry& entry : c.poolIndex)
        lines.append(entry.source + u'>' + entry.relativePath);
    return lines;
}

QStringList PoolSourcesOf(const TTargetContext& c, const QString& relativePath)
{
    QStringList sources;
    for (const TPoolEntry& entry : c.poolIndex) {
        // A ZIP archive holds several sources, so one relative path can return many.
        if (entry.relativePath == relativePath)
            sources.append(entry.source);
    }
    return sources;
}

QString ArchiveWritePath(TTargetContext& c, const QString& archivePath)
{
    if (!c.medium || !c.medium->StagesArchives() || c.poolFolder.isEmpty())
        return archivePath;
    // Beside the pool, never inside it: the pool is written out as a whole.
    QString staging = c.poolFolder;
    staging.chop(1);
    // The pool "C:\T\$N\" gives the staging folder "C:\T\$N~\". It still holds "$", so
    // RemovePoolFolders deletes it too.
    staging += u"~\\"_s;
    TRunState& s = c.executor.State();
    if (!s.cleanupFolders.contains(staging))
        s.cleanupFolders.append(staging);
    return staging + c.PlaceOf(archivePath);
}

TPlacement PlaceArchive(TTargetContext& c, const QString& writePath, const QString& archivePath)
{
    if (writePath == archivePath)
        return TPlacement::Placed;
    const QString stagedNative = platform::toNativePath(writePath);
    const QFileInfo staged(stagedNative);
    if (!staged.isFile())
        return TPlacement::Placed; // nothing was written; the writer reported why
    if (!c.medium->Admit(c, staged.size())) {
        QFile::remove(stagedNative);
        return TPlacement::NotAdmitted;
    }
    TExecutor& e = c.executor;
    const QString targetNative = platform::toNativePath(archivePath);
    const QString folder = archivePath.left(archivePath.lastIndexOf(u'\\') + 1);
    if (targetNative.isEmpty() || !QDir().mkpath(QFileInfo(targetNative).absolutePath())) {
        e.AddLastSystemError();
        e.AddProtocolLine(TProtocolLevel::Error, u"Fehler bei Pfad-Erstellung: "_s + folder);
        QFile::remove(stagedNative);
        return TPlacement::Failed;
    }
    // QFile::rename does not overwrite an existing file, so any earlier archive at the target is
    // deleted first.
    QFile::remove(targetNative);
    if (!QFile::rename(stagedNative, targetNative)) {
        e.AddLastSystemError();
        e.AddProtocolLine(TProtocolLevel::Error, u"Fehler bei ZIP-Archiv-Erstellung: "_s + archivePath);
        QFile::remove(stagedNative);
        return TPlacement::Failed;
    }
    return TPlacement::Placed;
}

int ForgetSavedFiles(TRunState& s, const QStringList& sources)
{
    // Every SavedFiles entry whose source is listed is removed, duplicates included.
    const QSet<QString> gone(sources.begin(), sources.end());
    int removed = 0;
    for (auto it = s.savedFiles.begin(); it != s.savedFiles.end();) {
        if (gone.contains(it->sourcePath)) {
            s.savedBytes -= it->size;
            it = s.savedFiles.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

void RemovePoolFolders(TExecutor& executor)
{
    QStringList& folders = executor.State().cleanupFolders;
    for (auto it = folders.begin(); it != folders.end();) {
        if (!it->contains(u'$')) {
            ++it;
            continue;
        }
        const QString native = platform::toNativePath(*it);
        // A folder that is already missing counts as removed. A folder with no native form, or one
        // that cannot be deleted, stays listed.
        const bool gone = !native.isEmpty() && (!QFileInfo::exists(native) || QDir(native).removeRecursively());
        it = gone ? folders.erase(it) : it + 1;
    }
}

} // namespace cv
