// The job page in the real window: element marks, target switches and what
// they write, stepping through the list, notes and the start button.
#include "jobpages.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "manager/application.h"
#include "manager/headerbar.h"
#include "manager/mainform.h"
#include "manager/notesform.h"
#include "manager/pageeditjob.h"
#include "manager/pagejoblist.h"
#include "manager/pagenewjob.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/files.h"
#include "testsupport/managerharness.h"
#include "testsupport/world.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Drives the real main window through the manager harness, with the real job list, new job and job
// pages.
class EditJobTest : public ::testing::Test
{
protected:
    // Media sets 1 to 3 get captions and letters, and set 3 is then disabled. Set 4 is never
    // written, so its switch stays off. The foundation here is a local object used only to write
    // these values.
    EditJobTest()
    {
        TFoundation core;
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        cvtest::writeMediaSet(core, 1, {.caption = u"Festplatte"_s, .letter = u"T"_s});
        cvtest::writeMediaSet(core, 2, {.caption = u"USB-Stick"_s, .letter = u"U"_s});
        cvtest::writeMediaSet(core, 3, {.caption = u"Aus"_s, .letter = u"V"_s});
        core.WriteBool(MediaSetSection(3), u"MediaEnabled"_s, false);
    }
    // Creates the job file with a General header ending in CRLF, then adds each section, key and
    // value triple. A failed open or write records a fatal failure and returns from this helper
    // only.
    void writeJob(const QString& name, const QList<std::array<QString, 3>>& entries = {})
    {
        QFile f(h.sandbox.jobFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\n");
        f.close();
        ASSERT_TRUE(cvtest::writeJobKeys(h.sandbox.jobFile(name), entries));
    }
    // Reaches the job list through menu command 12 and opens the named job with Return. Rows are
    // matched on their first text line; if none matches, the current row stays as it was.
    void openFromList(const QString& job)
    {
        h.skipWelcome();
        h.start({}, cvtest::JobPagesRegistry());
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        ASSERT_TRUE(h.form().OpenMenuCommand(12));
        ASSERT_TRUE(h.awaitPage(TPageId::JobList));
        auto* list = h.find<QListWidget>(u"lvJobs"_s);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().section(u'\n', 0, 0) == job)
                list->setCurrentRow(i);
        list->setFocus();
        h.key(Qt::Key_Return);
        ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    }
    // The switch of target n, found by its object name.
    QCheckBox* target(int n) { return h.find<QCheckBox>(u"swTarget"_s + QString::number(n)); }
    // The path the window is expected to report for a job: the job folder from its start-up data,
    // then the name and .cvj.
    QString jobPath(const QString& name) { return h.form().Startup().jobFolder + name + u".cvj"_s; }

    cvtest::ManagerHarness h;
};

TEST_F(EditJobTest, ShowingAndSteppingNeverWrite)
{
    // A has files and target 1. B has folder and drive elements, target 2 with a run time, and
    // target 3 on a disabled media set. C has no element at all.
    writeJob(u"A"_s, {{u"Files"_s, u"C:\\a.txt"_s, u"1"_s}, {u"Target#1"_s, u"Enabled"_s, u"1"_s}});
    writeJob(u"B"_s, {{u"Folder"_s, u"C:\\b\\"_s, u";2"_s},
                      {u"Drives"_s, u"D:\\"_s, u";2"_s},
                      {u"Target#2"_s, u"Enabled"_s, u"1"_s},
                      {u"Target#2"_s, u"Executed"_s, EncodeHexTimeStamp(QDateTime(QDate(2026, 1, 2), QTime(3, 4)))},
                      {u"Target#3"_s, u"Enabled"_s, u"1"_s}});
    writeJob(u"C"_s);
    // The exact bytes of each file before showing it, compared at the end to show that nothing was
    // written.
    QMap<QString, QByteArray> before;
    for (const QString& j : {u"A"_s, u"B"_s, u"C"_s})
        before[j] = cvtest::readFile(h.sandbox.jobFile(j));
    openFromList(u"A"_s);
    EXPECT_EQ(h.form().Header().Title(), u"Auftrag: A"_s);
    EXPECT_TRUE(h.find<QPushButton>(u"btFiles"_s)->property("cvMarked").toBool());
    EXPECT_FALSE(h.find<QPushButton>(u"btFolders"_s)->property("cvMarked").toBool());
    EXPECT_TRUE(target(1)->isChecked());
    EXPECT_EQ(target(1)->text(), u"Festplatte"_s);
    // Target 1 has no run time, so its tooltip says it has not been used yet.
    EXPECT_EQ(target(1)->toolTip(), u"(noch nicht verwendet)"_s);
    EXPECT_TRUE(h.find<QPushButton>(u"btStart"_s)->isEnabled());
    EXPECT_FALSE(h.find<QToolButton>(u"btPrev"_s)->isEnabled());
    EXPECT_TRUE(h.find<QToolButton>(u"btNext"_s)->isVisible());

    h.click(u"btNext"_s);
    EXPECT_EQ(h.form().Header().Title(), u"Auftrag: B"_s);
    EXPECT_EQ(h.form().OpenJob(), jobPath(u"B"_s));
    EXPECT_TRUE(h.find<QPushButton>(u"btFolders"_s)->property("cvMarked").toBool());
    EXPECT_TRUE(h.find<QPushButton>(u"btDrives"_s)->property("cvMarked").toBool());
    EXPECT_FALSE(target(1)->isChecked());
    EXPECT_TRUE(target(2)->isChecked());
    EXPECT_TRUE(target(2)->toolTip().startsWith(u"(verwendet am "_s)) << target(2)->toolTip().toStdString();
    EXPECT_FALSE(target(3)->isEnabled()) << "media set 3 is disabled";
    EXPECT_FALSE(target(3)->isChecked());
    EXPECT_FALSE(target(4)->isEnabled()) << "media set 4 is not set up";
    // A target's schedule link is enabled only while that target's switch is on.
    EXPECT_TRUE(h.find<QPushButton>(u"lnSchedule2"_s)->isEnabled());
    EXPECT_FALSE(h.find<QPushButton>(u"lnSchedule1"_s)->isEnabled()) << "only while the switch is on";

    h.click(u"btNext"_s);
    EXPECT_EQ(h.form().Header().Title(), u"Auftrag: C"_s);
    EXPECT_FALSE(h.find<QToolButton>(u"btNext"_s)->isEnabled());
    // With no element, every switch, the targets label and the start button are disabled.
    for (int n : {1, 2})
        EXPECT_FALSE(target(n)->isEnabled()) << "no element: no switch";
    EXPECT_FALSE(h.find<QPushButton>(u"btStart"_s)->isEnabled());
    EXPECT_FALSE(h.find<QWidget>(u"lbTargets"_s)->isEnabled());
    // Stepping back twice from C returns to A at the start of the list.
    h.click(u"btPrev"_s);
    h.click(u"btPrev"_s);
    EXPECT_EQ(h.form().Header().Title(), u"Auftrag: A"_s);

    // An element page and back: the same place in the list.
    h.click(u"btFiles"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::JobFiles));
    EXPECT_EQ(h.form().OpenJob(), jobPath(u"A"_s));
    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    // Returning from the element page keeps the position in the list, so stepping on is still
    // possible.
    EXPECT_TRUE(h.find<QToolButton>(u"btNext"_s)->isEnabled());
    for (const QString& j : {u"A"_s, u"B"_s, u"C"_s})
        EXPECT_EQ(cvtest::readFile(h.sandbox.jobFile(j)), before[j]) << j.toStdString();
    EXPECT_FALSE(h.form().JobsChanged());
}

TEST_F(EditJobTest, ASwitchWritesEnabledAndEndsTheImport)
{
    // CheckImport set to 1 marks an imported job. With no target on, the start button is off.
    writeJob(u"Import"_s, {{u"General"_s, u"CheckImport"_s, u"1"_s}, {u"Folder"_s, u"C:\\x\\"_s, u";2"_s}});
    openFromList(u"Import"_s);
    EXPECT_FALSE(h.find<QPushButton>(u"btStart"_s)->isEnabled());
    // Switching a target on writes Enabled for it and resets CheckImport to 0, which also removes
    // the import note from the job list.
    target(2)->click();
    h.pump(10);
    const TIniFile job(jobPath(u"Import"_s));
    EXPECT_EQ(job.ReadString(u"Target#2"_s, u"Enabled"_s), u"1"_s);
    EXPECT_EQ(job.ReadString(u"General"_s, u"CheckImport"_s), u"0"_s);
    EXPECT_TRUE(h.find<QPushButton>(u"btStart"_s)->isEnabled());
    EXPECT_TRUE(h.form().JobsChanged());

    // The context menu entry toggles it off again.
    auto* menu = h.form().findChild<QMenu*>(u"mnTarget2"_s);
    ASSERT_NE(menu, nullptr);
    QAction* toggle = menu->findChild<QAction*>(u"acToggle"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), u"Medium als Ziel deaktivieren"_s);
    // The toggle writes Enabled 0 and turns the switch and the start button off again.
    toggle->trigger();
    h.pump(10);
    EXPECT_EQ(job.ReadString(u"Target#2"_s, u"Enabled"_s), u"0"_s);
    EXPECT_FALSE(target(2)->isChecked());
    EXPECT_FALSE(h.find<QPushButton>(u"btStart"_s)->isEnabled());

    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    const QString text = h.find<QListWidget>(u"lvJobs"_s)->item(0)->text();
    EXPECT_FALSE(text.contains(u"Importierte Konfiguration"_s)) << text.toStdString();
}

TEST_F(EditJobTest, StartRunsAndGoesBackAQueuedJobStays)
{
    writeJob(u"Los"_s, {{u"Folder"_s, u"C:\\x\\"_s, u";2"_s}, {u"Target#1"_s, u"Enabled"_s, u"1"_s}});
    openFromList(u"Los"_s);
    // With the job already queued under its name, the start button shows a message, starts no
    // cvexec and stays on the page.
    ASSERT_TRUE(AddSpoolerEntry(h.program().Core(), u"Los"_s, stUser, AllTargetsMask, QDateTime::currentDateTime()));
    h.click(u"btStart"_s);
    EXPECT_EQ(h.boxTexts, QStringList{u"Dieser Auftrag befindet sich bereits in der Warteschlange."_s});
    EXPECT_FALSE(h.programs.ran(u"cvexec"_s));
    EXPECT_EQ(h.form().CurrentPage(), TPageId::EditJob);

    ClearSpoolerList(h.program().Core());
    // Once the queue is empty, the click runs cvexec with the argument /11 and returns to the job
    // list.
    h.click(u"btStart"_s);
    EXPECT_EQ(h.programs.recorded(u"cvexec"_s), std::optional(QStringList{u"/11"_s}));
    EXPECT_TRUE(h.awaitPage(TPageId::JobList)) << "the start button goes Back";
}

TEST_F(EditJobTest, NotesWindowAndHint)
{
    writeJob(u"N"_s);
    openFromList(u"N"_s);
    EXPECT_FALSE(h.find<QToolButton>(u"imNotes"_s)->isVisible()) << "no notes file";
    h.click(u"lnNotes"_s);
    auto* notes = h.form().findChild<TfNotes*>(u"TfNotes"_s);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->windowTitle(), u"Auftragsnotizen"_s);
    // Text entered with LF line ends is stored with CRLF, while the notes icon's tooltip shows it
    // with LF.
    notes->findChild<QPlainTextEdit*>(u"edNotes"_s)->setPlainText(u"Zeile 1\nZeile 2"_s);
    notes->findChild<QPushButton*>(u"btOk"_s)->click();
    h.pump(20);
    EXPECT_EQ(ReadJobNotes(jobPath(u"N"_s)), u"Zeile 1\r\nZeile 2"_s);
    EXPECT_TRUE(h.find<QToolButton>(u"imNotes"_s)->isVisible());
    EXPECT_EQ(h.find<QToolButton>(u"imNotes"_s)->toolTip(), u"Zeile 1\nZeile 2"_s);
}

} // namespace

namespace {

TEST_F(EditJobTest, EveryJobPageIsReachableByKeyboardWithNames)
{
    writeJob(u"K"_s, {{u"Files"_s, u"C:\\a.txt"_s, u"1"_s}});
    // Notes make the notes icon visible, so that control is included in the check.
    ASSERT_TRUE(WriteJobNotes(cvtest::windowsForm(h.sandbox.jobFile(u"K"_s)), u"Notiz"_s));
    openFromList(u"K"_s);
    // Joining the faults into one string lists every fault in the failure message.
    EXPECT_EQ(h.accessibilityFaults().join(u", "_s).toStdString(), "");
    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    EXPECT_EQ(h.accessibilityFaults().join(u", "_s).toStdString(), "");
    h.form().OpenPage(TPageId::NewJob);
    ASSERT_TRUE(h.awaitPage(TPageId::NewJob));
    h.find<QListWidget>(u"lvTemplates"_s)->setCurrentRow(6); // the location question is enabled
    EXPECT_EQ(h.accessibilityFaults().join(u", "_s).toStdString(), "");
}

} // namespace
