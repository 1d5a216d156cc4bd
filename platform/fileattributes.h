#pragma once

#include <QString>

namespace cv::platform {

// Hidden: the name starts with ".", the FAT hidden attribute is set, or the
// folder is a system folder (those count as hidden and system).
bool isHidden(const QString& windowsPath);
// System: a folder on a kernel file system (proc, sysfs, cgroup, tmpfs below
// /run, /dev or /sys, ...) or the root of another lettered drive than the
// one the path names. Walks never enter folders that are hidden and system.
bool isSystem(const QString& windowsPath);
// Read-only: the owner has no write permission. False when missing.
bool isReadOnly(const QString& windowsPath);

// Never renames: on FAT and exFAT it sets the FAT attribute where the kernel
// allows, elsewhere it does nothing. False only when the file is missing or
// the kernel refused the change.
bool setHidden(const QString& windowsPath, bool hidden);
// Read-only removes every write permission, writable gives the owner one.
// The mode is only touched when it changes (a chmod moves the change time).
bool setReadOnly(const QString& windowsPath, bool readOnly);
// Gives the owner write permission (and clears FAT hidden/system bits).
bool clearAllAttributes(const QString& windowsPath);

} // namespace cv::platform
