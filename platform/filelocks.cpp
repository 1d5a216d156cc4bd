#include "platform/filelocks.h"

#include "platform/paths.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::platform {
namespace {

enum class Probe { Free, Busy, CannotOpen };

bool isRegularFile(const QByteArray& native, struct stat* st)
{
    return !native.isEmpty() && ::stat(native.constData(), st) == 0 && S_ISREG(st->st_mode);
}

// Whether another process writes or locks the file.
Probe probeOthers(const QByteArray& native)
{
    // O_NONBLOCK: a write lease of another process fails the open at once
    // instead of waiting for the lease to be broken.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == EWOULDBLOCK ? Probe::Busy : Probe::CannotOpen;
    Probe result = Probe::Free;
    // A read lease is refused with EAGAIN while anyone has the file open for
    // writing. Without the right to a lease (not the owner, leases disabled,
    // a file system without them) only the lock probes below remain.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else if (errno == EAGAIN)
        result = Probe::Busy;
    if (result == Probe::Free) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else if (errno == EWOULDBLOCK)
            result = Probe::Busy;
    }
    if (result == Probe::Free) {
        struct flock lk
        {
        };
        lk.l_type = F_RDLCK;
        lk.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK)
            result = Probe::Busy;
    }
    ::close(fd);
    return result;
}

} // namespace

bool fileLockedNative(const QString& nativePath)
{
    const QByteArray native = QFile::encodeName(nativePath);
    struct stat st
    {
    };
    if (!isRegularFile(native, &st))
        return false;
    return probeOthers(native) != Probe::Free;
}

bool fileLocked(const QString& windowsPath)
{
    const QString native = toNativePath(windowsPath);
    return !native.isEmpty() && fileLockedNative(native);
}

bool fileNotWritableNative(const QString& nativePath)
{
    const QByteArray native = QFile::encodeName(nativePath);
    struct stat st
    {
    };
    if (!isRegularFile(native, &st))
        return false;
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0) {
        // The owner may lift a read-only mode; a read-only mount, the
        // immutable flag or a running program stay.
        if (errno != EACCES || st.st_uid != ::geteuid())
            return true;
    }
    return probeOthers(native) == Probe::Busy;
}

bool fileNotWritable(const QString& windowsPath)
{
    const QString native = toNativePath(windowsPath);
    return !native.isEmpty() && fileNotWritableNative(native);
}

} // namespace cv::platform
