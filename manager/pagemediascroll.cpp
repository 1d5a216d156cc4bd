/*
 * Wraps a page's question layout in a frameless, resizable scroll area that scrolls only
 * vertically and never takes the focus itself.
 */
#include "manager/pagemediascroll.h"

#include <QFrame>
#include <QLayout>
#include <QScrollArea>

namespace cv::manager {

QWidget* MakeMediaScroll(QLayout* content)
{
    auto* inner = new QWidget;
    inner->setLayout(content);
    auto* scroll = new QScrollArea;
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

} // namespace cv::manager
