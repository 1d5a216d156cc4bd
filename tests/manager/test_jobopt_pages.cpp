// Options on the overview page, the import page, the schedule page and the
// two target options pages, driven through the real window.
#include "../ui/screenshots.h"
#include "jobmodel/inifile.h"
#include "manager/mainform.h"
#include "manager/pageregistry.h"
#include "platform/clock.h"
#include "platform/specialfolders.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/busrecorder.h"
#include "testsupport/files.h"
#include "testsupport/managerharness.h"
#include "testsupport/world.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimeEdit>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Fixture for the option pages in the real window. It uses the German locale and a fake clock,
// media set 1 is a disk on T and set 2 is FTP, and the drives are C and T. The product page
// registry is used.
class JobOptionPages : public ::testing::Test
{
protected:
    JobOptionPages()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The fake clock is installed for the whole process. The destructor stops the harness
        // before it removes the clock.
        platform::Clock::setCurrent(&clock);
        // Writes the media sets through a TFoundation that is closed at the end of the
        // constructor, before the window starts.
        TFoundation core;
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        cvtest::writeMediaSet(core, 1, {.caption = u"Festplatte"_s, .letter = u"T"_s});
        // Set 2 being FTP gives its caption to chTarget2 and the 7-entry extension list below.
        cvtest::writeMediaSet(core, 2, {.type = mtFtp, .caption = u"FTP-Server"_s, .letter = u"@"_s});
        h.sandbox.setDrives(u"C=/;T=%R/T"_s);
        h.sandbox.makeDir(u"T"_s);
    }
    ~JobOptionPages() override
    {
        h.stop();
        platform::Clock::setCurrent(nullptr);
    }
    void writeJob(const QString& name, const QList<std::array<QString, 3>>& entries)
    {
        // Every job gets one file and enabled targets 1 and 2 ahead of the given entries, so both
        // target links have a set.
        QList<std::array<QString, 3>> all{{u"Files"_s, u"C:\\a.txt"_s, u"1"_s},
                                          {u"Target#1"_s, u"Enabled"_s, u"1"_s},
                                          {u"Target#2"_s, u"Enabled"_s, u"1"_s}};
        all.append(entries);
        ASSERT_TRUE(cvtest::writeJobKeys(h.sandbox.jobFile(name), all));
    }
    // Built from the started form's job folder, so it can be called only after the harness has
    // started.
    QString jobPath(const QString& name) { return h.form().Startup().jobFolder + name + u".cvj"_s; }
    QString key(const QString& name, const QString& section, const QString& k)
    {
        return TIniFile(h.sandbox.jobFile(name)).ReadString(section, k);
    }
    void openJob(const QString& name)
    {
        h.skipWelcome();
        h.start({}, TPageRegistry::Product());
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        // A fixed size gives screenshots of the same size.
        h.form().resize(1024, 768);
        h.form().SetOpenJob(jobPath(name));
        h.form().OpenPage(TPageId::EditJob);
        ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
        // The bus recorder is created after the editor opens, so startup codes are not counted.
        bus = std::make_unique<cvtest::BusRecorder>();
    }
    void open(const QString& link, TPageId page)
    {
        h.click(link);
        ASSERT_TRUE(h.awaitPage(page));
        h.pump(20);
    }

    // Saturday 10:15.
    platform::FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 15))};
    cvtest::ManagerHarness h;
    std::unique_ptr<cvtest::BusRecorder> bus;
    // Code 12 went out when the saving page was left.
    bool jobsChangedSent() { return bus->drain().contains(12); }
};

TEST_F(JobOptionPages, RenameOnTheOverviewPage)
{
    writeJob(u"Alt"_s, {{u"General"_s, u"Category"_s, u"1"_s}});
    writeJob(u"Neu"_s, {});
    // The notes file is written through a path relative to the sandbox root.
    h.sandbox.writeFile(QDir(h.sandbox.root()).relativeFilePath(h.sandbox.dataDir() + u"/Config/Alt.cvn"_s),
                        "n");
    openJob(u"Alt"_s);
    open(u"btOverview"_s, TPageId::JobOverview);
    EXPECT_EQ(h.find<QLineEdit>(u"edName"_s)->text(), u"Alt"_s);
    // Category 1 from the file shows as combo index 1.
    EXPECT_EQ(h.find<QComboBox>(u"cbCategory"_s)->currentIndex(), 1);
    EXPECT_EQ(h.find<QLineEdit>(u"edName"_s)->maxLength(), 32);
    saveScreenshot(h.form(), u"jobopt-overview"_s);

    // Invalid names beep and write nothing.
    const QByteArray before = cvtest::readFile(h.sandbox.jobFile(u"Alt"_s));
    // Each bad name gives exactly one beep, shows no box and stays on the page. The file's bytes
    // are checked after the loop.
    for (const QString& bad : {u"a\\b"_s, u".x"_s, u"   "_s}) {
        h.find<QLineEdit>(u"edName"_s)->setText(bad);
        const int beeps = h.services.beeps;
        h.click(u"lnSaveOptions"_s);
        EXPECT_EQ(h.services.beeps, beeps + 1) << bad.toStdString();
        EXPECT_EQ(h.form().CurrentPage(), TPageId::JobOverview);
    }
    EXPECT_EQ(cvtest::readFile(h.sandbox.jobFile(u"Alt"_s)), before);

    h.find<QLineEdit>(u"edName"_s)->setText(u"Neu"_s);
    h.find<QCheckBox>(u"chNoFileReport"_s)->setChecked(true);
    // "nein" to the replace question keeps both the page and Alt.
    h.answers = {u"nein"_s};
    h.onBox = [](QDialog& box) { saveScreenshot(box, u"jobopt-replace-question"_s); };
    h.click(u"lnSaveOptions"_s);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobOverview);
    EXPECT_TRUE(QFileInfo::exists(h.sandbox.jobFile(u"Alt"_s)));
    h.onBox = nullptr;

    h.answers = {u"ja"_s};
    h.click(u"lnSaveOptions"_s);
    // After "ja" the editor reopens on Neu. The option and category are written there, and the
    // notes move to Neu.cvn.
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    EXPECT_EQ(h.form().OpenJob(), jobPath(u"Neu"_s));
    EXPECT_FALSE(QFileInfo::exists(h.sandbox.jobFile(u"Alt"_s)));
    EXPECT_EQ(key(u"Neu"_s, u"General"_s, u"NoFileReport"_s), u"1"_s);
    EXPECT_EQ(key(u"Neu"_s, u"General"_s, u"Category"_s), u"1"_s);
    EXPECT_TRUE(QFileInfo::exists(h.sandbox.dataDir() + u"/Config/Neu.cvn"_s));
    EXPECT_TRUE(jobsChangedSent());
    // Box texts were never cleared, so the count covers just the two replace questions. The
    // invalid names only beeped.
    EXPECT_EQ(h.boxTexts.size(), 2);
}

TEST_F(JobOptionPages, DesktopLauncherOnlyReportsAWrittenFile)
{
    writeJob(u"Mein 100% Job"_s, {});
    openJob(u"Mein 100% Job"_s);
    open(u"btOverview"_s, TPageId::JobOverview);
    const QString desktop = platform::specialFolderNative(platform::SpecialFolder::Desktop);
    // The launcher's file name quotes the job name as it stands, with its space and '%'.
    const QString launcher = QDir(desktop).filePath(u"Backup-Auftrag 'Mein 100% Job' starten.desktop"_s);
    h.click(u"lnLauncher"_s);
    EXPECT_EQ(h.boxTexts,
              QStringList{u"Die Verknüpfung zum Starten des Auftrages wurde auf dem Desktop angelegt."_s});
    EXPECT_TRUE(QFileInfo(launcher).isExecutable());

    // A file where the desktop folder should be: the error, not the success.
    ASSERT_TRUE(QDir(desktop).removeRecursively());
    h.sandbox.writeFile(QDir(h.sandbox.root()).relativeFilePath(desktop), "x");
    h.boxTexts.clear();
    h.onBox = [](QDialog& box) { saveScreenshot(box, u"jobopt-launcher-failed"_s); };
    h.click(u"lnLauncher"_s);
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(h.boxTexts.first().startsWith(u"Die Verknüpfung zum Starten des Auftrages konnte nicht"_s));
}

TEST_F(JobOptionPages, ImportPage)
{
    writeJob(u"Ziel"_s, {});
    writeJob(u"Quelle"_s, {{u"Folder"_s, u"C:\\q\\"_s, u"1"_s}, {u"Target#2"_s, u"Format"_s, u"5"_s}});
    openJob(u"Ziel"_s);
    open(u"btOverview"_s, TPageId::JobOverview);
    open(u"lnImport"_s, TPageId::JobImport);
    // The source list shows one job, Quelle, the only job besides the one open.
    EXPECT_EQ(h.find<QListWidget>(u"lvSource"_s)->count(), 1);
    EXPECT_EQ(h.find<QCheckBox>(u"chTarget2"_s)->text(), u"FTP-Server"_s);
    EXPECT_FALSE(h.find<QCheckBox>(u"chFolders"_s)->isChecked());
    h.find<QCheckBox>(u"chFolders"_s)->setChecked(true);
    h.find<QCheckBox>(u"chTarget2"_s)->setChecked(true);
    h.find<QRadioButton>(u"rbReplace"_s)->setChecked(true);
    saveScreenshot(h.form(), u"jobopt-import"_s);
    // Replace with folders and target 2 copies Quelle's Folder key and its Target#2 Format into
    // Ziel, then returns to the overview.
    h.click(u"lnImport"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::JobOverview));
    EXPECT_EQ(h.boxTexts, QStringList{u"Die ausgewählten Einstellungen wurden importiert."_s});
    EXPECT_EQ(key(u"Ziel"_s, u"Folder"_s, u"C:\\q\\"_s), u"1"_s);
    EXPECT_EQ(key(u"Ziel"_s, u"Target#2"_s, u"Format"_s), u"5"_s);
    EXPECT_TRUE(jobsChangedSent());

    // Without a source job the link only beeps.
    QFile::remove(h.sandbox.jobFile(u"Quelle"_s));
    open(u"lnImport"_s, TPageId::JobImport);
    const int beeps = h.services.beeps;
    h.click(u"lnImport"_s);
    EXPECT_EQ(h.services.beeps, beeps + 1);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobImport);
}

TEST_F(JobOptionPages, SchedulePage)
{
    writeJob(u"Plan"_s, {});
    openJob(u"Plan"_s);
    open(u"lnSchedule1"_s, TPageId::TargetSchedule);
    auto* presets = h.find<QListWidget>(u"lvPresets"_s);
    // Eleven presets. Row 0 is manual start, which disables the event boxes.
    EXPECT_EQ(presets->count(), 11);
    EXPECT_EQ(presets->currentRow(), 0);
    EXPECT_FALSE(h.find<QCheckBox>(u"chOnTime"_s)->isEnabled()) << "manual start: no events";
    EXPECT_EQ(h.find<QTimeEdit>(u"edTime"_s)->time(), QTime(12, 0));

    presets->setCurrentRow(1);
    h.find<QCheckBox>(u"chOnTime"_s)->setChecked(true);
    EXPECT_TRUE(h.find<QCheckBox>(u"chRepeat"_s)->isEnabled());
    h.find<QTimeEdit>(u"edTime"_s)->setTime(QTime(9, 20));
    // btPlus moves 9:20 to 9:30.
    h.click(u"btPlus"_s);
    EXPECT_EQ(h.find<QTimeEdit>(u"edTime"_s)->time(), QTime(9, 30));
    h.find<QCheckBox>(u"chRepeat"_s)->setChecked(true);
    // With repeat on, the preview shows today at 10:30, after the fake 10:15, and not the past
    // 9:30.
    EXPECT_EQ(h.find<QLabel>(u"lbPreview"_s)->text(), u"Nächste Ausführung: 12.12.26 10:30"_s);
    saveScreenshot(h.form(), u"jobopt-schedule-time"_s);

    h.find<QCheckBox>(u"chOnTime"_s)->setChecked(false);
    h.find<QCheckBox>(u"chStartup"_s)->setChecked(true);
    EXPECT_FALSE(h.find<QCheckBox>(u"chRepeat"_s)->isEnabled());
    // Startup alone disables repeat and previews the next day, 13.12.26, with no time.
    EXPECT_EQ(h.find<QLabel>(u"lbPreview"_s)->text(), u"Nächste Ausführung: 13.12.26"_s);
    saveScreenshot(h.form(), u"jobopt-schedule-startup"_s);

    // Autorun off: the message, and the keys are written anyway.
    {
        TFoundation core;
        ConfigureFoundation(core);
        ASSERT_TRUE(core.Open());
        core.WriteBool(u"Options"_s, u"Autorun"_s, false);
    }
    h.onBox = [](QDialog& box) { saveScreenshot(box, u"jobopt-schedule-autorun"_s); };
    h.click(u"lnSave"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    h.onBox = nullptr;
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(
        h.boxTexts.first().startsWith(u"Dieser Auftrag kann momentan nicht automatisch gestartet werden"_s));
    EXPECT_EQ(key(u"Plan"_s, u"Target#1"_s, u"SchedulePreset"_s), u"1"_s);
    EXPECT_EQ(key(u"Plan"_s, u"Target#1"_s, u"ScheduleStartup"_s), u"1"_s);
    // The time value is stored although the time event is unchecked. Repeat is stored as 0 because
    // its box was disabled.
    EXPECT_EQ(key(u"Plan"_s, u"Target#1"_s, u"ScheduleTimeValue"_s), u"091E00"_s);
    EXPECT_EQ(key(u"Plan"_s, u"Target#1"_s, u"ScheduleTimeRepeat"_s), u"0"_s);
    EXPECT_TRUE(jobsChangedSent());

    // "Täglich" without an event is stored as manual start with its message.
    open(u"lnSchedule1"_s, TPageId::TargetSchedule);
    EXPECT_TRUE(h.find<QCheckBox>(u"chStartup"_s)->isChecked());
    // Clearing startup leaves the daily preset with no event. It is stored as preset 0 together
    // with the no-automatic-backup message.
    h.find<QCheckBox>(u"chStartup"_s)->setChecked(false);
    h.boxTexts.clear();
    h.click(u"lnSave"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    EXPECT_EQ(h.boxTexts,
              QStringList{u"Bei dieser Konfiguration erfolgt auf diesem Backup-Medium keine automatische "
                          u"Datensicherung durch diesen Auftrag."_s});
    EXPECT_EQ(key(u"Plan"_s, u"Target#1"_s, u"SchedulePreset"_s), u"0"_s);
}

TEST_F(JobOptionPages, TargetOptionsOfAnFtpSet)
{
    writeJob(u"Ftp"_s, {});
    openJob(u"Ftp"_s);
    open(u"lnOptions2"_s, TPageId::TargetOptions);
    auto* extensions = h.find<QListWidget>(u"lvExtensions"_s);
    // The FTP set offers 7 extensions. The disk set opened later offers 15.
    EXPECT_EQ(extensions->count(), 7);
    // Mode row 2 selects "Fortlaufende Nummer" and disables extension item 1.
    h.find<QListWidget>(u"lvModes"_s)->setCurrentRow(2);
    EXPECT_EQ(extensions->currentItem()->text(), u"Fortlaufende Nummer"_s);
    EXPECT_FALSE(extensions->item(1)->flags() & Qt::ItemIsEnabled);
    saveScreenshot(h.form(), u"jobopt-targetoptions-7"_s);
    h.find<QListWidget>(u"lvFormats"_s)->setCurrentRow(0);
    // Choosing format row 0 makes the save ask a question. "nein" stays on the page and writes no
    // Mode.
    h.answers = {u"nein"_s};
    h.click(u"lnSave"_s);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::TargetOptions);
    EXPECT_TRUE(key(u"Ftp"_s, u"Target#2"_s, u"Mode"_s).isEmpty());
    h.answers = {u"ja"_s};
    h.click(u"lnSave"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    // After "ja", mode row 2 is written as 3, and ForceExecution is set both in the target and in
    // General.
    EXPECT_EQ(key(u"Ftp"_s, u"Target#2"_s, u"Mode"_s), u"3"_s);
    EXPECT_EQ(key(u"Ftp"_s, u"Target#2"_s, u"Extension"_s), u"2"_s);
    EXPECT_EQ(key(u"Ftp"_s, u"Target#2"_s, u"ForceExecution"_s), u"1"_s);
    EXPECT_EQ(key(u"Ftp"_s, u"General"_s, u"ForceExecution"_s), u"1"_s);

    open(u"lnOptions1"_s, TPageId::TargetOptions);
    EXPECT_EQ(h.find<QListWidget>(u"lvExtensions"_s)->count(), 15);
    saveScreenshot(h.form(), u"jobopt-targetoptions-15"_s);
}

TEST_F(JobOptionPages, AlternatePathShowsAgain)
{
    writeJob(u"Pfad"_s, {});
    openJob(u"Pfad"_s);
    open(u"lnOptions1"_s, TPageId::TargetOptions);
    open(u"lnMore"_s, TPageId::TargetOptions2);
    // The drive label comes from media set 1's letter T. The path field stays disabled until "yes"
    // is chosen.
    EXPECT_EQ(h.find<QLabel>(u"lbDrive"_s)->text(), u"T:\\"_s);
    EXPECT_FALSE(h.find<QLineEdit>(u"edPath"_s)->isEnabled());
    h.find<QRadioButton>(u"rbPathYes"_s)->setChecked(true);
    // A path containing ".." is refused with one box, and nothing is written.
    h.find<QLineEdit>(u"edPath"_s)->setText(u"a\\..\\b"_s);
    h.click(u"lnSave"_s);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::TargetOptions2);
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(key(u"Pfad"_s, u"Target#1"_s, u"AlternatePath"_s).isEmpty());
    h.find<QLineEdit>(u"edPath"_s)->setText(u"Sicherung\\Eigene"_s);
    saveScreenshot(h.form(), u"jobopt-targetoptions2"_s);
    h.click(u"lnSave"_s);
    // A valid path saves and returns to the first options page. Reopening shows the path with
    // "yes" checked.
    ASSERT_TRUE(h.awaitPage(TPageId::TargetOptions));
    EXPECT_EQ(key(u"Pfad"_s, u"Target#1"_s, u"AlternatePath"_s), u"Sicherung\\Eigene"_s);
    open(u"lnMore"_s, TPageId::TargetOptions2);
    EXPECT_EQ(h.find<QLineEdit>(u"edPath"_s)->text(), u"Sicherung\\Eigene"_s);
    EXPECT_TRUE(h.find<QRadioButton>(u"rbPathYes"_s)->isChecked());
}

} // namespace
