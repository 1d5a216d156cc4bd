#pragma once

#include <QIcon>

class QStyle;

namespace cv::manager {

// The picture of a media type in lists and menus: optical, removable,
// network and FTP, else hard disk.
QIcon MediaTypeIcon(const QStyle& style, int mediaType);

} // namespace cv::manager
