/*
 * Remembers temporary folders the program created and deletes them recursively at close. A folder
 * is deleted only when its resolved path lies strictly below the temp path. Paths are kept in
 * Windows form and converted with platform::toNativePath before the check.
 */
#include "manager/model/tempfolders.h"

#include "platform/paths.h"

#include <QDir>

namespace cv::manager {

namespace {

QString withSlash(QString path)
{
    // The trailing "/" makes the prefix test work on whole folder names: "/tmp/ab/" does not start
    // with "/tmp/a/".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

void TTempFolders::Record(const QString& folder)
{
    // A folder recorded twice is kept once.
    if (!m_folders.contains(folder))
        m_folders.append(folder);
}

QStringList TTempFolders::DeleteBelow(const QString& tempPath)
{
    QStringList deleted;
    const QString root = platform::toNativePath(tempPath);
    if (root.isEmpty())
        return deleted;
    const QString rootCanonical = withSlash(QDir(root).canonicalPath());
    for (const QString& folder : std::as_const(m_folders)) {
        const QString native = platform::toNativePath(folder);
        const QString canonical = native.isEmpty() ? QString() : QDir(native).canonicalPath();
        // canonicalPath resolves links and "..", so nothing outside is reached.
        if (canonical.isEmpty() || rootCanonical == QLatin1StringView("/") ||
            !withSlash(canonical).startsWith(rootCanonical) || withSlash(canonical) == rootCanonical)
            continue;
        // Folders that are missing, outside the root, equal to it, or under a root of "/" were
        // skipped before this point.
        if (QDir(canonical).removeRecursively())
            deleted.append(folder);
    }
    // The list is emptied even for folders that were skipped or failed, so a second call deletes
    // nothing.
    m_folders.clear();
    return deleted;
}

} // namespace cv::manager
