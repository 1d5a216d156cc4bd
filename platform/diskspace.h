#pragma once

#include <QChar>
#include <QString>

namespace cv::platform {

// Bytes available to the caller on the drive (either letter case); -1 when
// the letter has no drive or its root cannot be asked.
qint64 freeDiskSpace(QChar letter);

// The Linux name of the file system at the drive's root ("ext4", "vfat",
// "exfat", "nfs4", "fuse.sshfs", ...); empty when the root cannot be asked.
QString fileSystemName(QChar letter);

} // namespace cv::platform
