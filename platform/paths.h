#pragma once

#include <QString>

namespace cv::platform {

// "C:\home\anna\a.txt" -> "/home/anna/a.txt" through the drive table; "\" and
// "/" both separate; a leading "\\?\" is dropped; a trailing separator is
// kept. Empty when the path has no mapped drive letter (or the drive has no
// readable root, as an optical writer without a mounted disc).
QString toNativePath(const QString& windowsPath);

// "/home/anna/" -> "C:\home\anna\": the drive with the longest root holding
// the path wins. Empty when no drive holds it, when it is not absolute, or
// when one of its names cannot be expressed in Windows form.
QString toWindowsPath(const QString& nativePath);

// True when the Windows-form path names an existing file (not a folder).
bool isExistingFile(const QString& windowsPath);

// False for names with "\", a control character (U+0000-U+001F) or ">":
// they cannot pass the product's text formats. Empty names are false too.
bool isExpressibleName(QStringView nativeName);

} // namespace cv::platform
