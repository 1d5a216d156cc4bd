// What the window tests of the sources pages, the overview and the estimate share.
#pragma once

#include "../ui/screenshots.h"
#include "manager/mainform.h"
#include "manager/pagejobfiles.h"
#include "manager/pagejobfiletypes.h"
#include "manager/pagejobfolders.h"
#include "manager/pagejoboverview.h"
#include "manager/pagespaceoverview.h"
#include "platform/paths.h"
#include "testsupport/managerharness.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

namespace cvtest {

inline cv::manager::TPageRegistry SourcesRegistry()
{
    using namespace cv::manager;
    TPageRegistry registry = StandInRegistry();
    registry.Register(TPageId::JobFiles, [](TfCVUI5& f) { return std::make_unique<TPageJobFiles>(f); }, true);
    registry.Register(TPageId::JobFileTypes, [](TfCVUI5& f) { return std::make_unique<TPageJobFileTypes>(f); });
    registry.Register(TPageId::JobFolders, [](TfCVUI5& f) { return std::make_unique<TPageJobFolders>(f); });
    registry.Register(TPageId::JobOverview, [](TfCVUI5& f) { return std::make_unique<TPageJobOverview>(f); });
    registry.Register(TPageId::SpaceOverview, [](TfCVUI5& f) { return std::make_unique<TPageSpaceOverview>(f); });
    return registry;
}

// Chooses `path` (entries separated by "/") in the next popup menu.
inline void ChooseInNextMenu(const QStringList& path)
{
    // The zero-delay timer runs once the event loop turns, which is after the menu opened by the
    // caller is showing.
    QTimer::singleShot(0, [path] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QMenu* top = menu;
        for (qsizetype i = 0; i < path.size(); ++i) {
            QAction* hit = nullptr;
            // If several entries share a text, the last one wins.
            for (QAction* a : menu->actions())
                if (a->text() == path.at(i))
                    hit = a;
            // Closing the top menu on a miss keeps an open popup from holding up the rest of the
            // test.
            if (!hit) {
                ADD_FAILURE() << "no menu entry " << path.at(i).toStdString();
                top->close();
                return;
            }
            // Every part of the path but the last names a submenu to descend into.
            if (i + 1 < path.size()) {
                menu = hit->menu();
                continue;
            }
            // The whole menu tree is closed before the action fires, so any dialog the action
            // opens is not under an open popup.
            top->close();
            if (hit->isEnabled())
                hit->trigger();
            else
                ADD_FAILURE() << "disabled: " << path.at(i).toStdString();
        }
    });
}

// A harness with the sources pages built, the sandbox root as drive C:,
// a German locale and a job "Daten" open on the job page.
class SourcesTest : public ::testing::Test
{
protected:
    // The German locale is set before start, so the page texts match the German strings the tests
    // compare. C: maps to the sandbox root and D: to its D folder, which must exist before the
    // pages list drives.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        h.sandbox.setDrives(QStringLiteral("C=%R;D=%R/D"));
        h.sandbox.makeDir(QStringLiteral("D"));
        jobNative = h.sandbox.jobFile(QStringLiteral("Daten"));
        // A minimal job with only a category.
        writeJob("[General]\r\nCategory=1\r\n");
        job = cv::platform::toWindowsPath(jobNative);
        h.skipWelcome();
        // Starts the window with the real sources pages. Then opens the job "Daten" on EditJob,
        // the page a successful save returns to.
        h.start({}, SourcesRegistry());
        ASSERT_TRUE(h.awaitPage(cv::manager::TPageId::Menu));
        h.form().resize(1024, 768);
        h.form().SetOpenJob(job);
        h.form().OpenPage(cv::manager::TPageId::EditJob);
    }
    // writeFile takes a sandbox-relative path, so the absolute jobNative is made relative to the
    // root first.
    void writeJob(const QByteArray& text) { h.sandbox.writeFile(QDir(h.sandbox.root()).relativeFilePath(jobNative), text); }
    // Gives the Windows form of a sandbox path, the form the pages show and the job file stores,
    // for example as Files keys.
    QString windows(const QString& relative) { return cv::platform::toWindowsPath(h.sandbox.path(relative)); }
    void open(cv::manager::TPageId page)
    {
        h.form().OpenPage(page);
        // An ASSERT inside a helper returns only from the helper, and the calling test goes on
        // after the failure.
        ASSERT_EQ(h.form().CurrentPage(), page);
        h.pump(20);
    }

    ManagerHarness h;
    // jobNative is the job file's path on the host; job is its Windows form, which is handed to
    // the window.
    QString jobNative;
    QString job;
};

} // namespace cvtest
