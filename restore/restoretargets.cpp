/*
 * Works out where each restored entry is written, as a native path, from the options' place, or
 * returns empty with a reason in *refusal. SavedPath, Temporary and Desktop return a path
 * directly. DesktopFolder and Folder first build a root folder, then append the entry's display
 * path without its drive. The target is refused unless it stays below that root, and each target
 * folder is checked only once, with the verdict cached in m_checkedFolders.
 */
#include "restore/restoretargets.h"

#include "platform/paths.h"
#include "restore/restorepaths.h"

using namespace Qt::StringLiterals;

namespace cv {

TRestoreTargets::TRestoreTargets(const TRestoreOptions& options, QString desktopFolder, QString jobName,
                                 std::function<QString()> temporaryFolder)
    : m_options(options), m_desktopFolder(std::move(desktopFolder)), m_jobName(std::move(jobName)),
      m_temporaryFolder(std::move(temporaryFolder))
{}

QString TRestoreTargets::Of(const TRestoreEntry& e, QString* refusal)
{
    const QString name = FileNameOf(e.displayPath);
    QString root;
    switch (m_options.place) {
    case TRestorePlace::SavedPath: {
        const QString native = platform::toNativePath(e.displayPath);
        // The reason is set, but the empty path is still returned rather than an early empty
        // value, so callers see empty plus the refusal.
        if (native.isEmpty())
            *refusal = u"Ziellaufwerk nicht verfügbar"_s;
        return native;
    }
    case TRestorePlace::Temporary:
        return m_temporaryFolder() + name;
    case TRestorePlace::Desktop:
        return NativeOfEither(m_desktopFolder + name);
    case TRestorePlace::DesktopFolder: {
        // The job name comes from the medium: it must stay one folder name.
        const QString folderName = u"Wiederherstellungsordner '"_s + m_jobName + u'\'';
        if (!IsPlainFileName(folderName)) {
            *refusal = RefusedPathText();
            return {};
        }
        root = NativeOfEither(m_desktopFolder + folderName + u'\\');
        break;
    }
    case TRestorePlace::Folder:
        root = NativeOfEither(m_options.folder);
        break;
    }
    if (root.isEmpty()) {
        *refusal = u"Zielordner nicht verfügbar"_s;
        return {};
    }
    // The trailing slash keeps the root from running into the first path component when the rest
    // is appended.
    if (!root.endsWith(u'/'))
        root += u'/';
    QString rest = WithoutDrive(e.displayPath);
    rest.replace(u'\\', u'/');
    const QString target = root + rest;
    // The target's folder is the cache key: for root "/r/" and rest "a\b.txt", the target is
    // "/r/a/b.txt" and the key is "/r/a".
    const QString folder = target.left(target.lastIndexOf(u'/'));
    auto known = m_checkedFolders.constFind(folder);
    // Only the first file in a folder pays for StaysBelow; every later file in the same folder
    // reuses the stored verdict.
    if (known == m_checkedFolders.cend())
        known = m_checkedFolders.insert(folder, StaysBelow(target, root));
    if (!known.value()) {
        *refusal = RefusedPathText();
        return {};
    }
    return target;
}

} // namespace cv
