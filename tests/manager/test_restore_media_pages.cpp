// The restore pages on media other than a plain hard-disk folder, driven
// from the main window: an FTP set on pyftpdlib, a disc set of three
// images, a disc read in another drive, an encrypted copy tree with a file
// from a drive root and a wrong password. One real cvexec run writes all
// three backups once for the whole program.
#include "../ui/screenshots.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/pageregistry.h"
#include "manager/pagerestore.h"
#include "manager/pagerestorestart.h"
#include "platform/paths.h"
#include "restore/ftprestoremedium.h"
#include "restore/restoreenvironment.h"
#include "restorelist.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/backupworld.h"
#include "testsupport/files.h"
#include "testsupport/ftpserver.h"
#include "testsupport/managerharness.h"
#include "testsupport/programs.h"
#include "testsupport/world.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

// Declared inside Qt's namespace so gtest finds it by argument-dependent lookup; failed QString
// comparisons then print the text in quotes instead of the object's bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using cvtest::kSourceTime;
using cvtest::noise;
// Archive folders written with a trailing backslash, as OpenArchive and the header picker take
// them; the list rows show the same folders without it, which is the form chooseRow must be given.
const QString kDiscArchive = u"O:\\Backups\\J\\"_s;
const QString kDiskArchive = u"B:\\Sicherung\\J\\"_s;
// Set when the world is built, so cvexec and the window see the same drives, and set again in
// SetUp because DiscInAnotherOpticalDriveIsFound replaces the map for its own run.
const QString kDrives = u"C=/;B=%R/B;R=%R/R;O=stdio:%R/disc/disc.iso,optical,1M"_s;

// The two arg calls fill the disc number, then the drive letter; question(2, u'O') is the text
// expected when disc #2 is asked for in drive O:.
QString question(int disc, QChar letter)
{
    return u"Bitte legen Sie den Datenträger #%1 der Sicherung \"J\" in das Laufwerk %2: ein."_s.arg(disc)
        .arg(letter);
}

// The window, the FTP server and the backups, made once: job "J" saves
// src/J and the root of drive R: onto an FTP set (copy tree), a disc set
// (copy tree) and a hard disk (encrypted copy tree).
struct World
{
    // The harness every test reaches through the fixture's `h` reference, so its window, sandbox
    // and recorded boxes live as long as the suite.
    cvtest::ManagerHarness h;
    // Created only after the sources exist, because it needs sandbox folders; a server that failed
    // to start is reported and construction stops.
    std::unique_ptr<cvtest::FtpServer> ftp;
    // The settings store that both cvexec and the window read; tests that change a value in it put
    // the old value back before they end.
    TFoundation core;
    // Relative path and content of each file the backup saves; data() and expectRestored compare
    // restored files against these bytes.
    QList<std::pair<QString, QByteArray>> sources;
    QString ftpArchive;
    // True only when construction got through without a recorded failure; SetUp asserts it, so
    // every test stops early on a half-built world.
    bool ready = false;

    // Order matters: sources are written before the backup runs, settings and job file are
    // complete before cvexec starts, and the window starts only after the backups exist.
    World()
    {
        h.sandbox.setDrives(kDrives);
        h.sandbox.makeDir(u"B"_s);
        h.sandbox.makeDir(u"disc"_s);
        // Six files of 200000 bytes, each seeded with its own index so no two contents match.
        for (int i = 1; i <= 6; ++i)
            sources.append({u"src/J/f%1.bin"_s.arg(i), noise(200000, quint32(i))});
        // The only file in R:'s root, the case DriveRootFileLandsDirectlyInTheJobFolder looks for
        // in the job folder.
        sources.append({u"R/wurzel.txt"_s, "root file\r\n"});
        writeSources();
        ftp = std::make_unique<cvtest::FtpServer>(h.sandbox.path(u"ftp"_s), h.sandbox.makeDir(u"ftpwork"_s));
        if (!ftp->isRunning()) {
            ADD_FAILURE() << ftp->startError().toStdString();
            return;
        }
        const QString address = u"127.0.0.1:"_s + QString::number(ftp->port());
        ftpArchive = u"@:\\"_s + address + u"\\store\\Backups\\J"_s;

        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
        core.WriteBool(u"Options"_s, u"UserGrouping"_s, false);
        core.WriteBool(u"Options"_s, u"CategoryGrouping"_s, false);
        core.WriteBool(u"Options"_s, u"AddFolderIcons"_s, false);
        // The stored encryption password; WrongPasswordStopsBeforeAnyFileIsTouched swaps it for
        // another and writes this one back at its end.
        EXPECT_TRUE(core.WriteSecureString(u"Options"_s, u"Encryption"_s, u"geheim"_s));
        // Media set 1 is the FTP server, whose address, user, password and path are stored as
        // secure values under the set's own section; the checks after cvexec expect its output
        // under ftp/store.
        cvtest::writeMediaSet(core, 1, {.type = mtFtp, .caption = u"Server"_s, .folder = u"Backups"_s});
        const QString s = MediaSetSection(1);
        core.WriteSecureValue(s, u"FtpAdress"_s, address);
        core.WriteSecureValue(s, u"FtpUsername"_s, u"anna"_s);
        core.WriteSecureValue(s, u"FtpPassword"_s, u"geheim"_s);
        core.WriteSecureValue(s, u"FtpPath"_s, u"store"_s);
        // Set 2 is the optical drive O: and set 3 the disk B:; their output is looked for under
        // disc/ and B/Sicherung.
        cvtest::writeMediaSet(
            core, 2, {.type = mtOptical, .caption = u"Brenner"_s, .letter = u"O"_s, .folder = u"Backups"_s});
        cvtest::writeMediaSet(
            core, 3, {.caption = u"Platte"_s, .letter = u"B"_s, .format = 5, .folder = u"Sicherung"_s});

        TIniFile job(h.sandbox.jobFile(u"J"_s));
        job.WriteInteger(u"General"_s, u"Category"_s, 4);
        // Job J saves two folders: the sandbox's src/J in Windows form with a trailing backslash,
        // and the root of R:.
        job.WriteString(u"Folder"_s, win(h.sandbox.path(u"src/J"_s)) + u'\\', u";2"_s);
        job.WriteString(u"Folder"_s, u"R:\\"_s, u";2"_s);
        // Every one of the three targets is enabled, so the single cvexec run writes all three
        // backups.
        for (int n = 1; n <= 3; ++n)
            job.WriteBool(TargetSection(n), u"Enabled"_s, true);
        EXPECT_TRUE(job.UpdateFile());
        EXPECT_TRUE(AddSpoolerEntry(core, u"J"_s, 4, u"11111"_s, QDateTime::currentDateTime()));
        const auto r = cvtest::runProgram(cvtest::programPath(u"cvexec"_s), {u"/11"_s}, {}, 240000);
        // A run that failed or did not finish is reported with cvexec's error output and the
        // sandbox protocol, and leaves ready false.
        if (!r.finished || r.exitCode != 0) {
            ADD_FAILURE() << "cvexec: " << r.err.constData() << h.sandbox.protocolText().toStdString();
            return;
        }
        // Each copy-tree folder holds a Restore.egg header; the disc set is checked instead by its
        // third image, the last of three discs.
        for (const QString& header : {u"ftp/store/Backups/J/Restore.egg"_s, u"B/Sicherung/J/Restore.egg"_s})
            EXPECT_TRUE(QFileInfo::exists(h.sandbox.path(header))) << qPrintable(header);
        EXPECT_TRUE(QFileInfo::exists(h.sandbox.path(u"disc/disc-3.iso"_s)));
        // The welcome page is skipped before the window starts, so SetUp can open the restore page
        // directly.
        h.skipWelcome();
        h.start({}, TPageRegistry::Product());
        // HasFailure also sees the EXPECT failures above, which do not stop construction, so any
        // of them keeps ready false.
        ready = !::testing::Test::HasFailure();
    }

    static QString win(const QString& native) { return platform::toWindowsPath(native); }
    // Each file also gets cvtest's fixed time, which expectRestored compares restored files
    // against.
    void writeSources()
    {
        for (const auto& [rel, data] : sources)
            cvtest::setFileTime(h.sandbox.writeFile(rel, data));
    }
    // Removing the files before a restore to the original places means only the restore can bring
    // them back; a leftover file would pass the content check on its own.
    void removeSources()
    {
        for (const auto& [rel, data] : sources)
            QFile::remove(h.sandbox.path(rel));
    }
};

class RestoreMedia : public ::testing::Test
{
protected:
    // One World for the whole suite, so the backup run and the FTP server are made once;
    // TearDownTestSuite deletes it after the last test.
    static void SetUpTestSuite() { s_world = new World; }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }
    // Each test starts on the restore page with the drive map, queued answers, recorded box texts
    // and box hook reset, and with the sources rewritten because some tests remove or overwrite
    // them.
    void SetUp() override
    {
        ASSERT_TRUE(w.ready);
        h.sandbox.setDrives(kDrives);
        h.answers.clear();
        h.boxTexts.clear();
        h.onBox = {};
        w.writeSources();
        ASSERT_TRUE(h.form().OpenMenuCommand(21));
        ASSERT_TRUE(h.awaitPage(TPageId::Restore));
    }
    // Puts the progress seam back to its plain form without a callback, so the disc test's
    // screenshot callback cannot outlive its test.
    void TearDown() override { TPageRestoreStart::SetProgressSeam(50, {}); }

    QTreeWidget* list() { return h.find<QTreeWidget>(u"lvRestore"_s); }
    // Rows are matched on the exact text of column 3, so the folder must be given without a
    // trailing backslash.
    QStringList rowFolders() { return ArchiveRowFolders(*list()); }
    // Makes the row of `folder` current; false when it is not listed.
    bool chooseRow(const QString& folder)
    {
        for (QTreeWidgetItem* row : ArchiveRows(*list()))
            if (row->text(3) == folder) {
                list()->setCurrentItem(row);
                return true;
            }
        return false;
    }
    QAction* mediumAction(const QString& name)
    {
        // findChild returns null for an unknown action name; callers trigger the result directly.
        return h.find<QMenu>(u"pmRestoreMedium"_s)->findChild<QAction*>(name);
    }
    QString status() { return h.find<QLabel>(u"lbRestoreStatus"_s)->text(); }
    // Opens the current row, starts with every file selected; `desktopFolder`
    // checks box 3.
    void restoreAll(bool desktopFolder)
    {
        // ASSERT_TRUE in this void helper leaves only the helper, which is why callers check the
        // page again themselves.
        h.click(u"hlOpenArchive"_s);
        ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
        startFromSelection(desktopFolder);
    }
    // From the selection page with every file selected.
    void startFromSelection(bool desktopFolder)
    {
        h.click(u"hlStartRestore"_s);
        ASSERT_TRUE(h.awaitPage(TPageId::RestoreStart));
        if (desktopFolder)
            h.click(u"cbRestoreOption3"_s);
        h.click(u"hlRestoreStart"_s);
    }
    void expectRestored(const QString& root, const QString& rel)
    {
        // The root is put before the sandbox's absolute path: an empty root checks the file's
        // original place, while jobFolder() checks the copy nested under the job folder by its
        // full path, as the desktop-folder restore lays it out.
        const QString path = root + h.sandbox.path(rel);
        EXPECT_EQ(cvtest::readFile(path), data(rel)) << qPrintable(path);
        // The restored file must also carry the source time, within two seconds.
        EXPECT_LE(qAbs(QFileInfo(path).lastModified().toSecsSinceEpoch() - kSourceTime), 2)
            << qPrintable(path);
    }
    // An unknown relative path gives an empty QByteArray, which fails the comparison unless the
    // restored file is empty too.
    QByteArray data(const QString& rel) const
    {
        for (const auto& [r, d] : w.sources)
            if (r == rel)
                return d;
        return {};
    }
    QString desktop()
    {
        // Read from the settings on each call and turned into native form, so it follows what the
        // restore environment uses.
        return platform::toNativePath(TRestoreEnvironment::FromSettings(w.core).desktopFolder);
    }
    // Tests that restore here remove the folder afterwards, since
    // WrongPasswordStopsBeforeAnyFileIsTouched expects it not to exist.
    QString jobFolder() { return desktop() + u"/Wiederherstellungsordner 'J'"_s; }
    void shot(const QString& name)
    {
        h.pump(20);
        saveScreenshot(h.form(), name);
    }
    // The window with an open menu drawn at `at` (window coordinates), or
    // above it when `upward`; the offscreen screen is smaller than the window
    // and would move the real popup.
    void menuShot(QMenu& menu, QPoint at, bool upward, const QString& name)
    {
        // The menu is popped up first so it gets its real size, and the pump lets it lay out
        // before that size is read.
        menu.popup(h.form().mapToGlobal(at));
        h.pump(50);
        if (upward)
            at.ry() -= menu.height();
        // Keeps the drawn menu inside the window's right edge; with the point at x 700, a window
        // 800 wide and a menu 150 wide, it is drawn at x 650.
        at.setX(qMin(at.x(), h.form().width() - menu.width()));
        QPixmap picture = h.form().grab();
        {
            QPainter p(&picture);
            p.drawPixmap(at, menu.grab());
        }
        menu.hide();
        QDir().mkpath(QStringLiteral(CV_SCREENSHOT_DIR));
        const QString path = QStringLiteral(CV_SCREENSHOT_DIR) + u'/' + name + screenshotSuffix() + u".png"_s;
        EXPECT_TRUE(picture.save(path, "PNG")) << qPrintable(path);
    }

    static World* s_world;
    // Both references are bound when each fixture object is made, so they are valid only between
    // SetUpTestSuite and TearDownTestSuite.
    World& w = *s_world;
    cvtest::ManagerHarness& h = s_world->h;
};

World* RestoreMedia::s_world = nullptr;

} // namespace

TEST_F(RestoreMedia, FtpSetIsSearchedOpenedAndRestored)
{
    // While headers come down, the status says so.
    QStringList seen;
    // The hook is called with the remote file name during a download; only header downloads record
    // the status text at that moment.
    SetFtpRestoreHook([&](const QString& remote, qint64, qint64) {
        if (remote.endsWith(u"Restore.egg"_s))
            seen.append(status());
        return true;
    });
    mediumAction(u"miMediaSet1"_s)->trigger();
    // Removed right after the search so later downloads in this test record nothing.
    SetFtpRestoreHook({});
    seen.removeDuplicates(); // asked per block of the download
    EXPECT_EQ(seen, QStringList{u"Wiederherstellungsinformationen werden ermittelt"_s});
    EXPECT_TRUE(status().isEmpty());
    // The search lists only the FTP archive and selects it; column 1 shows the media set's
    // caption.
    ASSERT_EQ(rowFolders(), QStringList{w.ftpArchive});
    EXPECT_EQ(list()->currentItem()->text(1), u"Server"_s);

    // With the sources gone, the seven files must be recreated in their original places, and the
    // only box expected is the closing summary.
    w.removeSources();
    restoreAll(false);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
    EXPECT_EQ(h.boxTexts, QStringList{u"7 Dateien wurden aus dem Backup-Archiv entsprechend der von Ihnen "
                                      "gewählten Optionen wiederhergestellt."_s});
    for (const auto& [rel, data] : w.sources)
        expectRestored(QString(), rel);
}

// The status a search shows while its message comes: the connection for
// a server that does not answer, the walk for a drive without links.
TEST_F(RestoreMedia, SearchStatusWhileMessagesShow)
{
    QStringList seen;
    // onBox runs when a dialog appears, so the status recorded is the one shown while the message
    // is on screen.
    h.onBox = [&](QDialog&) { seen.append(status()); };
    const QString s = MediaSetSection(1);
    const QString address = w.core.ReadSecureValue(s, u"FtpAdress"_s);
    // The FTP address is pointed at a port where no server answers, then set back right after the
    // search so later tests still reach the server.
    w.core.WriteSecureValue(s, u"FtpAdress"_s, u"127.0.0.1:1"_s);
    mediumAction(u"miMediaSet1"_s)->trigger();
    w.core.WriteSecureValue(s, u"FtpAdress"_s, address);
    ASSERT_FALSE(h.boxTexts.isEmpty());
    EXPECT_TRUE(
        h.boxTexts.first().startsWith(u"Es konnte keine Verbindung mit dem FTP-Server hergestellt"_s));
    EXPECT_EQ(seen.first(), u"Server-Verbindung wird aufgebaut"_s);

    seen.clear();
    h.boxTexts.clear();
    // R: holds only source files and no backup, so searching it finds nothing to restore.
    QAction* other = h.find<QMenu>(u"pmRestoreOtherDrives"_s)->findChild<QAction*>(u"miDriveR"_s);
    ASSERT_NE(other, nullptr);
    other->trigger();
    EXPECT_EQ(
        h.boxTexts,
        QStringList{
            u"Auf dem angegebenen Medium wurden keine gültigen Wiederherstellungsverweise gefunden."_s});
    EXPECT_EQ(seen, QStringList{u"Wiederherstellungsinformationen werden gesucht"_s});
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(RestoreMedia, DiscSetAsksForEachDiscAndShowsProgress)
{
    ASSERT_TRUE(chooseRow(u"O:\\Backups\\J"_s)) << rowFolders().join(u' ').toStdString();
    w.removeSources();
    // Three answers for three boxes: the prompts for discs 1 and 2 and the closing summary.
    h.answers = {u"ok"_s, u"ok"_s, u"ok"_s};
    // Every step repaints; the picture is taken halfway.
    bool pictured = false;
    // The seam calls back on each progress step; the picture is taken when done reaches half of
    // total, e.g. step 5 of 10, and std::exchange keeps it to one picture even if that step
    // repeats.
    TPageRestoreStart::SetProgressSeam(0, [&](int done, int total) {
        if (done == total / 2 && !std::exchange(pictured, true))
            shot(u"restore_progress"_s);
    });
    restoreAll(false);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
    EXPECT_TRUE(pictured);
    // The last disc is in the drive; discs 1 and 2 are asked for.
    ASSERT_EQ(h.boxTexts.size(), 3) << h.boxTexts.join(u'\n').toStdString();
    EXPECT_EQ(h.boxTexts.mid(0, 2), QStringList({question(1, u'O'), question(2, u'O')}));
    EXPECT_TRUE(h.boxTexts.last().startsWith(u"7 Dateien wurden"_s));
    for (const auto& [rel, data] : w.sources)
        expectRestored(QString(), rel);
}

TEST_F(RestoreMedia, DiscInAnotherOpticalDriveIsFound)
{
    // O: now points at an image path under leer, and the written disc image is reachable only
    // through P:, so the restore has to find the discs in P:.
    h.sandbox.setDrives(u"C=/;B=%R/B;R=%R/R;O=stdio:%R/leer/disc.iso,optical,1M;"
                        "P=stdio:%R/disc/disc.iso,optical,1M"_s);
    h.answers = {u"ok"_s, u"ok"_s, u"ok"_s};
    // The archive is opened directly by folder, without a search in the list.
    ASSERT_TRUE(TPageRestore::Of(h.form())->OpenArchive(kDiscArchive));
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
    // Restored into the desktop folder; that folder is removed at the end so later tests start
    // without it.
    startFromSelection(true);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
    EXPECT_EQ(h.boxTexts.mid(0, 2), QStringList({question(1, u'P'), question(2, u'P')}));
    for (int i = 1; i <= 6; ++i)
        expectRestored(jobFolder(), u"src/J/f%1.bin"_s.arg(i));
    QDir(jobFolder()).removeRecursively();
}

// Into the desktop folder, a file from the root of R: lies directly in the
// job's folder; the encrypted copies come back with the stored password.
TEST_F(RestoreMedia, DriveRootFileLandsDirectlyInTheJobFolder)
{
    // The encrypted disk set, restored with the password stored in the settings.
    ASSERT_TRUE(chooseRow(u"B:\\Sicherung\\J"_s)) << rowFolders().join(u' ').toStdString();
    restoreAll(true);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
    EXPECT_EQ(cvtest::readFile(jobFolder() + u"/wurzel.txt"_s), data(u"R/wurzel.txt"_s));
    // Only the root file lies directly in the job folder; the src/J files sit below it under their
    // full paths.
    EXPECT_EQ(QDir(jobFolder()).entryList(QDir::Files), QStringList{u"wurzel.txt"_s});
    expectRestored(jobFolder(), u"src/J/f1.bin"_s);
    QDir(jobFolder()).removeRecursively();
}

TEST_F(RestoreMedia, WrongPasswordStopsBeforeAnyFileIsTouched)
{
    // With a different stored password the restore must ask for one; the original is written back
    // at the end of this test.
    ASSERT_TRUE(w.core.WriteSecureString(u"Options"_s, u"Encryption"_s, u"anders"_s));
    // Every source is overwritten with a marker, so any file the restore touched would no longer
    // read "mine".
    for (const auto& [rel, data] : w.sources)
        h.sandbox.writeFile(rel, "mine");
    QStringList prompts;
    // Only the password box has the edText field; it is filled with a third wrong password, while
    // other boxes are left to the queued answers.
    h.onBox = [&](QDialog& box) {
        if (auto* edit = box.findChild<QLineEdit*>(u"edText"_s)) {
            prompts.append(box.findChild<QLabel*>(u"lbPrompt"_s)->text());
            edit->setText(u"falsch"_s);
        }
    };
    // Taken before the attempts, so the check at the end shows the failed restores added nothing
    // to the protocol.
    const QString protocol = h.sandbox.protocolText();
    ASSERT_TRUE(chooseRow(u"B:\\Sicherung\\J"_s));
    for (const bool desktopFolder : {false, true}) {
        SCOPED_TRACE(desktopFolder);
        h.boxTexts.clear();
        // Two answers per attempt: the password box and the message that follows it.
        h.answers = {u"ok"_s, u"ok"_s};
        restoreAll(desktopFolder);
        h.pump(20);
        EXPECT_EQ(h.form().CurrentPage(), TPageId::RestoreStart);
        ASSERT_EQ(h.boxTexts.size(), 2);
        EXPECT_EQ(h.boxTexts.last(), u"Das eingegebene Kennwort entspricht nicht dem Kennwort, das bei der "
                                     "Datenverschlüsselung verwendet wurde."_s);
        for (const auto& [rel, data] : w.sources)
            EXPECT_EQ(cvtest::readFile(h.sandbox.path(rel)), "mine") << qPrintable(rel);
        EXPECT_FALSE(QFileInfo::exists(jobFolder()));
        // Two Back steps lead from the start page past the selection page to the restore page for
        // the next round.
        h.form().Back();
        h.form().Back();
        ASSERT_TRUE(h.awaitPage(TPageId::Restore));
    }
    // The box puts a colon after the prompt.
    EXPECT_EQ(prompts, QStringList(2, u"Bitte geben Sie das Kennwort zur Entschlüsselung ein:"_s));
    EXPECT_EQ(h.sandbox.protocolText(), protocol);
    ASSERT_TRUE(w.core.WriteSecureString(u"Options"_s, u"Encryption"_s, u"geheim"_s));
}

TEST_F(RestoreMedia, HeaderPickerAndMenus)
{
    // "Wiederherstellungsindex...": opens at the root with the drives at hand.
    h.services.fileAnswers = {{kDiskArchive + u"Restore.egg"_s}};
    // The one queued file answer selects the disk set's header; the next trigger finds no answer
    // and counts as cancelled.
    mediumAction(u"miRestoreHeader"_s)->trigger();
    ASSERT_EQ(h.services.openDialogs.size(), 1);
    // The recorded dialog joins title, start folder, file name, filter and the listed drives with
    // '|'.
    EXPECT_EQ(h.services.openDialogs.first(), u"Öffnen|C:\\|Restore.egg|Wiederherstellungsindex (*.egg)|"
                                              "B:\\;C:\\;O:\\;R:\\"_s);
    EXPECT_EQ(rowFolders(), QStringList{u"B:\\Sicherung\\J"_s});
    // Cancelled: the list stays.
    mediumAction(u"miRestoreHeader"_s)->trigger();
    EXPECT_EQ(rowFolders(), QStringList{u"B:\\Sicherung\\J"_s});

    auto* button = h.find<QPushButton>(u"btRestoreMedium"_s);
    // The medium menu is drawn upward from the button's top-left corner, the way it would open
    // above the button.
    menuShot(*h.find<QMenu>(u"pmRestoreMedium"_s), button->mapTo(&h.form(), QPoint(0, 0)), true,
             u"restore_media_menu"_s);
    const QPoint inList = list()->viewport()->mapTo(&h.form(), QPoint(40, 40));
    menuShot(*h.find<QMenu>(u"pmRestoreJob"_s), inList, false, u"restore_job_filter"_s);
    menuShot(*h.find<QMenu>(u"pmRestoreMediaFilter"_s), inList, false, u"restore_media_filter"_s);
    const QStringList jobs = [&] {
        QStringList texts;
        // Separators become "-", so the expected list shows the "Alle" entry, a separator and one
        // entry per job.
        for (QAction* a : h.find<QMenu>(u"pmRestoreJob"_s)->actions())
            texts.append(a->isSeparator() ? u"-"_s : a->text());
        return texts;
    }();
    EXPECT_EQ(jobs, QStringList({u"Alle"_s, u"-"_s, u"J"_s}));
}
