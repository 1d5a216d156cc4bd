#pragma once

// What the settings page tests share: the window with the product's pages,
// the way to a settings page, and pictures of pages and boxes.
#include "../ui/screenshots.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/model/pages.h"
#include "manager/page.h"
#include "manager/pageregistry.h"
#include "platform/paths.h"
#include "support/foundation.h"
#include "testsupport/managerharness.h"
#include "testsupport/programs.h"
#include "testsupport/world.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDialog>
#include <QDirIterator>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace settingstest {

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
        h.onBox = [name](QDialog& box) { saveScreenshot(box, name); };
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

    // Job "J" saving the sandbox folder src/J on media set 1, a folder
    // "Ziel" on drive T in `format`.
    void writeBackupJob(int format)
    {
        cv::TFoundation& core = h.form().Core();
        core.WriteInteger(QStringLiteral("Options"), QStringLiteral("FinishSound"), 0);
        h.sandbox.makeDir(QStringLiteral("T/Ziel"));
        cvtest::writeMediaSet(core, 1,
                              {.caption = QStringLiteral("Platte"), .letter = QStringLiteral("T"),
                               .format = format, .folder = QStringLiteral("Ziel")});
        cv::TIniFile job(h.sandbox.jobFile(QStringLiteral("J")));
        job.WriteInteger(QStringLiteral("General"), QStringLiteral("Category"), 4);
        job.WriteString(QStringLiteral("Folder"),
                        cv::platform::toWindowsPath(h.sandbox.path(QStringLiteral("src/J"))) + u'\\',
                        QStringLiteral(";2"));
        job.WriteBool(cv::TargetSection(1), QStringLiteral("Enabled"), true);
        ASSERT_TRUE(job.UpdateFile());
    }
    // Queues "J" as a manual run does and runs the real spooler to its end.
    void runBackupJob()
    {
        cv::TFoundation& core = h.form().Core();
        ASSERT_TRUE(cv::AddSpoolerEntry(core, QStringLiteral("J"), 4, QStringLiteral("11111"),
                                        QDateTime::currentDateTime()));
        const cvtest::ProgramResult r =
            cvtest::runProgram(cvtest::programPath(QStringLiteral("cvexec")), {QStringLiteral("/11")}, {}, 120000);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    }
    // Native paths of every file the run wrote to the target.
    QStringList targetFiles()
    {
        QStringList files;
        QDirIterator it(h.sandbox.path(QStringLiteral("T/Ziel")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    cvtest::ManagerHarness h;
};

} // namespace settingstest
