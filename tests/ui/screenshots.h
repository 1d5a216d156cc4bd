#pragma once

#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

// Saves what a window shows as <build>/screenshots/<name>.png.
inline void saveScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(CV_SCREENSHOT_DIR));
    const QString path = QStringLiteral(CV_SCREENSHOT_DIR) + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path, "PNG")) << qPrintable(path);
}
