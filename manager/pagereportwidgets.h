#pragma once

#include <QPushButton>
#include <QString>

namespace cv::manager {

// A link of the report and protocol pages: a flat button that looks like a
// hyperlink, plays the click sound and works by keyboard.
inline QPushButton* MakeReportLink(const QString& text, const QString& objectName)
{
    auto* link = new QPushButton(text);
    link->setObjectName(objectName);
    link->setFlat(true);
    link->setProperty("cvHotLabel", true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(
        QStringLiteral("QPushButton { color: #1a5fb4; padding: 3px 6px; }"
                       "QPushButton:hover, QPushButton:focus { text-decoration: underline; }"));
    return link;
}

} // namespace cv::manager
