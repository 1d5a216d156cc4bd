#pragma once

#include "platform/mounttable.h"

#include <QList>
#include <QString>

namespace cv::platform {

// What the block layer says about the device of a mount.
struct VolumeFacts
{
    bool removable = false;   // the disk reports removable media
    bool optical = false;     // a CD/DVD/BD drive
    bool externalBus = false; // attached by USB or FireWire
    QString label;            // volume label, empty when none
    QString uuid;             // file-system id, empty when none
    QString deviceNode;       // "/dev/sdb1"
};

struct OpticalDevice
{
    QString deviceNode; // "/dev/sr0", also its libburn address
    quint32 major = 0;
    quint32 minor = 0;
    QString model; // vendor and model as the drive reports them
    bool externalBus = false;
};

// Asks the system about volumes; a fake stands in for tests.
class VolumeProbe
{
public:
    virtual ~VolumeProbe();
    virtual VolumeFacts facts(const MountEntry& mount) const = 0;
    virtual QList<OpticalDevice> opticalDevices() const = 0;
};

// sysfs (/sys/dev/block) and /dev/disk/by-label, /dev/disk/by-uuid.
class SysfsVolumeProbe final : public VolumeProbe
{
public:
    VolumeFacts facts(const MountEntry& mount) const override;
    QList<OpticalDevice> opticalDevices() const override;
};

} // namespace cv::platform
