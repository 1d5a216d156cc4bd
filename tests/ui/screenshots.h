#pragma once

#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

// "@2x" while the window tests run at 200 %.
inline QString screenshotSuffix()
{
    return qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? QStringLiteral("@2x") : QString();
}

// Saves what a window shows as <build>/screenshots/<name>[@2x].png.
inline void saveScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(CV_SCREENSHOT_DIR));
    const QString path = QStringLiteral(CV_SCREENSHOT_DIR) + u'/' + name + screenshotSuffix() + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path, "PNG")) << qPrintable(path);
}
