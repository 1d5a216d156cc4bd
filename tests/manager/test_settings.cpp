// The general and advanced options pages in the real window.
#include "executor/reports/emailreport.h"
#include "executor/run/startsettings.h"
#include "jobmodel/launch.h"
#include "manager/application.h"
#include "manager/model/generaloptions.h"
#include "manager/model/jobmonitor.h"
#include "platform/noticelistener.h"
#include "platform/paths.h"
#include "support/apppaths.h"
#include "support/foundation.h"
#include "test_settings_support.h"
#include "testsupport/programs.h"
#include "testsupport/smtpserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Builds on SettingsPageTest for the harness h and its start and navigation helpers. core() is the
// running window's own store, so reads there see what a save wrote.
class GeneralPageTest : public settingstest::SettingsPageTest
{
protected:
    TFoundation& core() { return h.form().Core(); }
    void openGeneral() { openFromOptions(u"btBarGeneral"_s, TPageId::General); }
    void openAdvanced()
    {
        // An ASSERT inside these helpers only returns from the helper, so a failed page change
        // shows up in the next checks.
        openGeneral();
        h.click(u"lnAdvanced"_s);
        ASSERT_TRUE(h.awaitPage(TPageId::GeneralEx));
    }
    void save(TPageId expectedAfter)
    {
        h.click(u"lnSave"_s);
        // awaitPage fails when a save is refused; the box texts then show why.
        EXPECT_TRUE(h.awaitPage(expectedAfter)) << h.boxTexts.join(u'\n').toStdString();
    }
    QCheckBox* check(const char* name) { return h.find<QCheckBox>(QString::fromLatin1(name)); }
    QComboBox* combo(const char* name) { return h.find<QComboBox>(QString::fromLatin1(name)); }
    QLineEdit* edit(const char* name) { return h.find<QLineEdit>(QString::fromLatin1(name)); }
    void replaceText(const QString& name, const QString& text)
    {
        // Selecting all first makes the typed text replace the old value.
        h.find<QLineEdit>(name)->selectAll();
        h.type(name, text);
    }
};

TEST_F(GeneralPageTest, EmptyStoreShowsTheDefaults)
{
    startAtMenu();
    // The O key on the main menu opens the options bar.
    h.key(Qt::Key_O, Qt::NoModifier, u"o"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Options));
    saveScreenshot(h.form(), u"options-bar"_s);
    EXPECT_TRUE(h.accessibilityFaults().isEmpty()) << h.accessibilityFaults().join(u'\n').toStdString();
    openGeneral();
    saveScreenshot(h.form(), u"general-default"_s);
    // On an empty store all seven of these boxes start checked.
    for (const char* name : {"cbAutorun", "cbPlaySounds", "cbHighPrio", "cbProgressEx", "cbUserGrouping",
                             "cbCategoryGrouping", "cbAddFolderIcons"})
        EXPECT_TRUE(check(name)->isChecked()) << name;
    EXPECT_EQ(check("cbAddFolderIcons")->text(), u"Speicherordner-Symbole automatische anpassen "_s);
    EXPECT_EQ(combo("cmbHotKey1")->currentText(), u"B"_s);
    EXPECT_EQ(combo("cmbHotKey2")->currentText(), u"X"_s);
    EXPECT_EQ(combo("cmbAdvisorInterval")->currentText(), u"(deaktiviert)"_s);
    EXPECT_EQ(edit("edDataPath")->text(), dataPath(core()));
    EXPECT_EQ(edit("edTempPath")->text(), tempPath(core()));
    EXPECT_FALSE(h.form().IsDirty());
    EXPECT_TRUE(h.accessibilityFaults().isEmpty()) << h.accessibilityFaults().join(u'\n').toStdString();

    h.click(u"lnAdvanced"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::GeneralEx));
    saveScreenshot(h.form(), u"generalex-default"_s);
    for (const char* name : {"cbMirrorCleanup", "cbEmailReport", "cbAuthType"})
        EXPECT_FALSE(check(name)->isChecked()) << name;
    EXPECT_EQ(edit("edCleanupDelay")->text(), u"14"_s);
    EXPECT_EQ(combo("cmbLevel")->currentText(), u"Immer"_s);
    for (const char* name : {"edTo", "edFrom", "edHost", "edUsername", "edMailPassword"})
        EXPECT_TRUE(edit(name)->text().isEmpty()) << name;
    EXPECT_EQ(edit("edMailPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit("edMailPassword")->maxLength(), 32);
    EXPECT_TRUE(h.accessibilityFaults().isEmpty()) << h.accessibilityFaults().join(u'\n').toStdString();
}

TEST_F(GeneralPageTest, SavedValuesReachTheExecutorsReaders)
{
    startAtMenu();
    // The listener is created before the save, so the SettingsSavedCode notice is not missed.
    TNoticeListener listener;
    QList<int> notices;
    QObject::connect(&listener, &TNoticeListener::Notice, [&notices](int code, int) { notices.append(code); });

    openGeneral();
    // These five boxes go from checked to unchecked; Autorun and PlaySounds stay on.
    for (const char* name : {"cbHighPrio", "cbProgressEx", "cbUserGrouping", "cbCategoryGrouping",
                             "cbAddFolderIcons"})
        check(name)->click();
    combo("cmbHotKey1")->setCurrentText(u"-"_s);
    combo("cmbHotKey2")->setCurrentText(u"Q"_s);
    // Index 2 of the interval list has to be stored as AdvisorInterval 30.
    combo("cmbAdvisorInterval")->setCurrentIndex(2);
    EXPECT_TRUE(h.form().IsDirty());
    // The save link carries the cvModified property while there are unsaved changes.
    EXPECT_TRUE(h.find<QWidget>(u"lnSave"_s)->property("cvModified").toBool());
    saveScreenshot(h.form(), u"general-modified"_s);
    save(TPageId::Options);
    EXPECT_FALSE(h.form().IsDirty());

    const TExecOptions exec = ReadExecOptions(core());
    EXPECT_FALSE(exec.highPrio);
    EXPECT_FALSE(exec.progressEx);
    EXPECT_FALSE(exec.userGrouping);
    EXPECT_FALSE(exec.categoryGrouping);
    EXPECT_FALSE(exec.addFolderIcons);
    EXPECT_EQ(core().ReadString(u"Options"_s, u"HotKey1"_s, {}), u"-"_s);
    EXPECT_EQ(core().ReadString(u"Options"_s, u"HotKey2"_s, {}), u"Q"_s);
    EXPECT_EQ(core().ReadInteger(u"Options"_s, u"AdvisorInterval"_s, -1), 30);
    EXPECT_TRUE(core().ReadBool(u"Options"_s, u"Autorun"_s, false));
    EXPECT_TRUE(core().ReadBool(u"Options"_s, u"PlaySounds"_s, false));

    openAdvanced();
    check("cbMirrorCleanup")->click();
    // Two steps up and one down take the delay from 14 to 15.
    h.click(u"btDelayPlus"_s);
    h.click(u"btDelayPlus"_s);
    h.click(u"btDelayMinus"_s);
    check("cbEmailReport")->click();
    combo("cmbLevel")->setCurrentIndex(1);
    h.type(u"edTo"_s, u"anna@example.org"_s);
    h.type(u"edFrom"_s, QString()); // entering the empty sender takes the recipient
    EXPECT_EQ(edit("edFrom")->text(), u"anna@example.org"_s);
    h.type(u"edHost"_s, u"127.0.0.1:2525"_s);
    h.type(u"edUsername"_s, u"anna"_s);
    h.type(u"edMailPassword"_s, u"geheim"_s);
    check("cbAuthType")->click();
    saveScreenshot(h.form(), u"generalex-filled"_s);
    save(TPageId::Options);

    const TExecOptions exec2 = ReadExecOptions(core());
    EXPECT_EQ(exec2.mirrorCleanupDelay, 15);
    EXPECT_EQ(exec2.emailReportLevel, 1);
    const TEmailReportSettings mail = ReadEmailReportSettings(core());
    EXPECT_EQ(mail.to, u"anna@example.org"_s);
    EXPECT_EQ(mail.from, u"anna@example.org"_s);
    EXPECT_EQ(mail.host, u"127.0.0.1:2525"_s);
    EXPECT_EQ(mail.userName, u"anna"_s);
    EXPECT_EQ(mail.password, u"geheim"_s);
    EXPECT_TRUE(mail.authType);

    // Notices arrive asynchronously, so this waits up to about 2 seconds (100 rounds of 20 ms).
    for (int i = 0; i < 100 && !notices.contains(SettingsSavedCode); ++i)
        h.pump(20);
    ASSERT_TRUE(listener.Subscribed()) << "the test's own session bus";
    EXPECT_TRUE(notices.contains(SettingsSavedCode));
}

// The advanced page leads back to the options page, so changes here are
// only dropped after the leave question.
TEST_F(GeneralPageTest, AdvancedLinkAsksBeforeDroppingChanges)
{
    startAtMenu();
    openGeneral();
    // With "nein" the page stays General and stays dirty, while cbHighPrio reads unchecked. With
    // "ja" the advanced page opens with nothing dirty. HighPrio is written neither time.
    check("cbHighPrio")->click();
    h.answers = {u"nein"_s};
    h.click(u"lnAdvanced"_s);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::General);
    EXPECT_TRUE(h.form().IsDirty());
    EXPECT_FALSE(check("cbHighPrio")->isChecked());
    h.answers = {u"ja"_s};
    h.click(u"lnAdvanced"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::GeneralEx));
    EXPECT_FALSE(h.form().IsDirty());
    // One box per click of the link.
    EXPECT_EQ(h.boxTexts.size(), 2);
    EXPECT_EQ(core().ReadString(u"Options"_s, u"HighPrio"_s, u"unset"_s), u"unset"_s);
}

TEST_F(GeneralPageTest, AutorunSwitch)
{
    // Each row gives the stored value, the answer to the switch-off question, and the expected
    // stored value, autostart entry and cvtray start after saving.
    const struct
    {
        bool storedBefore;
        const char* answer; // to the question when switching off; nullptr: no question
        bool storedAfter;
        bool entryAfter;
        bool monitorStarted;
    } cases[] = {
        {true, "nein", true, true, true},
        {true, "ja", false, false, false},
        {false, nullptr, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "on");
        {
            TFoundation store;
            ConfigureCore(store);
            store.Open();
            store.WriteBool(u"Options"_s, u"Autorun"_s, c.storedBefore);
        }
        startAtMenu();
        if (c.storedBefore) {
            // With Autorun stored on, starting the window already starts cvtray.
            ASSERT_TRUE(h.programs.recorded(u"cvtray"_s).has_value()); // the start-up's own start
        }
        openGeneral();
        check("cbAutorun")->click();
        h.boxTexts.clear();
        if (c.answer) {
            h.answers = {QString::fromLatin1(c.answer)};
            // pictureBoxesAs hooks onBox to take a screenshot; onBox is reset after the save.
            pictureBoxesAs(u"general-autorun-question"_s);
        }
        save(TPageId::Options);
        h.onBox = nullptr;
        EXPECT_EQ(h.boxTexts.size(), c.answer ? 1 : 0);
        // The default is the opposite of the expected value, so a missing key fails the check.
        EXPECT_EQ(core().ReadBool(u"Options"_s, u"Autorun"_s, !c.storedAfter), c.storedAfter);
        // The autostart entry exists exactly when Autorun ends on. Its Exec line starts cvtray
        // from ProgramFolder with /STARTUP.
        EXPECT_EQ(QFileInfo::exists(AutostartEntryPath()), c.entryAfter);
        if (c.entryAfter) {
            QFile entry(AutostartEntryPath());
            ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(entry.readAll())
                            .contains(u"Exec=\"%1cvtray\" /STARTUP"_s.arg(ProgramFolder())));
        }
        // The wait is 5 s when a start is expected and 300 ms when none is.
        const auto started = h.programs.recorded(u"cvtray"_s, c.monitorStarted ? 5000 : 300);
        EXPECT_EQ(started.has_value(), c.monitorStarted);
        if (started) {
            EXPECT_EQ(*started, QStringList());
        }
        // Stopping lets the next case start a new window on the next stored value.
        h.stop();
    }
}

TEST_F(GeneralPageTest, OddIntervalShowsDisabledAndHotKeyListsStayComplete)
{
    {
        TFoundation store;
        ConfigureCore(store);
        store.Open();
        // An interval of 20 is not one of the list's values, so the combo shows "(deaktiviert)".
        store.WriteInteger(u"Options"_s, u"AdvisorInterval"_s, 20);
        store.WriteString(u"Options"_s, u"HotKey1"_s, u"K"_s);
    }
    startAtMenu();
    // The page is opened three times to show that the hot-key lists keep 27 entries and do not
    // grow.
    for (int opening = 0; opening < 3; ++opening) {
        openGeneral();
        EXPECT_EQ(combo("cmbHotKey1")->count(), 27);
        EXPECT_EQ(combo("cmbHotKey2")->count(), 27);
        EXPECT_EQ(combo("cmbHotKey1")->currentText(), u"K"_s);
        EXPECT_EQ(combo("cmbAdvisorInterval")->currentText(), u"(deaktiviert)"_s);
        h.key(Qt::Key_Escape);
        ASSERT_TRUE(h.awaitPage(TPageId::Options));
    }
    openGeneral();
    check("cbHighPrio")->click();
    save(TPageId::Options);
    // Saving writes 0 for the interval that was shown as disabled.
    EXPECT_EQ(core().ReadInteger(u"Options"_s, u"AdvisorInterval"_s, -1), 0);
}

TEST_F(GeneralPageTest, NewDataFolderAndRefusedFolders)
{
    startAtMenu();
    openGeneral();
    // Refused: nothing is written and the page stays with its changes.
    const QString before = core().ReadString(u"Options"_s, u"DataPath"_s, u"unset"_s);
    check("cbHighPrio")->click();
    // Three refused entries: an empty folder, the relative name Config, and Q:\Daten\.
    const QStringList refused = {QString(), u"Config"_s, u"Q:\\Daten\\"_s};
    for (const QString& folder : refused) {
        SCOPED_TRACE(folder.toStdString());
        edit("edDataPath")->clear();
        h.type(u"edDataPath"_s, folder);
        h.boxTexts.clear();
        if (folder == refused.last())
            pictureBoxesAs(u"general-folder-refused"_s);
        h.click(u"lnSave"_s);
        h.onBox = nullptr;
        EXPECT_EQ(h.form().CurrentPage(), TPageId::General);
        ASSERT_EQ(h.boxTexts.size(), 1);
        EXPECT_TRUE(h.boxTexts.first().contains(u"Speicherordner für Auftrags- und Protokolldaten:"_s))
            << h.boxTexts.first().toStdString();
        EXPECT_EQ(core().ReadString(u"Options"_s, u"DataPath"_s, u"unset"_s), before);
        // HighPrio stays unwritten, so a refused folder stops the whole save, not just the path.
        EXPECT_EQ(core().ReadString(u"Options"_s, u"HighPrio"_s, u"unset"_s), u"unset"_s);
        EXPECT_TRUE(h.form().IsDirty());
    }

    // A folder from the picker: Windows form with one trailing "\".
    const QString chosen = platform::toWindowsPath(h.sandbox.makeDir(u"T/Neu"_s));
    // A job file in the new folder's Config folder makes the job list count 1 after the switch.
    h.sandbox.writeFile(u"T/Neu/Config/Dort.cvj"_s, "[General]\r\n");
    // The picker answers with two trailing backslashes; the field keeps only one.
    h.services.folderAnswers = {chosen + u"\\\\"_s};
    h.click(u"btDataPath"_s);
    EXPECT_EQ(h.services.pickerCaptions.value(0), u"Bitte wählen Sie einen neuen Speicherordner aus."_s);
    EXPECT_EQ(edit("edDataPath")->text(), chosen + u"\\"_s);
    save(TPageId::Options);
    EXPECT_EQ(dataPath(core()), chosen + u"\\"_s);
    EXPECT_TRUE(QFileInfo(platform::toNativePath(chosen + u"\\Config"_s)).isDir());
    // Saving creates Config and GlobalExclusion.dat in the new data folder.
    EXPECT_TRUE(QFileInfo::exists(platform::toNativePath(chosen + u"\\Config\\GlobalExclusion.dat"_s)));
    // The running window follows at once: the job list shows that folder's jobs.
    h.form().OpenPage(TPageId::JobList);
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"1 Element(e)"_s);
}

TEST_F(GeneralPageTest, AdvancedRefusesOversizedValuesAndSendsTheTestMessage)
{
    startAtMenu();
    openAdvanced();
    h.type(u"edTo"_s, u"anna@example.org"_s);
    // A 300-character host is refused, and nothing is written: the stored recipient stays empty.
    h.type(u"edHost"_s, QString(300, u'h'));
    pictureBoxesAs(u"generalex-too-long"_s);
    h.click(u"lnSave"_s);
    h.onBox = nullptr;
    EXPECT_EQ(h.form().CurrentPage(), TPageId::GeneralEx);
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(h.boxTexts.first().contains(u"Postausgangsserver (SMTP)"_s));
    EXPECT_TRUE(core().ReadSecureValue(u"EmailReport"_s, u"To"_s).isEmpty());

    h.click(u"btTestMail"_s);
    // The test button starts cvexec with /18 even though the page's save was refused.
    const auto args = h.programs.recorded(u"cvexec"_s);
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, QStringList{u"/18"_s});
}

// "Testnachricht versenden" with the real executor and a real SMTP server:
// the message goes through the stored account, not the unsaved one.
TEST_F(GeneralPageTest, TestMessageUsesTheStoredAccount)
{
    startAtMenu();
    cvtest::SmtpServer server(h.sandbox.path(u"smtp"_s));
    ASSERT_TRUE(server.isRunning()) << server.startError().toStdString();
    openAdvanced();
    h.type(u"edTo"_s, u"anna@example.org"_s);
    h.type(u"edFrom"_s, QString());
    h.type(u"edHost"_s, server.address());
    save(TPageId::Options);

    openAdvanced();
    replaceText(u"edHost"_s, u"127.0.0.1:1"_s); // not saved
    // For this click only, the program folder points at the real cvexec; it then goes back to the
    // recorder.
    SetProgramFolderOverride(QFileInfo(cvtest::programPath(u"cvexec"_s)).path() + u'/');
    h.click(u"btTestMail"_s);
    // Delivery may take a while, so this waits up to about 60 s.
    for (int i = 0; i < 600 && server.messages().isEmpty(); ++i)
        h.pump(100);
    SetProgramFolderOverride(h.programs.folder());
    const QList<cvtest::ReceivedMail> mails = server.messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].envelopeTo, QStringList{u"anna@example.org"_s});
    EXPECT_TRUE(mails[0].body.contains(QString(kTestMailSentence))) << mails[0].body.toStdString();
}

} // namespace
