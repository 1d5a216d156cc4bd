/*
 * These tests drive the manager's main window through cvtest::ManagerHarness h. It starts and
 * stops the program, sends keys, clicks named widgets and drops, answers message boxes from
 * h.answers, and records their texts in h.boxTexts and the sounds played in h.services.sounds. The
 * tests check menu commands and their sounds, first-run and import handling, the back path between
 * pages with its unsaved-changes question, the busy guard, drops, bus notices and accessibility.
 * Most tests start at the menu with the welcome skipped and reach deeper pages through
 * openFromJobPage, so Back walks page, job page, job list, menu. The last test checks which files
 * RunsWhenOpened treats as runnable.
 */
#include "manager/application.h"
#include "manager/desktopservices.h"
#include "manager/headerbar.h"
#include "manager/mainform.h"
#include "manager/standinpage.h"
#include "platform/notifier.h"
#include "support/foundation.h"
#include "support/settingsdb.h"
#include "testsupport/busrecorder.h"
#include "testsupport/managerharness.h"

#include <QDialog>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

TStandInPage* standIn(TfCVUI5& form, TPageId id)
{
    // Returns null when the page for id is not a TStandInPage.
    return dynamic_cast<TStandInPage*>(form.Page(id));
}

class MainFormTest : public ::testing::Test
{
protected:
    void startAtMenu(const QStringList& args = {})
    {
        // Skipping the welcome makes a first start end at the menu, not at the options page as in
        // FirstRunWelcomesOnceAndOpensTheOptions.
        h.skipWelcome();
        h.start(args);
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    }
    TFoundation& core() { return h.program().Core(); }
    // Menu -> job list -> job page -> `page`, as the pages will.
    void openFromJobPage(TPageId page)
    {
        // Command 12 is the job list, as the key table below shows. Each OpenPage adds a step to
        // the return path that Back and Escape later walk.
        ASSERT_TRUE(h.form().OpenMenuCommand(12));
        h.form().OpenPage(TPageId::EditJob);
        h.form().OpenPage(page);
        ASSERT_EQ(h.form().CurrentPage(), page);
    }

    cvtest::ManagerHarness h;
};

// number is the menu command, key and text make the key event sent, and page is the page that must
// open.
struct MenuKey
{
    int number;
    int key;
    const char* text;
    TPageId page;
};

TEST_F(MainFormTest, EveryMenuKeyOpensItsPageWithTheRunSound)
{
    startAtMenu();
    // Command 12 appears twice, because both ü and ; must open the job list.
    const QList<MenuKey> keys = {
        {11, Qt::Key_N, "n", TPageId::NewJob},  {12, Qt::Key_Udiaeresis, "ü", TPageId::JobList},
        {13, Qt::Key_A, "a", TPageId::Execute}, {21, Qt::Key_W, "w", TPageId::Restore},
        {22, Qt::Key_R, "r", TPageId::Report},  {23, Qt::Key_P, "p", TPageId::Protocol},
        {31, Qt::Key_O, "o", TPageId::Options}, {32, Qt::Key_E, "e", TPageId::WorstCase},
        {33, Qt::Key_I, "i", TPageId::About},   {12, Qt::Key_Semicolon, ";", TPageId::JobList},
    };
    for (const MenuKey& k : keys) {
        // Cleared each round so value(0) is the first sound of this command alone.
        h.services.sounds.clear();
        h.key(k.key, Qt::NoModifier, QString::fromUtf8(k.text));
        EXPECT_TRUE(h.awaitPage(k.page)) << "command " << k.number;
        EXPECT_EQ(h.services.sounds.value(0), u"WAVE_RUN"_s) << "command " << k.number;
        EXPECT_EQ(h.form().Header().Title(), PageInfo(k.page).title) << "command " << k.number;
        h.key(Qt::Key_Escape);
        ASSERT_TRUE(h.awaitPage(TPageId::Menu)) << "command " << k.number;
        EXPECT_TRUE(h.services.sounds.contains(u"WAVE_BACK"_s));
    }
}

TEST_F(MainFormTest, CommandsOfUnbuiltPagesAreDisabled)
{
    h.skipWelcome();
    h.start({}, TPageRegistry::Product());
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    EXPECT_TRUE(h.find<QToolButton>(u"cmd33"_s)->isEnabled());
    EXPECT_TRUE(h.find<QToolButton>(u"cmd23"_s)->isEnabled()); // the protocol stand-in
    for (const char* name : {"cmd11", "cmd12", "cmd21", "cmd31"}) // job list, new job, restore, options
        EXPECT_TRUE(h.find<QToolButton>(QString::fromLatin1(name))->isEnabled()) << name;
    for (const char* name : {"cmd13", "cmd22", "cmd32"})
        EXPECT_FALSE(h.find<QToolButton>(QString::fromLatin1(name))->isEnabled()) << name;
    // a is the key of disabled command 13. The menu must stay, and no run sound may play.
    h.key(Qt::Key_A, Qt::NoModifier, u"a"_s);
    h.pump(500);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Menu);
    EXPECT_FALSE(h.services.sounds.contains(u"WAVE_RUN"_s));
}

TEST_F(MainFormTest, StartPlaysStartupAndShowLogOpensTheProtocolWithoutIt)
{
    startAtMenu();
    EXPECT_TRUE(h.services.sounds.contains(u"WAVE_STARTUP"_s));
    h.stop();

    h.services.sounds.clear();
    // /SHOWLOG opens the protocol page straight away, and this start must not play the startup
    // sound.
    h.start({u"/SHOWLOG"_s}, TPageRegistry::Product());
    ASSERT_TRUE(h.awaitPage(TPageId::Protocol));
    EXPECT_FALSE(h.services.sounds.contains(u"WAVE_STARTUP"_s));
    h.click(u"btBack"_s);
    EXPECT_TRUE(h.awaitPage(TPageId::Menu));
}

TEST_F(MainFormTest, FirstRunWelcomesOnceAndOpensTheOptions)
{
    QWidget* boxParent = nullptr;
    // Records the parent of every box shown, so the assert below can check that the welcome is
    // owned by the main window.
    h.onBox = [&boxParent](QDialog& box) { boxParent = box.parentWidget(); };
    h.start();
    ASSERT_TRUE(h.awaitPage(TPageId::Options, 8000));
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_EQ(boxParent, &h.form()) << "the welcome opens over the main window";
    EXPECT_TRUE(h.boxTexts[0].startsWith(u"Herzlich willkommen..."_s));
    // The first run stores a non-empty FirstRunDone, which is why the second start below shows no
    // box and stays at the menu.
    EXPECT_FALSE(core().ReadString(u"Info"_s, u"FirstRunDone"_s, {}).isEmpty());
    h.stop();

    h.start();
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    // Runs the event loop for 1.5 s so that a welcome or page switch arriving after the menu would
    // still be counted.
    h.pump(1500);
    EXPECT_EQ(h.boxTexts.size(), 1);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Menu);
}

TEST_F(MainFormTest, ALastBackupMeansNoWelcomeAndTheImportRunsWhileNotDone)
{
    {
        // Inside this block, so c and db are destroyed before h.start opens the same settings.
        TFoundation c;
        ConfigureCore(c);
        ASSERT_TRUE(c.Open());
        // A stored last backup time counts as earlier use, so no welcome appears.
        c.WriteString(u"Info"_s, u"LastBackupTime"_s, u"6A000000"_s);
        // The earlier generation's job folder, empty: the import has nothing to do but finishes.
        h.sandbox.makeDir(u"T/old"_s);
        SettingsDb db(h.sandbox.hkcuPath());
        ASSERT_TRUE(db.open());
        // The import finds the earlier generation's data through this BackupData value pointing at
        // T:\old\.
        ASSERT_TRUE(db.setValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"_s,
                                SettingsValue::fromText(u"BackupData"_s, u"T:\\old\\"_s)));
    }
    h.start();
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    h.pump(1500);
    EXPECT_TRUE(h.boxTexts.isEmpty());
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Menu);
    // FirstRunDone stays unset, yet ImportDone is set, so the import ran without the first-run
    // path.
    EXPECT_TRUE(core().ReadString(u"Info"_s, u"FirstRunDone"_s, {}).isEmpty());
    EXPECT_TRUE(core().ReadBool(u"Info"_s, u"ImportDone"_s, false));
}

// Four inputs that must all behave as Back, including the unsaved-changes question.
enum class BackWay { Button, Esc, AltLeft, MouseBack };

class DirtyBack : public MainFormTest, public ::testing::WithParamInterface<BackWay>
{
protected:
    void goBack()
    {
        switch (GetParam()) {
        case BackWay::Button:
            h.click(u"btBack"_s);
            break;
        case BackWay::Esc:
            h.key(Qt::Key_Escape);
            break;
        case BackWay::AltLeft:
            h.key(Qt::Key_Left, Qt::AltModifier);
            break;
        case BackWay::MouseBack:
            h.mouseBack();
            break;
        }
    }
};

TEST_P(DirtyBack, NoKeepsPageAndChangesYesLeaves)
{
    startAtMenu();
    openFromJobPage(TPageId::JobFileTypes);
    h.type(u"edStandIn"_s, u"*.odt"_s);
    ASSERT_TRUE(h.form().IsDirty());

    // The first answer refuses: page, text and dirty state stay, and no back sound plays. The
    // second answer accepts: the form leaves to EditJob and is no longer dirty.
    h.answers = {u"nein"_s};
    goBack();
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_EQ(h.boxTexts[0], UnsavedChangesQuestion());
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobFileTypes);
    EXPECT_EQ(h.find<QLineEdit>(u"edStandIn"_s)->text(), u"*.odt"_s);
    EXPECT_TRUE(h.form().IsDirty());
    EXPECT_FALSE(h.services.sounds.contains(u"WAVE_BACK"_s));

    h.answers = {u"ja"_s};
    goBack();
    EXPECT_EQ(h.boxTexts.size(), 2);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::EditJob);
    EXPECT_FALSE(h.form().IsDirty());
    EXPECT_TRUE(h.services.sounds.contains(u"WAVE_BACK"_s));
}

INSTANTIATE_TEST_SUITE_P(Ways, DirtyBack,
                         ::testing::Values(BackWay::Button, BackWay::Esc, BackWay::AltLeft,
                                           BackWay::MouseBack));

TEST_F(MainFormTest, BackFollowsTheReturnPathAndCtrlBackGoesHome)
{
    startAtMenu();
    openFromJobPage(TPageId::TargetOptions);
    // Each Escape leaves one page: TargetOptions2, then TargetOptions, EditJob, JobList, and
    // finally the menu.
    h.form().OpenPage(TPageId::TargetOptions2);
    h.key(Qt::Key_Escape);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::TargetOptions);
    h.key(Qt::Key_Escape);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::EditJob);
    h.key(Qt::Key_Escape);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobList);
    h.key(Qt::Key_Escape);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Menu);

    openFromJobPage(TPageId::TargetOptions);
    // Ctrl+Escape skips the return path and goes straight to the menu.
    h.key(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Menu);
}

TEST_F(MainFormTest, NothingHappensWhileBusy)
{
    startAtMenu();
    openFromJobPage(TPageId::JobFiles);
    {
        // While the TBusy guard lives, Back returns false and Alt+Left or the back button do
        // nothing. Escape only requests a cancel, which busy.Cancel() reports afterwards. The page
        // receives none of these keys.
        TfCVUI5::TBusy busy(h.form());
        EXPECT_FALSE(h.form().Back());
        h.key(Qt::Key_Left, Qt::AltModifier);
        h.click(u"btBack"_s);
        EXPECT_EQ(h.form().CurrentPage(), TPageId::JobFiles);
        EXPECT_FALSE(busy.Cancel());
        h.key(Qt::Key_Escape); // cancels the listing, does not leave
        EXPECT_TRUE(busy.Cancel());
        EXPECT_EQ(h.form().CurrentPage(), TPageId::JobFiles);
        EXPECT_TRUE(standIn(h.form(), TPageId::JobFiles)->Keys().isEmpty());
    }
    // With the guard gone, Escape acts as Back again.
    h.key(Qt::Key_Escape);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::EditJob);
}

TEST_F(MainFormTest, DeleteInATextFieldEditsTheFieldNotThePage)
{
    startAtMenu();
    ASSERT_TRUE(h.form().OpenMenuCommand(12));
    h.type(u"edStandIn"_s, u"abc"_s);
    // Home then Delete removes the first character: "abc" becomes "bc". The page must not see the
    // Delete key.
    h.key(Qt::Key_Home);
    h.key(Qt::Key_Delete);
    EXPECT_EQ(h.find<QLineEdit>(u"edStandIn"_s)->text(), u"bc"_s);
    TStandInPage* page = standIn(h.form(), TPageId::JobList);
    EXPECT_FALSE(page->Keys().contains(Qt::Key_Delete));
    // Off the field, Delete is the page's.
    h.find<QLineEdit>(u"edStandIn"_s)->clearFocus();
    h.form().setFocus();
    h.key(Qt::Key_Delete);
    EXPECT_TRUE(page->Keys().contains(Qt::Key_Delete));
}

TEST_F(MainFormTest, SaveLinksStayOnTheFailedWrite)
{
    startAtMenu();
    openFromJobPage(TPageId::JobFiles);
    h.type(u"edStandIn"_s, u"x"_s);
    // SaveAndBack calls the write function first. false keeps the page and its dirty state. true
    // leaves without asking, since nothing is unsaved.
    EXPECT_FALSE(h.form().SaveAndBack([] { return false; }));
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobFiles);
    EXPECT_TRUE(h.form().IsDirty());
    EXPECT_TRUE(h.form().SaveAndBack([] { return true; }));
    EXPECT_EQ(h.form().CurrentPage(), TPageId::EditJob);
    EXPECT_TRUE(h.boxTexts.isEmpty()); // saved: no question
}

TEST_F(MainFormTest, DropsGoToPagesThatTakeThemElseBeep)
{
    startAtMenu();
    const QString folder = h.sandbox.makeDir(u"T/docs"_s);
    const QString file = h.sandbox.writeFile(u"T/docs/a.txt"_s, "a");
    // Beeps count refusals. The menu refuses the file (1), and JobFiles refuses a folder (2). It
    // takes the file, which arrives as the Windows path T:\docs\a.txt with no beep.
    h.drop({file});
    EXPECT_EQ(h.services.beeps, 1); // the menu takes nothing

    openFromJobPage(TPageId::JobFiles);
    TStandInPage* page = standIn(h.form(), TPageId::JobFiles);
    h.drop({folder});
    EXPECT_EQ(h.services.beeps, 2);
    EXPECT_TRUE(page->DroppedPaths().isEmpty());
    h.drop({file});
    EXPECT_EQ(h.services.beeps, 2);
    EXPECT_EQ(page->DroppedPaths(), QStringList{u"T:\\docs\\a.txt"_s});
}

TEST_F(MainFormTest, ARealNoticeReachesTheOpenPageOnce)
{
    // TDBusNotifier needs a real session bus. Without one the test is skipped, not failed.
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    startAtMenu();
    ASSERT_TRUE(h.form().OpenMenuCommand(12));
    TDBusNotifier().Notify(25, 0);
    // Both notices are sent, but the job list must record only 25, and only once.
    TDBusNotifier().Notify(21, 0); // not for the pages
    h.pump(400);
    EXPECT_EQ(standIn(h.form(), TPageId::JobList)->Notices(), QList<int>{25});
}

TEST_F(MainFormTest, JobsChangedSendsTwelveOnThePageChangeAndAtClose)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    cvtest::BusRecorder bus;
    startAtMenu();
    openFromJobPage(TPageId::TargetSchedule);
    // Discards messages sent during start and navigation, so only the ones below are compared.
    bus.drain();
    // SetJobsChanged only marks a change. The next page change sends 12 once and clears the mark,
    // and a mark still set at stop sends 12 at close.
    h.form().SetJobsChanged();
    h.key(Qt::Key_Escape);
    EXPECT_EQ(bus.drain(), QList<int>{12});
    h.key(Qt::Key_Escape);
    EXPECT_TRUE(bus.drain().isEmpty()); // once
    h.form().SetJobsChanged();
    h.stop();
    EXPECT_EQ(bus.drain(), QList<int>{12});
}

TEST_F(MainFormTest, MenuAndProgramInformationAreReachableByKeyboardWithNames)
{
    startAtMenu();
    // On failure the joined list names every fault found.
    EXPECT_TRUE(h.accessibilityFaults().isEmpty()) << h.accessibilityFaults().join(u", "_s).toStdString();
    h.key(Qt::Key_I, Qt::NoModifier, u"i"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::About));
    EXPECT_TRUE(h.accessibilityFaults().isEmpty()) << h.accessibilityFaults().join(u", "_s).toStdString();
    EXPECT_TRUE(h.find<QLabel>(u"lbBuild"_s)->text().startsWith(u"Build: 5."_s));
}

TEST(DesktopServices, ProgramsAndLaunchersAreNeverOpenedAsDocuments)
{
    cvtest::Sandbox sandbox;
    const QString script = sandbox.writeFile(u"T/run.sh"_s, "#!/bin/sh\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString noExecBit = sandbox.writeFile(u"T/tool.sh"_s, "#!/bin/sh\necho\n");
    EXPECT_TRUE(RunsWhenOpened(script));
    EXPECT_TRUE(RunsWhenOpened(noExecBit)); // a shell script, even without the bit
    EXPECT_TRUE(RunsWhenOpened(sandbox.writeFile(u"T/app.desktop"_s, "[Desktop Entry]\n")));
    EXPECT_FALSE(RunsWhenOpened(sandbox.writeFile(u"T/brief.txt"_s, "Hallo\n")));
    EXPECT_FALSE(RunsWhenOpened(sandbox.makeDir(u"T/folder"_s)));
}

} // namespace
