#pragma once

#include "platform/drives.h"

#include <QStringList>

namespace cv::platform {

// Parses CORVANE_DRIVES: entries "L=root[,type][,capacity][,folder]" separated
// by ";". type is fixed (default), removable, network, optical or unknown.
// For optical entries root is the libburn address (e.g. "stdio:/tmp/d.img"),
// capacity the emulated size (K/M/G/T suffix, powers of 1024) and an optional
// absolute folder the place where the disc's content can be read.
// Bad entries are left out and described in errors.
QList<Drive> parseDriveOverride(const QString& spec, QStringList* errors = nullptr);

// "700M" -> 734003200; -1 when not a size.
qint64 parseCapacity(const QString& text);

} // namespace cv::platform
