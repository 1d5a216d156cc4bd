#pragma once

// What the settings page tests share: the window with the product's pages,
// the way to a settings page, and pictures of pages and boxes.
#include "manager/mainform.h"
#include "manager/model/pages.h"
#include "manager/page.h"
#include "manager/pageregistry.h"
#include "testsupport/managerharness.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace settingstest {

inline QString screenshotSuffix()
{
    return qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? QStringLiteral("@2x") : QString();
}

// build/screenshots/<name>[@2x].png
inline void screenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(CV_SCREENSHOT_DIR));
    const QString path = QStringLiteral(CV_SCREENSHOT_DIR) + u'/' + name + screenshotSuffix() + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

class SettingsPageTest : public ::testing::Test
{
protected:
    // Starts the window at the menu with the product's pages.
    void startAtMenu()
    {
        h.skipWelcome();
        h.start({}, cv::manager::TPageRegistry::Product());
        ASSERT_TRUE(h.awaitPage(cv::manager::TPageId::Menu));
        h.form().resize(1024, 768);
    }
    // Menu "Optionen", then the bar button `barButton`.
    void openFromOptions(const QString& barButton, cv::manager::TPageId page)
    {
        if (h.form().CurrentPage() != cv::manager::TPageId::Options) {
            if (h.form().CurrentPage() != cv::manager::TPageId::Menu)
                h.form().Back(true);
            ASSERT_TRUE(h.awaitPage(cv::manager::TPageId::Menu));
            h.key(Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
            ASSERT_TRUE(h.awaitPage(cv::manager::TPageId::Options));
        }
        h.click(barButton);
        ASSERT_TRUE(h.awaitPage(page));
        h.pump(20);
    }
    // Boxes are pictured under `name` while set.
    void pictureBoxesAs(const QString& name)
    {
        h.onBox = [name](QDialog& box) { screenshot(box, name); };
    }
    // The next text question is answered with `text` ("OK").
    void answerTextWith(const QString& text)
    {
        h.onBox = [text](QDialog& box) {
            if (auto* edit = box.findChild<QLineEdit*>(QStringLiteral("edText")))
                edit->setText(text);
        };
        h.answers.append(QStringLiteral("ok"));
    }

    cvtest::ManagerHarness h;
};

} // namespace settingstest
