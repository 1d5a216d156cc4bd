/*
 * Maps Windows-style file attributes onto Linux files reached through toNativePath. A file counts
 * as hidden for a dot name, the FAT or exFAT hidden bit, or a system folder. Read-only means the
 * owner write bit is clear. A system folder is a directory on a kernel file system, or the root of
 * a drive reached through another drive letter. The hidden bit can be set only on FAT and exFAT
 * through ioctl; elsewhere setHidden reports success and changes nothing. Read-only is changed
 * with chmod.
 */
#include "platform/fileattributes.h"

#include "platform/drives.h"
#include "platform/mounttable.h"
#include "platform/paths.h"
#include "platform/uniquefd.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace cv::platform {
namespace {

using namespace Qt::Literals::StringLiterals;

#ifndef EXFAT_SUPER_MAGIC
#define EXFAT_SUPER_MAGIC 0x2011BAB0
#endif

using Fd = cv::platform::UniqueFd;

// Empty when the path has no native form, which every caller treats as failure.
QByteArray nativeOf(const QString& windowsPath)
{
    const QString native = toNativePath(windowsPath);
    return native.isEmpty() ? QByteArray() : QFile::encodeName(native);
}

// "C:\a\b\" gives "b"; "D:\" is cut to "D:" and gives an empty name.
QString lastName(const QString& windowsPath)
{
    QString p = windowsPath;
    while (p.endsWith(u'\\') || p.endsWith(u'/'))
        p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(u'\\'), p.lastIndexOf(u'/'));
    const QString name = p.mid(cut + 1);
    return name.endsWith(u':') ? QString() : name; // "C:" has no name
}

// A directory on one of these kernel file systems is a system folder. tmpfs counts only below /run
// (outside /run/media), /dev or /sys.
bool isKernelFileSystem(const struct statfs& fs, const QString& nativePath)
{
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case SECURITYFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x19800202 /* mqueue */:
    case HUGETLBFS_MAGIC:
    case BINFMTFS_MAGIC:
    case SELINUX_MAGIC:
    case NSFS_MAGIC:
    case AUTOFS_SUPER_MAGIC:
    case 0x62656570 /* configfs */:
    case 0x65735543 /* fusectl */:
        return true;
    case TMPFS_MAGIC: // /run, /dev/shm, /sys/fs/cgroup; /tmp may hold user data
        return (isAtOrBelow(nativePath, u"/run"_s) && !isAtOrBelow(nativePath, u"/run/media"_s)) ||
               isAtOrBelow(nativePath, u"/dev"_s) || isAtOrBelow(nativePath, u"/sys"_s);
    default:
        return false;
    }
}

bool isFatFamily(int fd)
{
    struct statfs fs
    {
    };
    return ::fstatfs(fd, &fs) == 0 && (static_cast<unsigned long>(fs.f_type) == MSDOS_SUPER_MAGIC ||
                                       static_cast<unsigned long>(fs.f_type) == EXFAT_SUPER_MAGIC);
}

// Changes FAT attribute bits; true when done or when the kernel offers no way.
bool changeFatAttributes(int fd, quint32 set, quint32 clear)
{
    if (!isFatFamily(fd))
        return true;
    quint32 attrs = 0;
    if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attrs) != 0)
        return errno == ENOTTY || errno == EINVAL || errno == EOPNOTSUPP;
    const quint32 wanted = (attrs | set) & ~clear;
    // The set ioctl is skipped when nothing would change.
    if (wanted == attrs)
        return true;
    if (::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &wanted) != 0)
        return errno == ENOTTY || errno == EINVAL || errno == EOPNOTSUPP;
    return true;
}

bool onFatFamily(const QByteArray& native)
{
    struct statfs fs
    {
    };
    return ::statfs(native.constData(), &fs) == 0 &&
           (static_cast<unsigned long>(fs.f_type) == MSDOS_SUPER_MAGIC ||
            static_cast<unsigned long>(fs.f_type) == EXFAT_SUPER_MAGIC);
}

// Only regular files and folders are opened: opening a device or a fifo may
// have effects of its own.
int openForAttributes(const QByteArray& native)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a regular file is opened too; O_NONBLOCK keeps the
    // open from waiting.
    if (::stat(native.constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return -1;
    return ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

bool fatHidden(const QByteArray& native)
{
    if (!onFatFamily(native))
        return false;
    Fd fd(openForAttributes(native));
    quint32 attrs = 0;
    return fd.get() >= 0 && ::ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &attrs) == 0 && (attrs & ATTR_HIDDEN);
}

bool chmodOwnerWrite(const QByteArray& native, bool writable)
{
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) != 0)
        return false;
    // Making a file writable adds only the owner bit; making it read-only clears all three write
    // bits: 0664 becomes 0444, and back gives 0644.
    const mode_t mode =
        writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
    // chmod runs only when the permission bits change, and the mask keeps the file type bits out
    // of it.
    return (mode & 07777) == (st.st_mode & 07777) || ::chmod(native.constData(), mode & 07777) == 0;
}

} // namespace

bool isSystem(const QString& windowsPath)
{
    const QString native = toNativePath(windowsPath);
    if (native.isEmpty())
        return false;
    struct stat st
    {
    };
    const QByteArray encoded = QFile::encodeName(native);
    // lstat, so a symbolic link to a folder is never a system folder.
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const QString clean = QDir::cleanPath(native);
    struct statfs fs
    {
    };
    if (::statfs(encoded.constData(), &fs) == 0 && isKernelFileSystem(fs, clean))
        return true;
    const auto holder = DriveTable::current().driveForNativePath(clean);
    const QString plain = windowsPath.startsWith(u"\\\\?\\"_s) ? windowsPath.mid(4) : windowsPath;
    return holder && holder->nativeRoot == clean && holder->letter != plain.at(0).toUpper();
}

bool isHidden(const QString& windowsPath)
{
    const QByteArray native = nativeOf(windowsPath);
    struct stat st
    {
    };
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
        return false;
    // System folders are reported as hidden too.
    return lastName(windowsPath).startsWith(u'.') || fatHidden(native) || isSystem(windowsPath);
}

bool isReadOnly(const QString& windowsPath)
{
    const QByteArray native = nativeOf(windowsPath);
    struct stat st
    {
    };
    // Only the owner write bit counts; group and other bits are ignored.
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

bool setHidden(const QString& windowsPath, bool hidden)
{
    const QByteArray native = nativeOf(windowsPath);
    struct stat st
    {
    };
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
        return false;
    // Outside FAT and exFAT there is no hidden bit to set, so the call succeeds without changing
    // anything.
    if (!onFatFamily(native))
        return true;
    Fd fd(openForAttributes(native));
    if (fd.get() < 0)
        return false;
    return hidden ? changeFatAttributes(fd.get(), ATTR_HIDDEN, 0)
                  : changeFatAttributes(fd.get(), 0, ATTR_HIDDEN);
}

bool setReadOnly(const QString& windowsPath, bool readOnly)
{
    const QByteArray native = nativeOf(windowsPath);
    return !native.isEmpty() && chmodOwnerWrite(native, !readOnly);
}

bool clearAllAttributes(const QString& windowsPath)
{
    const QByteArray native = nativeOf(windowsPath);
    // The write bit is restored first; failing that fails the whole call.
    if (native.isEmpty() || !chmodOwnerWrite(native, true))
        return false;
    if (!onFatFamily(native))
        return true;
    Fd fd(openForAttributes(native));
    // The result is ignored: once chmod has worked, the call reports success.
    if (fd.get() >= 0)
        changeFatAttributes(fd.get(), 0, ATTR_HIDDEN | ATTR_SYS);
    return true;
}

} // namespace cv::platform
