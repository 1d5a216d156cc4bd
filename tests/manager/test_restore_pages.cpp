// The restore pages on real cvexec backups, driven from the main menu:
// archive choice, selection, start, report; single-file mode, drops,
// "Eintrag löschen" and the medium search.
#include "../ui/screenshots.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/model/restorefolderindex.h"
#include "manager/pageregistry.h"
#include "manager/pagerestore.h"
#include "manager/pagerestoreselection.h"
#include "platform/paths.h"
#include "restore/restoreenvironment.h"
#include "restorelist.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/files.h"
#include "testsupport/managerharness.h"
#include "testsupport/programs.h"
#include "testsupport/world.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Every source file gets this modification time. expectRestored compares restored times against
// it, within a slack.
constexpr qint64 kSourceTime = 1700000000;
// Windows form of the archive folder that backup() writes for job J on drive B. Tests use it to
// ask the restore page to open that archive directly.
const QString kArchive = u"B:\\Sicherung\\J\\"_s;

// The fixture builds a sandbox with drive B mapped into it and the four source files of job J
// stamped with kSourceTime. It also sets up a store with the finish sound and both groupings off.
// Tests then call backup() with a media-set format and openRestorePage(). The destructor stops the
// harness.
class RestorePages : public ::testing::Test
{
protected:
    RestorePages()
    {
        // Drive C maps to the root and drive B to a folder inside the sandbox. The Windows paths
        // that cvexec writes therefore land in the sandbox.
        h.sandbox.setDrives(u"C=/;B=%R/B"_s);
        h.sandbox.makeDir(u"B"_s);
        for (const auto& [rel, data] : sources)
            setTime(h.sandbox.writeFile(rel, data));
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
        core.WriteBool(u"Options"_s, u"UserGrouping"_s, false);
        core.WriteBool(u"Options"_s, u"CategoryGrouping"_s, false);
        // Job J backs up the sandbox folder src/J, given in Windows form with a trailing
        // backslash, with target 1 enabled.
        TIniFile job(h.sandbox.jobFile(u"J"_s));
        job.WriteInteger(u"General"_s, u"Category"_s, 4);
        job.WriteString(u"Folder"_s, win(h.sandbox.path(u"src/J"_s)) + u'\\', u";2"_s);
        job.WriteBool(TargetSection(1), u"Enabled"_s, true);
        EXPECT_TRUE(job.UpdateFile());
        h.skipWelcome();
    }
    ~RestorePages() override { h.stop(); }

    static void setTime(const QString& native)
    {
        // Both the access time and the modification time are set to kSourceTime. Flag 0 follows
        // symlinks. An ASSERT here only returns from this helper, so the calling test goes on.
        const struct timespec times[2] = {{time_t(kSourceTime), 0}, {time_t(kSourceTime), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native).constData(), times, 0), 0);
    }
    static QString win(const QString& native) { return platform::toWindowsPath(native); }

    // A fresh backup of job "J" in `format` through the real cvexec.
    void backup(int format)
    {
        // B is cleared before each backup, so the restore index only finds the archive written in
        // this call.
        QDir(h.sandbox.path(u"B"_s)).removeRecursively();
        h.sandbox.makeDir(u"B"_s);
        cvtest::writeMediaSet(
            core, 1, {.caption = u"Platte"_s, .letter = u"B"_s, .format = format, .folder = u"Sicherung"_s});
        // Formats 4 and above get an encryption password stored before cvexec runs.
        if (format >= 4) {
            ASSERT_TRUE(core.WriteSecureString(u"Options"_s, u"Encryption"_s, u"geheim"_s));
        }
        // Job J is queued in the spooler, then cvexec runs with up to 120 s to finish. The call
        // only has to exit with 0 and leave Restore.egg in the archive folder.
        ASSERT_TRUE(AddSpoolerEntry(core, u"J"_s, 4, u"11111"_s, QDateTime::currentDateTime()));
        const auto r = cvtest::runProgram(cvtest::programPath(u"cvexec"_s), {u"/11"_s}, {}, 120000);
        ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        ASSERT_TRUE(QFileInfo::exists(h.sandbox.path(u"B/Sicherung/J/Restore.egg"_s)));
    }

    void openRestorePage()
    {
        // The harness is started only when it is not running. After a round's h.stop() the next
        // call starts a new window; otherwise only the page is reopened.
        if (!h.started())
            h.start({}, TPageRegistry::Product());
        // Menu command 21 has to lead to the restore page; awaitPage fails the test otherwise.
        ASSERT_TRUE(h.form().OpenMenuCommand(21));
        ASSERT_TRUE(h.awaitPage(TPageId::Restore));
    }
    QTreeWidget* list() { return h.find<QTreeWidget>(u"lvRestore"_s); }
    QStringList rowFolders() { return ArchiveRowFolders(*list()); }
    static QTreeWidgetItem* item(QTreeWidget* tree, const QString& text)
    {
        // The recursive exact match searches the whole tree and takes the first hit. It returns
        // nullptr when nothing matches, so callers can ASSERT_NE on it.
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    QString text(const QString& label) { return h.find<QLabel>(label)->text(); }
    QString desktop()
    {
        return platform::toNativePath(TRestoreEnvironment::FromSettings(core).desktopFolder);
    }
    // The source file, restored at `root` + its path, with its content and time.
    void expectRestored(const QString& root, const QString& rel, int timeSlack)
    {
        // The file is expected at root followed by the full native source path. With an empty root
        // that is the original place; with the desktop folder it is a copy under that folder.
        const QString path = root + h.sandbox.path(rel);
        EXPECT_EQ(cvtest::readFile(path), sourceData(rel)) << qPrintable(path);
        // timeSlack is the number of seconds the restored time may differ from kSourceTime.
        EXPECT_LE(qAbs(QFileInfo(path).lastModified().toSecsSinceEpoch() - kSourceTime), timeSlack)
            << qPrintable(path);
    }
    // An unknown path yields an empty array, the same as leer.txt's content.
    QByteArray sourceData(const QString& rel) const
    {
        for (const auto& [r, data] : sources)
            if (r == rel)
                return data;
        return {};
    }
    void shot(const QString& name)
    {
        h.pump(20); // the layout follows the last texts first
        saveScreenshot(h.form(), name);
    }

    cvtest::ManagerHarness h;
    TFoundation core;
    // The four files are a small text file, a 150000-byte binary, a file two folders down and an
    // empty file. Together they exercise partial folder selection, zero-length restores and nested
    // paths.
    const QList<std::pair<QString, QByteArray>> sources{
        {u"src/J/a.txt"_s, "alpha\r\n"},
        {u"src/J/sub/b.bin"_s, QByteArray(150000, 'b')},
        {u"src/J/sub/deep/c.txt"_s, QByteArray(3000, 'c')},
        {u"src/J/leer.txt"_s, QByteArray()},
    };
};

} // namespace

TEST_F(RestorePages, EveryFormatFromTheIndexThroughSelectionAndStart)
{
    // Formats 1 to 6 each get a full round: backup, list, selection, restore to the original
    // place, then restore into the desktop folder.
    for (int format = 1; format <= 6; ++format) {
        SCOPED_TRACE(format);
        for (const auto& [rel, data] : sources) // the last round took some away
            setTime(h.sandbox.writeFile(rel, data));
        backup(format);
        openRestorePage();
        // Screenshots and the accessibility check run only in the first round.
        const bool pictures = format == 1;
        // The index holds exactly the archive just written. It sits under the "Heute" group, and
        // the job row is current.
        ASSERT_EQ(rowFolders(), QStringList{u"B:\\Sicherung\\J"_s});
        EXPECT_EQ(text(u"lbRestoreCount"_s), u"1 Element(e)"_s);
        EXPECT_EQ(list()->topLevelItem(0)->text(0), u"Heute"_s);
        EXPECT_EQ(list()->currentItem()->text(0), u"J"_s);
        if (pictures) {
            shot(u"restore_list"_s);
            EXPECT_TRUE(h.accessibilityFaults().isEmpty())
                << h.accessibilityFaults().join(u'\n').toStdString();
        }

        // Enter on the list opens the selected row.
        list()->setFocus();
        h.key(Qt::Key_Return);
        ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
        EXPECT_TRUE(h.form().Page(TPageId::RestoreSelection)->Title().startsWith(u"Archiv: J"_s));
        auto* tree = h.find<QTreeWidget>(u"tvRestoreFolder"_s);
        QTreeWidgetItem* deep = item(tree, u"deep"_s);
        ASSERT_NE(deep, nullptr);
        // Making "deep" current fills lvRestoreFiles with its files, so c.txt's check state can be
        // read there.
        tree->setCurrentItem(deep);
        EXPECT_EQ(item(h.find<QTreeWidget>(u"lvRestoreFiles"_s), u"c.txt"_s)->checkState(0), Qt::Checked);
        // Unchecking deep leaves sub partly checked, because b.bin in sub stays selected. That
        // leaves 3 of the 4 files selected.
        deep->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(item(tree, u"sub"_s)->checkState(0), Qt::PartiallyChecked);
        EXPECT_EQ(item(h.find<QTreeWidget>(u"lvRestoreFiles"_s), u"c.txt"_s)->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(text(u"lbRestoreSelection"_s).endsWith(u"3 Datei(en) ausgewählt"_s))
            << text(u"lbRestoreSelection"_s).toStdString();
        if (pictures)
            shot(u"restore_selection_partly"_s);
        h.click(u"hlStartRestore"_s);
        ASSERT_TRUE(h.awaitPage(TPageId::RestoreStart));
        EXPECT_EQ(text(u"lbRestoreAmount"_s), u"3 von 4 archivierten Dateien"_s);
        if (pictures)
            shot(u"restore_start_several"_s);

        // To the saved paths: the sources are gone first.
        for (const auto& [rel, data] : sources)
            QFile::remove(h.sandbox.path(rel));
        h.boxTexts.clear();
        h.click(u"hlRestoreStart"_s);
        ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
        EXPECT_EQ(h.boxTexts,
                  QStringList{u"3 Dateien wurden aus dem Backup-Archiv entsprechend der von Ihnen "
                              "gewählten Optionen wiederhergestellt."_s});
        // Formats 2 and 5 must restore times to the second; the other formats may be off by up to
        // 2 seconds.
        const int slack = (format == 2 || format == 5) ? 0 : 2;
        for (const QString& rel : {u"src/J/a.txt"_s, u"src/J/sub/b.bin"_s, u"src/J/leer.txt"_s})
            expectRestored(QString(), rel, slack);
        EXPECT_FALSE(QFileInfo::exists(h.sandbox.path(u"src/J/sub/deep/c.txt"_s)));

        // Everything into the desktop folder, also with "only missing"
        // checked: the desktop folder is new, nothing is skipped.
        tree->setCurrentItem(item(tree, u"deep"_s));
        item(tree, u"deep"_s)->setCheckState(0, Qt::Checked);
        h.click(u"hlStartRestore"_s);
        ASSERT_TRUE(h.awaitPage(TPageId::RestoreStart));
        EXPECT_EQ(text(u"lbRestoreAmount"_s), u"Alle 4 archivierte Dateien"_s);
        h.click(u"cbRestoreOption1"_s);
        h.click(u"cbRestoreOption3"_s);
        h.click(u"hlRestoreStart"_s);
        ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
        // Each file lands under the desktop folder's "Wiederherstellungsordner 'J'", below its
        // full source path.
        const QString folder = desktop() + u"/Wiederherstellungsordner 'J'"_s;
        for (const auto& [rel, data] : sources)
            expectRestored(folder, rel, slack);
        // The folder is removed and the harness stopped, so the next round starts with an empty
        // desktop folder and a new window.
        QDir(folder).removeRecursively();
        h.stop();
    }
    // The protocol is read once after all rounds. It must name a.txt in Windows form as restored.
    const QString protocol = h.sandbox.protocolText();
    EXPECT_TRUE(protocol.contains(win(h.sandbox.path(u"src/J/a.txt"_s)) + u" wiederhergestellt"_s));
}

TEST_F(RestorePages, SingleFileFromItsArchivesStraightToTheStartPage)
{
    backup(2);
    openRestorePage();
    const QString file = win(h.sandbox.path(u"src/J/sub/deep/c.txt"_s));
    h.click(u"rbRestoreSingle"_s);
    // An empty path followed by Return gives exactly one beep, counted by the harness services.
    h.find<QComboBox>(u"cobRestoreFile"_s)->setCurrentText(QString());
    h.find<QComboBox>(u"cobRestoreFile"_s)->setFocus();
    const int beeps = h.services.beeps;
    h.key(Qt::Key_Return); // an empty path beeps
    EXPECT_EQ(h.services.beeps, beeps + 1);
    // Return on c.txt's Windows path lists the archives holding that file; here that is the one
    // archive.
    h.type(u"cobRestoreFile"_s, file);
    h.key(Qt::Key_Return);
    ASSERT_EQ(rowFolders(), QStringList{u"B:\\Sicherung\\J"_s});
    shot(u"restore_single_list"_s);

    // Changing the file after the backup means the zero-slack check below can only pass if the
    // archived content and time were written back.
    h.sandbox.writeFile(u"src/J/sub/deep/c.txt"_s, "changed");
    h.click(u"hlOpenArchive"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreStart));
    // In single-file mode the start page names the file instead of a count, and option 1 is
    // preselected.
    EXPECT_EQ(text(u"lbRestoreAmount"_s), u"c.txt"_s);
    EXPECT_TRUE(h.find<QRadioButton>(u"rbRestoreOption1"_s)->isChecked());
    EXPECT_TRUE(h.find<QRadioButton>(u"rbRestoreOption3"_s)->isEnabled());
    shot(u"restore_start_single"_s);
    h.click(u"hlRestoreStart"_s);
    // A single-file restore returns to the restore list page, not to the selection page.
    ASSERT_TRUE(h.awaitPage(TPageId::Restore));
    expectRestored(QString(), u"src/J/sub/deep/c.txt"_s, 0);
    // The typed path is remembered.
    QStringList recent;
    core.ReadStringList(u"MRU"_s, u"RestoreFile"_s, recent);
    EXPECT_EQ(recent, QStringList{file});

    // A file the version store does not know.
    h.boxTexts.clear();
    // With an appended "x" the path is not in the backup, so btRestoreList answers with a message
    // box instead of a list.
    h.find<QComboBox>(u"cobRestoreFile"_s)->setCurrentText(file + u"x"_s);
    h.click(u"btRestoreList"_s);
    EXPECT_EQ(h.boxTexts, QStringList{u"Die angegebene Datei wurde nicht im Backup-Protokoll gefunden."_s});
}

TEST_F(RestorePages, DeletedCopyLeadsToTheReport)
{
    backup(2);
    // The copy of a.txt in the copy tree goes.
    QDirIterator it(h.sandbox.path(u"B/Sicherung/J"_s), {u"a.txt"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    ASSERT_TRUE(QFile::remove(it.next()));
    openRestorePage();
    h.click(u"hlOpenArchive"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
    h.click(u"hlStartRestore"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreStart));
    h.click(u"cbRestoreOption3"_s);
    h.click(u"hlRestoreStart"_s);
    // Because the restore failed, the window shows the report page instead of returning to the
    // selection.
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreReport));
    EXPECT_EQ(h.form().Page(TPageId::RestoreReport)->Title(), u"Wiederherstellungsreport"_s);
    auto* report = h.find<QTreeWidget>(u"tvRestoreReport"_s);
    // The failed file's row is expanded and has two children: its target and its error.
    QTreeWidgetItem* failed = item(report, win(h.sandbox.path(u"src/J/a.txt"_s)));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isExpanded());
    ASSERT_EQ(failed->childCount(), 2);
    EXPECT_TRUE(failed->child(0)->text(0).startsWith(u"Zieldatei: "_s));
    EXPECT_EQ(failed->child(1)->text(0), u"Fehler: Archivelement nicht mehr vorhanden"_s);
    // The report counts all four entries, not just the failed one.
    EXPECT_EQ(text(u"lbRestoreReportCount"_s), u"4 Element(e)"_s);
    shot(u"restore_report"_s);
    const QString protocol = h.sandbox.protocolText();
    EXPECT_TRUE(protocol.contains(u"Archivelement nicht mehr vorhanden"_s));
    EXPECT_TRUE(protocol.contains(u"Wiederherstellung fehlgeschlagen: "_s));
}

TEST_F(RestorePages, DeleteEntryDropAndMediumSearch)
{
    backup(1);
    openRestorePage();
    auto* popup = h.find<QMenu>(u"pmRestore"_s);
    QAction* remove = popup->findChild<QAction*>(u"miDeleteEntry"_s);
    ASSERT_NE(remove, nullptr);
    // "nein" keeps the row and "ja" removes it from the local index. The same confirmation text
    // appears both times.
    for (const QString& answer : {u"nein"_s, u"ja"_s}) {
        h.answers = {answer};
        h.boxTexts.clear();
        remove->trigger();
        EXPECT_EQ(h.boxTexts, QStringList{u"Sind Sie sicher, dass Sie dieses Backup-Archiv aus dem lokalen "
                                          "Wiederherstellungsindex löschen möchten?"_s});
        EXPECT_EQ(rowFolders().size(), answer == u"ja"_s ? 0 : 1);
    }
    EXPECT_EQ(text(u"lbRestoreCount"_s), u"0 Element(e)"_s);

    // The medium search on the media set lists the header it finds.
    auto* media = h.find<QMenu>(u"pmRestoreMedium"_s);
    QAction* set1 = media->findChild<QAction*>(u"miMediaSet1"_s);
    ASSERT_NE(set1, nullptr);
    // The entry for set 1 shows the caption and drive letter that backup() wrote.
    EXPECT_EQ(set1->text(), u"Platte (B:)"_s);
    EXPECT_TRUE(set1->isEnabled());
    // A set never set up has no drive to name.
    QAction* unset = media->findChild<QAction*>(u"miMediaSet4"_s);
    ASSERT_NE(unset, nullptr);
    EXPECT_FALSE(unset->isEnabled());
    EXPECT_FALSE(unset->text().contains(u':')) << unset->text().toStdString();
    // Searching set 1 finds the header on B again and lists the archive, even though its entry was
    // deleted above.
    set1->trigger();
    EXPECT_EQ(rowFolders(), QStringList{u"B:\\Sicherung\\J"_s});
    shot(u"restore_search_result"_s);

    // Drops: a folder holding a header is listed; anything else beeps.
    const int beeps = h.services.beeps;
    // Dropping a plain file beeps. Dropping the archive folder adds no beep and lists the archive.
    h.drop({h.sandbox.path(u"src/J/a.txt"_s)});
    EXPECT_EQ(h.services.beeps, beeps + 1);
    h.drop({h.sandbox.path(u"B/Sicherung/J"_s)});
    EXPECT_EQ(h.services.beeps, beeps + 1);
    EXPECT_EQ(rowFolders(), QStringList{u"B:\\Sicherung\\J"_s});
    // Header rows have no "Eintrag löschen".
    Q_EMIT popup->aboutToShow();
    EXPECT_FALSE(remove->isEnabled());
    h.click(u"hlOpenArchive"_s);
    EXPECT_TRUE(h.awaitPage(TPageId::RestoreSelection));
}

TEST_F(RestorePages, ForeignArchiveWarnsOnceAndASecondOpenBeeps)
{
    backup(2);
    {
        // Writing another user name into the header makes the archive count as someone else's. The
        // scope writes and closes the file before the page reads it.
        TIniFile header(h.sandbox.path(u"B/Sicherung/J/Restore.egg"_s));
        header.WriteString(u"Info"_s, u"UserName"_s, u"anna"_s);
        ASSERT_TRUE(header.UpdateFile());
    }
    openRestorePage();
    bool again = true;
    int beeps = 0;
    // onBox runs for every message box, but std::exchange lets only the first call make the nested
    // open.
    h.onBox = [&](QDialog&) {
        if (!std::exchange(again, false))
            return;
        // Meanwhile a second request: refused with a beep, the first goes on.
        EXPECT_FALSE(TPageRestore::Of(h.form())->OpenArchive(kArchive));
        beeps = h.services.beeps;
    };
    const int before = h.services.beeps;
    h.click(u"hlOpenArchive"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
    EXPECT_EQ(beeps, before + 1);
    // Only one box appears, because the refused second open shows none.
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(h.boxTexts.first().startsWith(
        u"Achtung: Die wiederherzustellenden Daten stammen von einem anderen "_s));
    EXPECT_TRUE(h.boxTexts.first().contains(u"anna auf "_s));
}

TEST_F(RestorePages, TemporaryAndOpenKeepsItsFolderUntilTheProgramEnds)
{
    backup(1);
    openRestorePage();
    // a.txt is restored in single-file mode with option 2 from the start page.
    h.click(u"rbRestoreSingle"_s);
    h.find<QComboBox>(u"cobRestoreFile"_s)->setCurrentText(win(h.sandbox.path(u"src/J/a.txt"_s)));
    h.click(u"btRestoreList"_s);
    h.click(u"hlOpenArchive"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreStart));
    h.click(u"rbRestoreOption2"_s);
    h.click(u"hlRestoreStart"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Restore));
    // Opened through the frame; the folder is the user's alone and outlives the session.
    ASSERT_EQ(h.services.actions.size(), 1);
    ASSERT_TRUE(h.services.actions.first().startsWith(u"open:"_s));
    // The harness records one "open:" action; mid(5) drops that five-character prefix, leaving the
    // Windows path of the opened file.
    const QString opened = platform::toNativePath(h.services.actions.first().mid(5));
    EXPECT_EQ(cvtest::readFile(opened), "alpha\r\n");
    const QString folder = QFileInfo(opened).absolutePath();
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077,
              QFileDevice::Permissions()); // nothing for group, others
    // The window records exactly one temporary folder for this restore.
    ASSERT_EQ(h.form().TempFolders().Recorded().size(), 1);
    // Opening another archive starts a new session, yet the opened file has to survive it.
    TPageRestore::Of(h.form())->OpenArchive(kArchive); // a new session: the old one is gone
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreSelection));
    EXPECT_TRUE(QFileInfo::exists(opened));
    h.stop();
    // Only stopping the program removes the recorded folder.
    EXPECT_FALSE(QFileInfo::exists(folder));
}
