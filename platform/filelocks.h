#pragma once

#include <QString>

namespace cv::platform {

// False when no regular file is at the path. True when it cannot be opened
// for reading, when another process holds it open for writing (read-lease
// probe, where the kernel permits one) or holds an advisory write lock on it
// (flock or fcntl).
bool fileLocked(const QString& windowsPath);
bool fileLockedNative(const QString& nativePath);

// False when no regular file is at the path. True when the user can neither
// write it nor make it writable (not the owner of a read-only file, read-only
// mount, immutable, a running program), or when it is locked as above.
bool fileNotWritable(const QString& windowsPath);
bool fileNotWritableNative(const QString& nativePath);

} // namespace cv::platform
