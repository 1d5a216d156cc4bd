#pragma once

#include <QPixmap>

namespace cv::manager {

// The pictures of the main menu, drawn in the executor's manner (blue plate,
// white glyph) at the given size in device-independent pixels: one per
// command number (11 ... 33).
QPixmap MenuPicture(int commandNumber, int size, qreal devicePixelRatio);
// The program picture of the information page.
QPixmap ProgramPicture(int size, qreal devicePixelRatio);

} // namespace cv::manager
