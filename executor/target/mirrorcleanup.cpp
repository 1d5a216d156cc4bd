/*
 * RunMirrorCleanup reads the content list and maps each line's place to a file on the list's drive
 * and its source to the original. It trashes the copies whose source is gone and whose age reaches
 * the delay, then saves the list without their lines and removes emptied folders below the archive
 * folder. IsSafeContentPlace vets each place before any path is built from it. The helpers test
 * the drive form, whether the source's volume looks mounted, and whether a folder tree still holds
 * files.
 */
#include "executor/target/mirrorcleanup.h"

#include "platform/fileattributes.h"
#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

bool isDrivePath(const QString& p)
{
    return p.size() >= 3 && p.at(0).isLetter() && p.at(1) == u':' && p.at(2) == u'\\';
}

// The drive is mapped and its root readable, and the first folder below the
// root exists: otherwise the source's volume is probably not mounted.
bool sourceAvailable(const QString& source)
{
    const QString rootNative = platform::toNativePath(source.left(3));
    if (rootNative.isEmpty() || !QFileInfo(rootNative).isDir())
        return false;
    // For "D:\Data\x.txt" the search from index 3 finds the backslash after "Data", so "D:\Data\"
    // is tested as the top folder.
    const qsizetype next = source.indexOf(u'\\', 3);
    if (next < 0)
        return true; // a file in the drive root: the root itself is the test
    const QString topNative = platform::toNativePath(source.left(next + 1));
    return !topNative.isEmpty() && QFileInfo(topNative).isDir();
}

bool holdsAnyFile(const QString& nativeFolder)
{
    // Recursive, with hidden and system files; true as soon as one file exists anywhere below, so
    // a tree of empty folders counts as empty.
    QDirIterator it(nativeFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    return it.hasNext();
}

void removeEmptyTree(const QString& nativeFolder)
{
    const QDir dir(nativeFolder);
    // Depth first, so children go before their parent; symlinked folders are not entered, and a
    // folder that is not empty survives rmdir.
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString subPath = dir.filePath(sub);
        if (!QFileInfo(subPath).isSymLink())
            removeEmptyTree(subPath);
    }
    QDir().rmdir(nativeFolder);
}

} // namespace

bool IsSafeContentPlace(const QString& place, const QString& archiveRelative)
{
    if (place.isEmpty() || place.startsWith(u'\\') || place.startsWith(u'/') || place.contains(u':'))
        return false;
    const QStringList parts = QString(place).replace(u'/', u'\\').split(u'\\');
    for (const QString& part : parts) {
        if (part.isEmpty() || part == u".."_s || part == u"."_s)
            return false;
    }
    // The place must lie strictly below the archive folder: with "Backup\Job\" the place
    // "Backup\Job\a.txt" passes, "Backup\Other\a.txt" does not, and an empty archiveRelative
    // refuses every place.
    return !archiveRelative.isEmpty() && place.size() > archiveRelative.size() && place.startsWith(archiveRelative);
}

TMirrorCleanupResult RunMirrorCleanup(const TMirrorCleanup& c)
{
    TMirrorCleanupResult result;
    const QString& listPath = c.contentListPath;
    if (!isDrivePath(listPath))
        return result;
    const QChar letter = listPath.at(0);
    // For "D:\Backup\Job\Restore.dat" the last backslash is at 13, so mid(3, 11) gives
    // "Backup\Job\" with its trailing backslash; a list in the drive root gives an empty text.
    const QString archiveRelative = listPath.mid(3, listPath.lastIndexOf(u'\\') - 2);

    TContentList list;
    if (!list.Load(listPath))
        return result;
    const auto trash = c.trash ? c.trash : [](const QString& p) { return QFile::moveToTrash(p); };

    QStringList kept;
    QStringList folders;
    QSet<QString> folderSet;
    bool removed = false;
    for (const QString& line : list.Lines()) {
        const std::optional<TContentLine> parts = SplitContentLine(line);
        if (!parts || !IsSafeContentPlace(parts->place, archiveRelative)) {
            ++result.refusedLines;
            kept.append(line);
            continue;
        }
        const QString target = QString(letter) + u":\\"_s + parts->place;
        const QString source = ExpandContentSource(parts->source, c.folders);
        if (!isDrivePath(source) || !sourceAvailable(source)) {
            ++result.sourceUnavailable;
            kept.append(line);
            continue;
        }
        const QString sourceNative = platform::toNativePath(source);
        // A source that still exists keeps its copy, and so does a source whose native path is
        // empty.
        if (sourceNative.isEmpty() || QFileInfo::exists(sourceNative)) {
            kept.append(line);
            continue;
        }
        const QString targetNative = platform::toNativePath(target);
        struct stat st{};
        // lstat does not follow links, so a symbolic link or any other non-regular entry at the
        // place is kept, never trashed.
        if (targetNative.isEmpty() || ::lstat(QFile::encodeName(targetNative).constData(), &st) != 0
            || !S_ISREG(st.st_mode)) {
            kept.append(line);
            continue;
        }
        const QDateTime lastWrite = QFileInfo(targetNative).lastModified();
        // Whole days, truncated: a copy 3 days and 23 hours old with delayDays 4 gives 3 and is
        // kept.
        if (lastWrite.secsTo(c.now) / 86400 < c.delayDays) {
            kept.append(line);
            continue;
        }
        platform::setReadOnly(target, false);
        if (!trash(targetNative)) {
            kept.append(line);
            continue;
        }
        if (c.protocol)
            c.protocol(TProtocolLevel::Other, u"AutoCleanup: "_s + target);
        result.deleted.append(target);
        const QString folder = target.left(target.lastIndexOf(u'\\') + 1);
        if (!folderSet.contains(folder)) {
            folderSet.insert(folder);
            folders.append(folder);
        }
        removed = true;
    }
    if (!removed)
        return result;
    list.SetLines(kept);
    list.Save(listPath);
    const QString archiveFolder = listPath.left(listPath.lastIndexOf(u'\\') + 1);
    for (const QString& folder : std::as_const(folders)) {
        // The archive folder itself holds the content list and stays.
        if (folder.size() <= archiveFolder.size() || !folder.startsWith(archiveFolder))
            continue;
        const QString native = platform::toNativePath(folder);
        // Only folders that held a trashed copy are examined; one still holding any file, even
        // deep below, stays whole.
        if (native.isEmpty() || !QFileInfo(native).isDir() || holdsAnyFile(native))
            continue;
        if (c.protocol)
            c.protocol(TProtocolLevel::Other, u"AutoCleanup: "_s + folder);
        removeEmptyTree(native);
        result.removedFolders.append(folder);
    }
    return result;
}

} // namespace cv
