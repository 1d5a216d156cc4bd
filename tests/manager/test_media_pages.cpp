// The media set pages in the real window: the options page's boxes, the
// drive setup with its suggestion and bound folders, the FTP setup with
// its connection test against pyftpdlib, and the media type page.
#include "jobmodel/hexcodes.h"
#include "jobmodel/mediaset.h"
#include "manager/model/mediadrivesetup.h"
#include "manager/pageftpsetup.h"
#include "platform/paths.h"
#include "support/driveletterstore.h"
#include "test_settings_support.h"
#include "testsupport/ftpserver.h"
#include "testsupport/programs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

class MediaPagesTest : public settingstest::SettingsPageTest
{
protected:
    TFoundation& core() { return h.form().Core(); }
    QString value(int set, QLatin1StringView ident)
    {
        return core().ReadString(MediaSetSection(set), ident, u"<none>"_s);
    }
    void openOptions()
    {
        h.key(Qt::Key_O, Qt::NoModifier, u"o"_s);
        ASSERT_TRUE(h.awaitPage(TPageId::Options));
    }
    // "Vorgaben" or "Medientyp" of box n.
    void openFromBox(const QString& link, int n, TPageId page)
    {
        if (h.form().CurrentPage() != TPageId::Options)
            openOptions();
        h.click(link + QString::number(n));
        ASSERT_TRUE(h.awaitPage(page));
        // Pumps briefly after arrival so the page has finished loading before it is read.
        h.pump(20);
    }
    // Reads the drive letter records on disk and returns the data stored for letter. Without a
    // record it returns an empty string.
    QString recordOf(QChar letter)
    {
        for (const platform::DriveLetterRecord& r : DriveLetterStore(core().StorePath()).load())
            if (r.letter == letter)
                return r.data;
        return {};
    }
    bool checked(const QString& cell) { return h.find<QAbstractButton>(cell)->isChecked(); }
    void choose(const QString& cell) { h.find<QAbstractButton>(cell)->click(); }
    void save() { h.click(u"lnSave"_s); }
    // Sends a keyboard-style context menu event to box pnMedia<n>, pumps, then looks the menu up
    // by its name pmMedia.
    QMenu* contextMenu(int n)
    {
        QWidget* box = h.find<QWidget>(u"pnMedia"_s + QString::number(n));
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box, &event);
        h.pump(20);
        return h.find<QMenu>(u"pmMedia"_s);
    }
    QAction* action(QMenu* menu, const char* name)
    {
        return menu->findChild<QAction*>(QString::fromLatin1(name));
    }
    void expectAccessible()
    {
        const QStringList faults = h.accessibilityFaults();
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
};

TEST_F(MediaPagesTest, FirstRunHintAndSwitchingOnASetThatIsNotSetUp)
{
    h.start({}, TPageRegistry::Product()); // first run: the welcome box, then the options page
    ASSERT_TRUE(h.awaitPage(TPageId::Options, 8000));
    h.form().resize(1024, 768);
    h.pump(20);
    EXPECT_TRUE(h.find<QLabel>(u"lbHint"_s)->isVisible());
    // mid(2) drops the first two characters of the hint before comparing the sentence.
    EXPECT_EQ(h.find<QLabel>(u"lbHint"_s)->text().mid(2),
              u"Beginnen Sie hier mit dem Einrichten des Programms."_s);
    // On a first run all five boxes are off and unused, and box 5 is labelled for the FTP server.
    for (int n = 1; n <= 5; ++n) {
        EXPECT_FALSE(h.find<QCheckBox>(u"cbMedia"_s + QString::number(n))->isChecked());
        EXPECT_EQ(h.find<QLabel>(u"lbUsage"_s + QString::number(n))->text(), u"(noch nicht verwendet)"_s);
    }
    EXPECT_EQ(h.find<QCheckBox>(u"cbMedia5"_s)->text(), u"FTP-Server"_s);
    saveScreenshot(h.form(), u"options-media-firstrun"_s);

    QElapsedTimer t;
    t.start();
    // The click stores MediaEnabled 1 at once, but the table still shows set 3 off because it is
    // not set up. The form stays on options first and opens MediaSetupA only after a delay, at
    // least 380 ms as measured by t.
    h.find<QCheckBox>(u"cbMedia3"_s)->click();
    EXPECT_EQ(value(3, mediaset::MediaEnabled), u"1"_s);
    EXPECT_FALSE(h.form().MediaTable()[3].enabled);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Options);
    ASSERT_TRUE(h.awaitPage(TPageId::MediaSetupA));
    EXPECT_GE(t.elapsed(), 380);
    EXPECT_EQ(h.form().OpenMediaSet(), 3);
    EXPECT_EQ(h.find<QLabel>(u"lbTitle"_s)->text(), u"Medien-Setup: Mobiler Speicher"_s);
}

TEST_F(MediaPagesTest, ConfiguredBoxesMenuAndDoubleClick)
{
    startAtMenu();
    // A fixed usage time. lbUsage1 must show its date in the locale's short format.
    const QDateTime used(QDate(2026, 5, 6), QTime(7, 8));
    cvtest::writeMediaSet(core(), 1,
                          {.caption = u"Platte"_s, .letter = u"T"_s, .format = 2, .folder = u"Ziel"_s});
    core().WriteString(MediaSetSection(1), mediaset::LastUsage, EncodeHexTimeStamp(used));
    openOptions();
    EXPECT_TRUE(h.find<QCheckBox>(u"cbMedia1"_s)->isChecked());
    EXPECT_EQ(h.find<QCheckBox>(u"cbMedia1"_s)->text(), u"Platte"_s);
    EXPECT_EQ(h.find<QLabel>(u"lbUsage1"_s)->text(),
              u"(verwendet am "_s + QLocale().toString(used.date(), QLocale::ShortFormat) + u')');
    EXPECT_FALSE(h.find<QLabel>(u"lbHint"_s)->isVisible());
    saveScreenshot(h.form(), u"options-media"_s);
    expectAccessible();

    // Set 2 is off, so its setup and type items are disabled and the toggle offers switching on.
    // Set 1 shows the reverse.
    QMenu* off = contextMenu(2);
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(action(off, "miSetup")->isEnabled());
    EXPECT_FALSE(action(off, "miType")->isEnabled());
    EXPECT_EQ(action(off, "miToggle")->text(), u"Medium aktivieren"_s);
    off->close();
    h.pump(20);

    QMenu* on = contextMenu(1);
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(action(on, "miSetup")->isEnabled());
    EXPECT_EQ(action(on, "miToggle")->text(), u"Medium deaktivieren"_s);
    saveScreenshot(*on, u"options-media-menu"_s);
    action(on, "miType")->trigger();
    ASSERT_TRUE(h.awaitPage(TPageId::MediaType));
    EXPECT_EQ(h.find<QLabel>(u"lbTitle"_s)->text(), u"Medientyp: Platte"_s);

    // Back leaves the media type page, and the options page is then opened again.
    h.form().Back();
    openOptions();
    QMenu* toggle = contextMenu(1);
    // The toggle switches set 1 off: MediaEnabled 0 and the box unchecked. A double click on the
    // box then does nothing until the box is switched on again.
    action(toggle, "miToggle")->trigger();
    h.pump(20);
    EXPECT_EQ(value(1, mediaset::MediaEnabled), u"0"_s);
    EXPECT_FALSE(h.find<QCheckBox>(u"cbMedia1"_s)->isChecked());
    QTest::mouseDClick(h.find<QWidget>(u"pnMedia1"_s), Qt::LeftButton);
    h.pump(20);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Options) << "switched off: a double click does nothing";
    h.find<QCheckBox>(u"cbMedia1"_s)->click();
    QTest::mouseDClick(h.find<QWidget>(u"pnMedia1"_s), Qt::LeftButton);
    EXPECT_TRUE(h.awaitPage(TPageId::MediaSetupA));
}

TEST_F(MediaPagesTest, DriveSetupSuggestionQuestionsAndSave)
{
    // C is the system drive, D and E are fixed, T is removable and N is network.
    h.sandbox.setDrives(u"C=/;D=%R/D;E=%R/E;T=%R/T,removable;N=%R/N,network"_s);
    startAtMenu();
    openFromBox(u"lnSetup"_s, 1, TPageId::MediaSetupA);
    EXPECT_EQ(h.find<QLabel>(u"lbTitle"_s)->text(), u"Medien-Setup: Festplatte"_s);
    EXPECT_TRUE(checked(u"ceLetterE"_s)) << "the last fixed drive other than C:";
    EXPECT_TRUE(checked(u"ceFormat2"_s));
    for (const char* mode : {"ceMode1", "ceMode2", "ceMode3"})
        EXPECT_FALSE(checked(QString::fromLatin1(mode)));
    EXPECT_EQ(h.find<QAbstractButton>(u"ceLetterQ"_s)->text(), u"Q:  (Unbekannt)"_s);
    // The suggestion alone does not make the page dirty.
    EXPECT_FALSE(h.form().IsDirty());
    saveScreenshot(h.form(), u"drivesetup-suggestion"_s);
    expectAccessible();

    // Without a mode: saved, but not set up.
    choose(u"ceFormat4"_s);
    EXPECT_TRUE(h.form().IsDirty());
    save();
    ASSERT_TRUE(h.awaitPage(TPageId::Menu)) << h.boxTexts.join(u'\n').toStdString();
    EXPECT_EQ(value(1, mediaset::SetupDone), u"0"_s);
    EXPECT_EQ(value(1, mediaset::DriveLetter), u"E"_s);
    EXPECT_EQ(value(1, mediaset::Format), u"4"_s);
    EXPECT_EQ(value(1, mediaset::Mode), u"<none>"_s);
    EXPECT_TRUE(h.boxTexts.isEmpty());

    // The Windows drive and a letter without a drive are asked for.
    const struct
    {
        const char* cell;
        const char* picture;
        QString question;
    } questions[] = {
        {"ceLetterC", "drivesetup-question-system", SystemDriveQuestion()},
        {"ceLetterQ", "drivesetup-question-nodrive", MissingDriveQuestion()},
    };
    for (const auto& q : questions) {
        SCOPED_TRACE(q.cell);
        openFromBox(u"lnSetup"_s, 1, TPageId::MediaSetupA);
        choose(QString::fromLatin1(q.cell));
        choose(u"ceMode3"_s);
        pictureBoxesAs(QString::fromLatin1(q.picture));
        h.boxTexts.clear();
        // The first save is refused: page and dirty state stay and the letter is unchanged. The
        // second is accepted and stores the letter taken from the cell name. q.cell[8] is the
        // character after "ceLetter", so "ceLetterC" gives 'C'.
        h.answers = {u"nein"_s};
        const QString letterBefore = value(1, mediaset::DriveLetter);
        save();
        h.pump(20);
        EXPECT_EQ(h.form().CurrentPage(), TPageId::MediaSetupA);
        EXPECT_TRUE(h.form().IsDirty());
        ASSERT_EQ(h.boxTexts.size(), 1);
        // \r is removed on both sides so the comparison ignores line endings.
        EXPECT_EQ(h.boxTexts.first().remove(u'\r'), QString(q.question).remove(u'\r'));
        EXPECT_EQ(value(1, mediaset::DriveLetter), letterBefore) << "nothing stored";
        h.onBox = {};
        h.answers = {u"ja"_s};
        save();
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        EXPECT_EQ(value(1, mediaset::DriveLetter), QString(QChar::fromLatin1(q.cell[8])));
        EXPECT_EQ(value(1, mediaset::SetupDone), u"1"_s);
        EXPECT_EQ(value(1, mediaset::Mode), u"3"_s);
        EXPECT_EQ(h.form().MediaTable()[1].driveLetter, QChar::fromLatin1(q.cell[8])) << "table reloaded";
    }

    // The removable set suggests the removable drive, the network set the network drive.
    openFromBox(u"lnSetup"_s, 3, TPageId::MediaSetupA);
    EXPECT_TRUE(checked(u"ceLetterT"_s));
    EXPECT_TRUE(checked(u"ceFormat1"_s));
    h.form().Back();
    openFromBox(u"lnSetup"_s, 4, TPageId::MediaSetupA);
    EXPECT_TRUE(checked(u"ceLetterN"_s));
}

TEST_F(MediaPagesTest, FolderBoundToAFreeLetter)
{
    qunsetenv("CORVANE_DRIVES"); // the real detection, with the sandbox's store as its memory
    startAtMenu();
    const QString folder = h.sandbox.makeDir(u"Sicherungen"_s);
    openFromBox(u"lnSetup"_s, 1, TPageId::MediaSetupA);
    // B has no drive, so it shows "(Unbekannt)", Bind is enabled and Unbind is not.
    EXPECT_TRUE(h.find<QAbstractButton>(u"ceLetterB"_s)->text().endsWith(u"(Unbekannt)"_s));
    choose(u"ceLetterB"_s);
    EXPECT_TRUE(h.find<QWidget>(u"btBindFolder"_s)->isEnabled());
    EXPECT_FALSE(h.find<QWidget>(u"btUnbindFolder"_s)->isEnabled());
    // The folder dialog returns this queued Windows path. After binding, B shows the folder as
    // tooltip and its last 12 characters at the end of its label. The drive table lists B as
    // fixed, and the store holds "folder:" plus the path.
    h.services.folderAnswers = {platform::toWindowsPath(folder)};
    h.click(u"btBindFolder"_s);
    EXPECT_EQ(h.find<QAbstractButton>(u"ceLetterB"_s)->toolTip(), folder);
    EXPECT_TRUE(h.find<QAbstractButton>(u"ceLetterB"_s)->text().endsWith(folder.right(12)));
    EXPECT_TRUE(checked(u"ceLetterB"_s));
    EXPECT_TRUE(h.find<QWidget>(u"btUnbindFolder"_s)->isEnabled());
    const std::optional<platform::Drive> b = platform::DriveTable::current().drive(u'B');
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->type, platform::DriveType::Fixed);
    EXPECT_EQ(recordOf(u'B'), u"folder:"_s + folder);
    choose(u"ceMode2"_s);
    saveScreenshot(h.form(), u"drivesetup-bound"_s);
    save();
    ASSERT_TRUE(h.awaitPage(TPageId::Menu)) << h.boxTexts.join(u'\n').toStdString();
    EXPECT_TRUE(h.boxTexts.isEmpty()) << "the bound letter is a present drive";
    EXPECT_EQ(value(1, mediaset::DriveLetter), u"B"_s);
    EXPECT_EQ(value(1, mediaset::SetupDone), u"1"_s);

    openFromBox(u"lnSetup"_s, 1, TPageId::MediaSetupA);
    EXPECT_TRUE(checked(u"ceLetterB"_s));
    // Unbinding removes B from both the drive table and the store, and the label returns to
    // "(Unbekannt)".
    h.click(u"btUnbindFolder"_s);
    EXPECT_FALSE(platform::DriveTable::current().drive(u'B').has_value());
    EXPECT_EQ(recordOf(u'B'), QString());
    EXPECT_TRUE(h.find<QAbstractButton>(u"ceLetterB"_s)->text().endsWith(u"(Unbekannt)"_s));
}

TEST_F(MediaPagesTest, MediaTypePage)
{
    startAtMenu();
    // A caption and a last usage of now make set 2 a used set, which makes the later type change
    // ask a question.
    core().WriteString(MediaSetSection(2), mediaset::Caption, u"Brenner"_s);
    core().WriteString(MediaSetSection(2), mediaset::LastUsage,
                       EncodeHexTimeStamp(QDateTime::currentDateTime()));
    openFromBox(u"lnType"_s, 2, TPageId::MediaType);
    // Set 2 starts with type 2, compression 2, 15 caption choices and folder Backups.
    EXPECT_TRUE(checked(u"ceType2"_s));
    EXPECT_TRUE(checked(u"ceCompression2"_s));
    auto* caption = h.find<QComboBox>(u"cmbCaption"_s);
    EXPECT_EQ(caption->currentText(), u"Brenner"_s);
    EXPECT_EQ(caption->count(), 15);
    EXPECT_EQ(h.find<QLineEdit>(u"edFolder"_s)->text(), u"Backups"_s);
    saveScreenshot(h.form(), u"mediatype"_s);
    expectAccessible();

    // An empty folder: the message, the field has the focus, nothing stored.
    h.find<QLineEdit>(u"edFolder"_s)->clear();
    pictureBoxesAs(u"mediatype-message-folder"_s);
    save();
    h.pump(20);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::MediaType);
    EXPECT_EQ(h.form().focusWidget(), h.find<QWidget>(u"edFolder"_s));
    EXPECT_EQ(value(2, mediaset::Folder), u"<none>"_s);

    // "Standardkonfiguration" shows the defaults; stored only by the save.
    pictureBoxesAs(u"mediatype-question-defaults"_s);
    // After the yes answer, the defaults reset type, caption and folder on the page only. The
    // stored caption stays Brenner until a save.
    choose(u"ceType3"_s);
    h.answers = {u"ja"_s};
    h.click(u"lnDefaults"_s);
    EXPECT_TRUE(checked(u"ceType2"_s));
    EXPECT_EQ(caption->currentText(), u"CD/DVD/Blu-ray"_s);
    EXPECT_EQ(h.find<QLineEdit>(u"edFolder"_s)->text(), u"Backups"_s);
    EXPECT_EQ(value(2, mediaset::Caption), u"Brenner"_s);

    // A type change of a used set is asked for; a blank caption keeps the old one.
    choose(u"ceType1"_s);
    choose(u"ceCompression3"_s);
    // A caption of blanks counts as blank, so the stored Brenner is kept.
    caption->setCurrentText(u"   "_s);
    h.find<QLineEdit>(u"edFolder"_s)->setText(u"Sicherung"_s);
    pictureBoxesAs(u"mediatype-question-type"_s);
    h.boxTexts.clear();
    // The refusal keeps the page. The yes answer below stores type 1, compression 3 and folder
    // Sicherung, and reloads the table.
    h.answers = {u"nein"_s};
    save();
    h.pump(20);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::MediaType);
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(h.boxTexts.first().startsWith(u"Auf diesem Backup-Medium wurden bereits"_s));
    h.onBox = {};
    h.answers = {u"ja"_s};
    save();
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    EXPECT_EQ(value(2, mediaset::MediaType), u"1"_s);
    EXPECT_EQ(value(2, mediaset::Compression), u"3"_s);
    EXPECT_EQ(value(2, mediaset::Caption), u"Brenner"_s);
    EXPECT_EQ(value(2, mediaset::Folder), u"Sicherung"_s);
    EXPECT_EQ(h.form().MediaTable()[2].mediaType, 1);
}

TEST_F(MediaPagesTest, FtpSetupConnectionTestAndSave)
{
    cvtest::FtpServer server(h.sandbox.makeDir(u"ftphome"_s), h.sandbox.makeDir(u"ftpwork"_s));
    ASSERT_TRUE(server.isRunning()) << server.startError().toStdString();
    startAtMenu();
    openFromBox(u"lnSetup"_s, 5, TPageId::MediaSetupB);
    EXPECT_EQ(h.find<QLabel>(u"lbTitle"_s)->text(), u"Medien-Setup: FTP-Server"_s);
    auto* address = h.find<QLineEdit>(u"edAddress"_s);
    EXPECT_TRUE(address->text().isEmpty());
    EXPECT_EQ(address->placeholderText(), u"ftp.server.com"_s);
    // The password field hides input, passive mode is on, and format 6 is chosen at the start.
    EXPECT_EQ(h.find<QLineEdit>(u"edPassword"_s)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(h.find<QCheckBox>(u"cbPassive"_s)->isChecked());
    EXPECT_TRUE(checked(u"ceFormat6"_s));
    saveScreenshot(h.form(), u"ftpsetup-empty"_s);
    expectAccessible();

    pictureBoxesAs(u"ftpsetup-message-incomplete"_s);
    // An address of blanks counts as incomplete, so the test shows the message instead of
    // connecting.
    h.type(u"edAddress"_s, u"   "_s);
    h.click(u"lnTest"_s);
    EXPECT_EQ(h.boxTexts.value(0), u"Die Verbindungsdaten sind unvollständig."_s);

    const QString where = u"127.0.0.1:"_s + QString::number(server.port());
    address->clear();
    h.type(u"edAddress"_s, where);
    h.type(u"edPath"_s, u"/a/b"_s);
    h.type(u"edUser"_s, u"anna"_s);
    h.type(u"edPassword"_s, u"falsch"_s);
    saveScreenshot(h.form(), u"ftpsetup-filled"_s);
    // The wrong password must fail with the server's reply starting 530, and the right one must
    // succeed. The loop ends with "geheim" in the field, which the save below stores.
    const struct
    {
        const char* password;
        const char* picture;
        QString text; // the box's text begins so
    } tests[] = {
        {"falsch", "ftpsetup-message-failed",
         u"Die Verbindung zum FTP-Server konnte nicht hergestellt werden.\n\n530 "_s},
        {"geheim", "ftpsetup-message-success", u"Die Verbindung konnte erfolgreich hergestellt werden."_s},
    };
    for (const auto& t : tests) {
        SCOPED_TRACE(t.picture);
        h.find<QLineEdit>(u"edPassword"_s)->setText(QString::fromLatin1(t.password));
        pictureBoxesAs(QString::fromLatin1(t.picture));
        h.boxTexts.clear();
        h.click(u"lnTest"_s);
        ASSERT_EQ(h.boxTexts.size(), 1);
        EXPECT_TRUE(h.boxTexts.first().remove(u'\r').startsWith(t.text)) << h.boxTexts.first().toStdString();
    }
    EXPECT_GE(server.loginCount(), 1);

    // A server that never answers: the window keeps running and refuses Back meanwhile.
    cvtest::StalledServer stalled;
    auto* page = qobject_cast<TPageFtpSetup*>(h.form().Page(TPageId::MediaSetupB));
    TFtpSettings shortWait = page->Client().settings();
    // A 1.5 s connect timeout keeps the wait on the silent server short.
    shortWait.connectTimeoutMs = 1500;
    page->Client().setSettings(shortWait);
    address->setText(u"127.0.0.1:"_s + QString::number(stalled.port()));
    int ticks = 0;
    // Starts true and is set at the third tick by a real Back attempt, made while the connection
    // test is still running.
    bool backRefused = true;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 3)
            backRefused = !h.form().Back();
    });
    timer.start(50);
    h.boxTexts.clear();
    h.onBox = {};
    h.click(u"lnTest"_s);
    timer.stop();
    // The click returns only after the test ends. At least 10 ticks of 50 ms show the event loop
    // kept running meanwhile.
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(backRefused);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::MediaSetupB);
    // Only the failure sentence appears, with no server reply after it.
    EXPECT_EQ(h.boxTexts, QStringList{u"Die Verbindung zum FTP-Server konnte nicht hergestellt werden."_s});

    // Save: the unencrypted format is asked for; the path loses its leading "/" only in FtpPath.
    address->setText(where);
    choose(u"ceFormat3"_s);
    choose(u"ceMode2"_s);
    // Passive was on, so this click stores FtpPassive 0. Format 3 triggers the question about the
    // unencrypted format.
    h.find<QCheckBox>(u"cbPassive"_s)->click();
    pictureBoxesAs(u"ftpsetup-question-unencrypted"_s);
    h.boxTexts.clear();
    // With the refusal, nothing is saved, not even a SetupDone key.
    h.answers = {u"nein"_s};
    save();
    h.pump(20);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::MediaSetupB);
    EXPECT_EQ(value(5, mediaset::SetupDone), u"<none>"_s);
    h.onBox = {};
    h.answers = {u"ja"_s};
    save();
    ASSERT_TRUE(h.awaitPage(TPageId::Menu)) << h.boxTexts.join(u'\n').toStdString();
    EXPECT_EQ(value(5, mediaset::SetupDone), u"1"_s);
    // The secure FtpPath drops the leading slash ("a/b"), while the emergency card value EC6 keeps
    // "/a/b".
    EXPECT_EQ(core().ReadSecureValue(MediaSetSection(5), mediaset::FtpPath), u"a/b"_s);
    EXPECT_EQ(core().ReadSecureString(u"EmergencyCard"_s, u"EC6"_s), u"/a/b"_s);
    EXPECT_EQ(value(5, mediaset::FtpPassive), u"0"_s);
    EXPECT_EQ(h.form().MediaTable()[5].ftpPasswordPlain(), u"geheim"_s);
    // cvreg runs as a separate process and still reads the password, so the secure value is stored
    // where other programs find it.
    const cvtest::ProgramResult r = cvtest::runProgram(
        cvtest::programPath(u"cvreg"_s),
        {u"get-secure"_s, u"Software\\KAVRENT\\Corvane Backup v5\\MediaSet\\5"_s, u"FtpPassword"_s});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), u"geheim"_s);

    // An address of blanks: not set up, stored empty.
    openFromBox(u"lnSetup"_s, 5, TPageId::MediaSetupB);
    EXPECT_EQ(address->text(), where);
    // A blank address with a saved set: SetupDone becomes 0 and the address is stored empty.
    address->setText(u"   "_s);
    h.type(u"edUser"_s, u"x"_s);
    h.answers = {u"ja"_s}; // the stored format is still unencrypted
    save();
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    EXPECT_EQ(value(5, mediaset::SetupDone), u"0"_s);
    EXPECT_EQ(core().ReadSecureValue(MediaSetSection(5), mediaset::FtpAdress), QString());
}

} // namespace
