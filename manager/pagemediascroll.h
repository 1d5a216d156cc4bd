#pragma once

class QLayout;
class QWidget;

namespace cv::manager {

// The questions of a media page in a scroll area that follows the keyboard
// focus, so that the page stays usable at 1024x768 and 200 %.
QWidget* MakeMediaScroll(QLayout* content);

} // namespace cv::manager
