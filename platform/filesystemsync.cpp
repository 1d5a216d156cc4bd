/*
 * Flushes each file system that noted files lie on once. Note keeps one open folder descriptor per
 * device, and Sync runs syncfs on each, then forgets them and the last folder so that a new batch
 * starts empty.
 */
#include "platform/filesystemsync.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::platform {

void TFileSystemSync::Note(const QString& nativeFile)
{
    const qsizetype slash = nativeFile.lastIndexOf(u'/');
    if (slash < 0)
        return;
    const QString folder = nativeFile.left(slash + 1);
    // Only a new folder costs a stat. A folder whose open failed still stays the last folder, so
    // its further files are skipped as well.
    if (folder == m_lastFolder)
        return;
    m_lastFolder = folder;
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat st{};
    if (::stat(encoded.constData(), &st) != 0)
        return;
    for (const TFileSystem& fs : m_fileSystems) {
        if (fs.device == st.st_dev)
            return;
    }
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        m_fileSystems.emplace_back(st.st_dev, fd);
}

int TFileSystemSync::Sync()
{
    int firstError = 0;
    for (const TFileSystem& fs : m_fileSystems) {
        if (::syncfs(fs.folder.get()) != 0 && firstError == 0)
            firstError = errno;
    }
    m_fileSystems.clear();
    m_lastFolder.clear();
    return firstError;
}

} // namespace cv::platform
