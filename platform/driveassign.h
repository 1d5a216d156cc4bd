#pragma once

#include "platform/drives.h"
#include "platform/mounttable.h"
#include "platform/volumeprobe.h"

namespace cv::platform {

struct DriveDetection
{
    QList<Drive> drives;              // sorted by letter, C: first of the detected
    QList<DriveLetterRecord> records; // what to remember now
    bool recordsChanged = false;      // records differ from the remembered ones
};

// Builds the drive table from a mount table: C: is "/" with every local fixed
// mount; removable, optical and network mounts and mounts below /media,
// /run/media and /mnt get letters from D: on, keeping remembered letters;
// remembered bound folders keep theirs.
DriveDetection detectDrives(const QList<MountEntry>& mounts, const VolumeProbe& probe,
                            const QList<DriveLetterRecord>& remembered);

// tmpfs below /run, /dev or /sys is a kernel or session area, not user data.
bool isSystemMount(const MountEntry& mount);

} // namespace cv::platform
