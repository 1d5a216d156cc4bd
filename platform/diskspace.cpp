#include "platform/diskspace.h"

#include "platform/drives.h"
#include "platform/mounttable.h"

#include <QDir>
#include <QFile>
#include <sys/statvfs.h>

namespace cv::platform {
namespace {

// statvfs of the drive's root; nullopt-like false when it cannot be asked.
bool statRoot(QChar letter, QString* root, struct statvfs* out)
{
    const auto drive = DriveTable::current().drive(letter.toUpper());
    if (!drive || drive->nativeRoot.isEmpty())
        return false;
    *root = drive->nativeRoot;
    return ::statvfs(QFile::encodeName(drive->nativeRoot).constData(), out) == 0;
}

} // namespace

qint64 freeDiskSpace(QChar letter)
{
    QString root;
    struct statvfs vfs
    {
    };
    if (!statRoot(letter, &root, &vfs))
        return -1;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

QString fileSystemName(QChar letter)
{
    QString root;
    struct statvfs vfs
    {
    };
    if (!statRoot(letter, &root, &vfs))
        return {};
    // Asked now: media change while the table stays.
    const QList<MountEntry> mounts = readMountTable();
    const QString real = QDir(root).canonicalPath();
    const MountEntry* m = mountContaining(mounts, real.isEmpty() ? root : real);
    return m ? m->fsType : QString();
}

} // namespace cv::platform
