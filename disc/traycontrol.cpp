/*
 * Sends a close-tray command to a device node through the Linux CD-ROM ioctl; an empty or pseudo
 * address counts as success without touching any device.
 */
#include "disc/traycontrol.h"

#include "disc/pseudodrive.h"

#include <QFile>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cv::disc {

bool closeDriveTray(const QString& address)
{
    if (address.isEmpty() || isPseudoAddress(address))
        return true;
    // O_NONBLOCK: opening must not wait for a medium.
    const int fd = ::open(QFile::encodeName(address).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::ioctl(fd, CDROMCLOSETRAY, 0) == 0;
    ::close(fd);
    return ok;
}

} // namespace cv::disc
