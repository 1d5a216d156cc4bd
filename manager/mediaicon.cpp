/*
 * Maps a media type number to one of the style's standard drive icons; 2 to 5 have their own icons
 * and every other number, including unknown ones, gets the hard disk icon.
 */
#include "manager/mediaicon.h"

#include <QStyle>

namespace cv::manager {

QIcon MediaTypeIcon(const QStyle& style, int mediaType)
{
    switch (mediaType) {
    case 2:
        return style.standardIcon(QStyle::SP_DriveCDIcon);
    case 3:
        return style.standardIcon(QStyle::SP_DriveFDIcon);
    case 4:
    case 5:
        return style.standardIcon(QStyle::SP_DriveNetIcon);
    default:
        return style.standardIcon(QStyle::SP_DriveHDIcon);
    }
}

} // namespace cv::manager
