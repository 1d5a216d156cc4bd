#pragma once

#include <QPixmap>

namespace cv::manager {

// Pictures of the job pages, drawn like the menu's (plate with a glyph) at
// a size in device-independent pixels.
// Categories 0 ... 10 ("ICON_PICTURES" ... "ICON_OTHER"); `marked` adds the
// attention sign of imported or failed jobs.
QPixmap CategoryPicture(int category, int size, qreal devicePixelRatio, bool marked = false);
// Templates 1 ... 16 ("TEMPLATE_MYPICTURES" ... "TEMPLATE_CORVANE").
QPixmap TemplatePicture(int number, int size, qreal devicePixelRatio);
// The notes sign of the job page.
QPixmap NotesPicture(int size, qreal devicePixelRatio);

} // namespace cv::manager
