#pragma once

#include <QList>
#include <QString>

namespace cv::platform {

// One line of /proc/self/mountinfo.
struct MountEntry
{
    int id = 0;
    int parentId = 0;
    quint32 major = 0;
    quint32 minor = 0;
    QString root;       // the folder of the file system that is mounted (bind mounts)
    QString mountPoint; // native, without trailing slash except "/"
    QString fsType;     // "ext4", "vfat", "fuse.sshfs", ...
    QString source;     // "/dev/sdb1", "server:/export", "//nas/share"
    bool readOnly = false;
};

// Parses the text of a mountinfo file; malformed lines are skipped.
QList<MountEntry> parseMountInfo(const QByteArray& text);
// The mount table of this process (empty when it cannot be read).
QList<MountEntry> readMountTable();

// proc, sysfs, devtmpfs, cgroup, ...: kernel views, never user data.
bool isPseudoFileSystem(const QString& fsType);
// nfs, cifs, sshfs, ...
bool isNetworkFileSystem(const QString& fsType);

// The mount that holds a native path (longest mount point; the last of equal
// ones, which hides the earlier). nullptr when none does.
const MountEntry* mountContaining(const QList<MountEntry>& mounts, const QString& nativePath);

// True when nativePath equals prefix or lies below it ("/" holds everything).
bool isAtOrBelow(const QString& nativePath, const QString& prefix);

} // namespace cv::platform
