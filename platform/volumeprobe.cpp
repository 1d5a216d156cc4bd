/*
 * Answers questions about block devices from sysfs and udev's /dev/disk links. facts resolves a
 * mount's major:minor under /sys/dev/block, goes from a partition up to its disk for the removable
 * flag and SCSI type, and scans by-label and by-uuid for a link to the same device numbers.
 * opticalDevices lists the sr* entries of /sys/class/block with their numbers, model and bus.
 */
#include "platform/volumeprobe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace cv::platform {
namespace {

using namespace Qt::Literals::StringLiterals;

// The Linux major number of SCSI CD-ROM (sr) devices; such a mount counts as optical without
// reading the type.
constexpr quint32 kScsiCdromMajor = 11;

QString readSysText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// udev writes unsafe characters of labels as \xHH.
QString decodeUdevName(const QString& name)
{
    QByteArray in = QFile::encodeName(name);
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Example: "My\x20Disk" becomes "My Disk". Bytes are collected first so that several
        // escapes can form one UTF-8 character; an escape with bad hex digits is kept as it is.
        if (in.at(i) == '\\' && i + 3 < in.size() && in.at(i + 1) == 'x') {
            bool ok = false;
            const int v = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

// The name in /dev/disk/<folder> whose device is major:minor.
QString diskLinkName(const QString& folder, quint32 major, quint32 minor)
{
    const QDir dir(u"/dev/disk/"_s + folder);
    // System is included because the links point to device nodes rather than regular files; stat
    // follows each link to the node's numbers.
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &st) == 0 && S_ISBLK(st.st_mode) &&
            ::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor)
            return decodeUdevName(name);
    }
    return {};
}

bool onExternalBus(const QString& canonicalSysPath)
{
    // Plain substring tests on the sysfs path; for example, a path through .../usb2/2-1/...
    // matches "/usb".
    return canonicalSysPath.contains(u"/usb"_s) || canonicalSysPath.contains(u"/fw"_s) ||
           canonicalSysPath.contains(u"/firewire"_s);
}

} // namespace

VolumeProbe::~VolumeProbe() = default;

VolumeFacts SysfsVolumeProbe::facts(const MountEntry& mount) const
{
    VolumeFacts facts;
    if (mount.major == 0) // no block device: network, fuse, tmpfs
        return facts;
    const QString sysPath =
        QFileInfo(u"/sys/dev/block/%1:%2"_s.arg(mount.major).arg(mount.minor)).canonicalFilePath();
    if (sysPath.isEmpty())
        return facts;
    // A partition's removable flag and device type sit on its disk.
    const QString diskPath =
        QFile::exists(sysPath + u"/partition"_s) ? QFileInfo(sysPath).absolutePath() : sysPath;
    facts.removable = readSysText(diskPath + u"/removable"_s) == u"1"_s;
    // SCSI peripheral type 5 is a CD-ROM drive.
    facts.optical = mount.major == kScsiCdromMajor || readSysText(diskPath + u"/device/type"_s) == u"5"_s;
    facts.externalBus = onExternalBus(sysPath);
    const QString uevent = readSysText(sysPath + u"/uevent"_s);
    for (const QString& line : uevent.split(u'\n')) {
        if (line.startsWith(u"DEVNAME="_s))
            facts.deviceNode = u"/dev/"_s + line.mid(8);
    }
    facts.label = diskLinkName(u"by-label"_s, mount.major, mount.minor);
    facts.uuid = diskLinkName(u"by-uuid"_s, mount.major, mount.minor);
    return facts;
}

QList<OpticalDevice> SysfsVolumeProbe::opticalDevices() const
{
    QList<OpticalDevice> result;
    const QDir dir(u"/sys/class/block"_s);
    const QStringList names = dir.entryList({u"sr*"_s}, QDir::Dirs | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString sysPath = QFileInfo(dir.filePath(name)).canonicalFilePath();
        const QStringList dev = readSysText(sysPath + u"/dev"_s).split(u':');
        // Entries whose dev file is missing or not in major:minor form are skipped.
        if (dev.size() != 2)
            continue;
        OpticalDevice d;
        d.deviceNode = u"/dev/"_s + name;
        d.major = dev.at(0).toUInt();
        d.minor = dev.at(1).toUInt();
        d.model =
            (readSysText(sysPath + u"/device/vendor"_s) + u' ' + readSysText(sysPath + u"/device/model"_s))
                .simplified();
        d.externalBus = onExternalBus(sysPath);
        result.append(d);
    }
    return result;
}

} // namespace cv::platform
