// The files, file-types and folders pages driven through the real window.
#include "jobmodel/inifile.h"
#include "manager/application.h"
#include "manager/extensionchooserlist.h"
#include "support/foundation.h"
#include "manager/model/sources.h"
#include "test_sources_shared.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Adds helpers that read the saved job back from disk and drive a list's selection and context
// menu the way a user would.
class SourcesPages : public cvtest::SourcesTest
{
protected:
    // Builds a new TIniFile on jobNative for each call, so every check sees the file as it stands
    // after the last save or outside write.
    QString value(const QString& section, const QString& key) { return TIniFile(jobNative).ReadString(section, key); }
    // Returns the key names of a section; counting them shows whether duplicates or dropped
    // entries reached the file.
    QStringList keys(const QString& section) { return TIniFile(jobNative).ReadSection(section); }
    // The default name fits the file-types and folders pages; the files page names its list
    // lvFiles instead.
    QTreeWidget* list(const QString& name = u"lvEntries"_s) { return h.find<QTreeWidget>(name); }
    // Selects like a user: focus first, clear any old selection, then set both selection and
    // current item. The pump lets the page react, for example by refilling cbMask from the
    // selected row.
    void select(QTreeWidget* tree, int row)
    {
        tree->setFocus();
        tree->clearSelection();
        tree->topLevelItem(row)->setSelected(true);
        tree->setCurrentItem(tree->topLevelItem(row));
        h.pump(5);
    }
    // Arms the menu choice first, then emits the context-menu signal as a right-click at (4,4)
    // would. The zero-delay timer then finds the menu that the signal opened as the active popup.
    void menu(QTreeWidget* tree, const QStringList& path)
    {
        cvtest::ChooseInNextMenu(path);
        Q_EMIT tree->customContextMenuRequested(QPoint(4, 4));
        h.pump(10);
    }
};

// The path field takes several paths split by "|". Checks that a path and its upper-case form
// count once, that a missing file is reported yet still listed, and that each path is saved with 1
// or 0.
TEST_F(SourcesPages, FilesAreAddedOncePerPathAndSavedWithTheirFlags)
{
    h.sandbox.writeFile(u"data/a.txt"_s, "a");
    h.sandbox.writeFile(u"data/x|y.txt"_s, "b");
    h.sandbox.makeDir(u"data/folder"_s);
    open(TPageId::JobFiles);
    EXPECT_EQ(h.find<QLabel>(u"lbTitle"_s)->text(), u"Dateien sichern: Daten"_s);
    // Add stays disabled while edPath is empty.
    EXPECT_FALSE(h.find<QWidget>(u"btAdd"_s)->isEnabled());

    const QString a = windows(u"data/a.txt"_s);
    // Three parts give two rows: a and a.toUpper() are one path, and missing.txt is added after
    // its warning box.
    h.type(u"edPath"_s, a + u"|"_s + a.toUpper() + u"|"_s + windows(u"data/missing.txt"_s));
    h.onBox = [](QDialog& box) { saveScreenshot(box, u"jobfiles-missing-file"_s); };
    h.click(u"btAdd"_s);
    h.onBox = nullptr;
    // Only the missing file raises a box; the duplicate is dropped without a message.
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_EQ(h.boxTexts[0], u"Die Datei "_s + windows(u"data/missing.txt"_s) + u" existiert nicht."_s);
    EXPECT_EQ(list(u"lvFiles"_s)->topLevelItemCount(), 2);
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"2 Element(e)"_s);
    EXPECT_TRUE(h.form().IsDirty());

    // A dropped file whose name holds "|" goes in whole; a folder beeps.
    h.drop({h.sandbox.path(u"data/x|y.txt"_s)});
    EXPECT_EQ(list(u"lvFiles"_s)->topLevelItemCount(), 3);
    // Takes the beep count before the folder drop, so only that drop's beep is counted.
    const int beeps = h.services.beeps;
    h.drop({h.sandbox.path(u"data/folder"_s)});
    EXPECT_EQ(h.services.beeps, beeps + 1);
    EXPECT_EQ(list(u"lvFiles"_s)->topLevelItemCount(), 3);

    // Exclude the missing file by its menu, save, and the job page is back.
    QTreeWidget* files = list(u"lvFiles"_s);
    // Finds the missing file by the name in column 0, since the row order is not asserted.
    for (int i = 0; i < files->topLevelItemCount(); ++i)
        if (files->topLevelItem(i)->text(0) == u"missing.txt"_s)
            select(files, i);
    menu(files, {u"Element ausschließen"_s});
    saveScreenshot(h.form(), u"jobfiles-list"_s);
    h.click(u"lnSave"_s);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::EditJob);
    EXPECT_FALSE(h.form().IsDirty());
    EXPECT_EQ(value(u"Files"_s, a), u"1"_s);
    EXPECT_EQ(value(u"Files"_s, windows(u"data/missing.txt"_s)), u"0"_s);
    EXPECT_EQ(value(u"Files"_s, windows(u"data/x|y.txt"_s)), u"1"_s);
    // Three keys: a once (its case variant added none), the excluded missing file, and x|y.txt.
    EXPECT_EQ(keys(u"Files"_s).size(), 3);
}

// Answering "nein" to the leave prompt keeps the page and its changes. A save that fails because
// the job file is gone also keeps them.
TEST_F(SourcesPages, NoKeepsUnsavedChangesAndAFailedSaveStaysDirty)
{
    open(TPageId::JobFiles);
    h.type(u"edPath"_s, u"C:\\neu.txt"_s);
    h.click(u"btAdd"_s);
    // Queues the answer for the question box that Back raises over the unsaved entry.
    h.answers = {u"nein"_s};
    h.boxTexts.clear();
    h.form().Back();
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobFiles);
    EXPECT_EQ(list(u"lvFiles"_s)->topLevelItemCount(), 1);
    EXPECT_TRUE(h.form().IsDirty());

    // The job went away: the save says so and the page keeps its changes.
    ASSERT_TRUE(QFile::remove(jobNative));
    h.boxTexts.clear();
    h.click(u"lnSave"_s);
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobFiles);
    EXPECT_TRUE(h.form().IsDirty());
    EXPECT_EQ(list(u"lvFiles"_s)->topLevelItemCount(), 1);
    EXPECT_FALSE(QFile::exists(jobNative));
}

// An outside write of only the run counter lets the save go through. An outside change to the file
// list makes the save refuse, reload the list and drop the page's own additions.
TEST_F(SourcesPages, AnotherProgramsChangeSurvivesAndARunMeanwhileDoesNotCount)
{
    writeJob("[General]\r\nCategory=1\r\n[Files]\r\nC:\\old.txt=1\r\n[Target 1]\r\nExecCounter=1\r\n");
    open(TPageId::JobFiles);
    h.type(u"edPath"_s, u"C:\\mine.txt"_s);
    h.click(u"btAdd"_s);
    {
        TIniFile run(jobNative); // what an executor run writes
        run.WriteString(u"Target 1"_s, u"ExecCounter"_s, u"2"_s);
        ASSERT_TRUE(run.UpdateFile());
    }
    // Succeeds although ExecCounter changed under the page: a counter written by a run is not
    // treated as a change elsewhere.
    h.click(u"lnSave"_s);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::EditJob);
    EXPECT_EQ(value(u"Files"_s, u"C:\\mine.txt"_s), u"1"_s);

    open(TPageId::JobFiles);
    h.type(u"edPath"_s, u"C:\\second.txt"_s);
    h.click(u"btAdd"_s);
    {
        TIniFile other(jobNative);
        other.WriteString(u"Files"_s, u"C:\\theirs.txt"_s, u"1"_s);
        ASSERT_TRUE(other.UpdateFile());
    }
    h.boxTexts.clear();
    h.onBox = [](QDialog& box) { saveScreenshot(box, u"jobfiles-changed-elsewhere"_s); };
    h.click(u"lnSave"_s);
    h.onBox = nullptr;
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_EQ(h.boxTexts[0], ChangedElsewhereText());
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobFiles);
    EXPECT_EQ(value(u"Files"_s, u"C:\\theirs.txt"_s), u"1"_s);
    EXPECT_TRUE(value(u"Files"_s, u"C:\\second.txt"_s).isNull());
    // Three rows after the reload: old.txt, mine.txt and theirs.txt. second.txt is lost and the
    // page is clean again.
    EXPECT_EQ(list(u"lvFiles"_s)->topLevelItemCount(), 3); // reloaded
    EXPECT_FALSE(h.form().IsDirty());
}

// A file-types entry is saved as "MASK;FLAG": 1 without subfolders, 2 with them. A semicolon in
// the mask is refused, as it would clash with that separator.
TEST_F(SourcesPages, FileTypesWriteFlagOneOrTwoAndRefuseASemicolon)
{
    h.sandbox.writeFile(u"src/a.txt"_s, "a");
    h.sandbox.writeFile(u"src/sub/b.doc"_s, "b");
    open(TPageId::JobFileTypes);
    // On opening only the registered types are listed.
    auto* chooser = h.find<TExtensionChooserList>(u"lvTypes"_s);
    for (const TExtensionItem& item : chooser->Items())
        ASSERT_EQ(item.group, TExtensionGroup::Registered) << item.extension.toStdString();
    EXPECT_EQ(h.find<QLineEdit>(u"edFolder"_s)->placeholderText(), u"C:\\Beispiel"_s);
    // The registered types were written once, with the fingerprint of the MIME database.
    EXPECT_TRUE(QFile::exists(h.sandbox.dataDir() + u"/LocalFileTypes.tmp"_s));
    EXPECT_FALSE(h.program().Core().ReadString(u"Info"_s, u"HKCR"_s, {}).isEmpty());

    h.type(u"edFolder"_s, windows(u"src"_s));
    // Scans the folder, subfolders included, so DOC from sub/b.doc is found as well. The found
    // types are placed first and are all checked, which fills the mask with "TXT,DOC".
    h.click(u"btFindTypes"_s);
    ASSERT_GE(chooser->Items().size(), 2);
    EXPECT_EQ(chooser->Items().at(0).extension, u"TXT"_s);
    EXPECT_EQ(chooser->Items().at(1).extension, u"DOC"_s);
    EXPECT_EQ(h.find<QComboBox>(u"cbMask"_s)->currentText(), u"TXT,DOC"_s);
    saveScreenshot(h.form(), u"jobfiletypes-chooser"_s);

    // The mask "TXT;2" would look like a saved flag, so Add shows a box naming ";" and adds
    // nothing.
    h.find<QComboBox>(u"cbMask"_s)->setEditText(u"TXT;2"_s);
    h.onBox = [](QDialog& box) { saveScreenshot(box, u"jobfiletypes-semicolon-refused"_s); };
    h.click(u"btAdd"_s);
    h.onBox = nullptr;
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(h.boxTexts[0].contains(u"\";\""_s));
    EXPECT_EQ(list()->topLevelItemCount(), 0);

    // Typing checks exactly the items named.
    h.find<QComboBox>(u"cbMask"_s)->setEditText({});
    h.type(u"cbMask"_s, u"txt"_s);
    EXPECT_EQ(h.find<QComboBox>(u"cbMask"_s)->currentText(), u"txt"_s);
    EXPECT_EQ(MaskOfCheckedItems(chooser->Items()), u"TXT"_s);
    // With subfolders off, the saved flag is 1. The menu entry below turns it on, and the same key
    // then holds flag 2.
    h.find<QCheckBox>(u"cbSubfolders"_s)->setChecked(false);
    h.click(u"btAdd"_s);
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    h.click(u"lnSave"_s);
    EXPECT_EQ(value(u"FileTypes"_s, windows(u"src"_s) + u"\\"_s), u"TXT;1"_s);

    open(TPageId::JobFileTypes);
    // Selecting the saved row loads its mask back into cbMask.
    select(list(), 0);
    EXPECT_EQ(h.find<QComboBox>(u"cbMask"_s)->currentText(), u"TXT"_s);
    menu(list(), {u"Unterordner einbeziehen"_s});
    h.click(u"lnSave"_s);
    EXPECT_EQ(value(u"FileTypes"_s, windows(u"src"_s) + u"\\"_s), u"TXT;2"_s);
}

// Folder entries keep their mask when excluded, and only the flag becomes 0. Drive mode saves
// under Drives, lists only registered types, and leaves the earlier folder entry untouched.
TEST_F(SourcesPages, FoldersKeepTheirListWhenExcludedAndDriveRootsListRegisteredTypes)
{
    h.sandbox.writeFile(u"D/x.tmp"_s, "x");
    h.sandbox.writeFile(u"docs/a.tmp"_s, "x");
    // The false argument opens the page in folder mode; the call with true below opens drive mode.
    OpenFoldersPage(h.form(), false);
    ASSERT_EQ(h.form().CurrentPage(), TPageId::JobFolders);
    EXPECT_EQ(h.find<QLabel>(u"lbTitle"_s)->text(), u"Ordner sichern: Daten"_s);
    h.type(u"edFolder"_s, windows(u"docs"_s) + u"\\"_s);
    // The trailing comma is dropped and the types are upper-cased, which gives "TMP,EXE" in the
    // saved value.
    h.find<QComboBox>(u"cbMask"_s)->setEditText(u"tmp,exe,"_s);
    h.click(u"btAdd"_s);
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    select(list(), 0);
    menu(list(), {u"Ordner ausschließen"_s});
    saveScreenshot(h.form(), u"jobfolders-folders"_s);
    h.click(u"lnSave"_s);
    EXPECT_EQ(value(u"Folder"_s, windows(u"docs"_s) + u"\\"_s), u"TMP,EXE;0"_s);

    // Drive mode: the root of D: is never scanned.
    OpenFoldersPage(h.form(), true);
    EXPECT_EQ(h.find<QLabel>(u"lbTitle"_s)->text(), u"Laufwerk sichern: Daten"_s);
    auto* drives = h.find<QComboBox>(u"cbDrive"_s);
    // D: maps to the sandbox's D folder, as set up by setDrives in SourcesTest.
    drives->setCurrentIndex(drives->findData(u"D:"_s));
    // The caption carries the letter, whatever the volume's label.
    EXPECT_TRUE(drives->currentText() == u"D:"_s || drives->currentText().endsWith(u" (D:)"_s))
        << drives->currentText().toStdString();
    h.click(u"btFindTypes"_s);
    auto* chooser = h.find<TExtensionChooserList>(u"lvTypes"_s);
    // x.tmp sits at the root of D:, yet every item is a registered type and none is checked. This
    // shows that the drive root is not scanned.
    ASSERT_FALSE(chooser->Items().isEmpty());
    for (const TExtensionItem& item : chooser->Items()) {
        EXPECT_EQ(item.group, TExtensionGroup::Registered);
        EXPECT_FALSE(item.checked);
    }
    h.find<QComboBox>(u"cbMask"_s)->setEditText(u"TMP"_s);
    h.click(u"btAdd"_s);
    saveScreenshot(h.form(), u"jobfolders-drives"_s);
    h.click(u"lnSave"_s);
    EXPECT_EQ(value(u"Drives"_s, u"D:\\"_s), u"TMP;2"_s);
    EXPECT_EQ(value(u"Folder"_s, windows(u"docs"_s) + u"\\"_s), u"TMP,EXE;0"_s);
}

// Delete in the open mask list removes the current entry, and Ctrl+Delete removes them all. Each
// change rewrites TypePreset.dat in the job folder straight away, without a save.
TEST_F(SourcesPages, HistoryEntriesGoWithDeleteAndAllWithCtrlDelete)
{
    const QString folder = QFileInfo(jobNative).path();
    h.sandbox.makeDir(u"src"_s);
    open(TPageId::JobFileTypes);
    // Each Add records its mask in the history that is kept beside the job files.
    for (const QString& mask : {u"ABC"_s, u"DEF"_s, u"XYZ"_s}) {
        h.find<QLineEdit>(u"edFolder"_s)->setText(windows(u"src"_s));
        h.find<QComboBox>(u"cbMask"_s)->setEditText(mask);
        h.click(u"btAdd"_s);
    }
    h.click(u"lnSave"_s);
    EXPECT_TRUE(QFile::exists(folder + u"/TypePreset.dat"_s));

    open(TPageId::JobFileTypes);
    auto* mask = h.find<QComboBox>(u"cbMask"_s);
    ASSERT_EQ(mask->count(), 3);
    // The popup must be open so that the key reaches its list view and not the edit field.
    mask->showPopup();
    h.pump(10);
    // Row 1 is DEF, the second of the three masks.
    mask->view()->setCurrentIndex(mask->model()->index(1, 0));
    QTest::keyClick(mask->view(), Qt::Key_Delete);
    h.pump(10);
    ASSERT_EQ(mask->count(), 2);
    EXPECT_EQ(mask->itemText(0), u"ABC"_s);
    EXPECT_EQ(mask->itemText(1), u"XYZ"_s);
    // The file is already rewritten without DEF, holding the two remaining entries in the byte
    // form the page writes.
    QFile saved(folder + u"/TypePreset.dat"_s);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("\xFF\xFE" "A\0B\0C\0\r\0\n\0X\0Y\0Z\0\r\0\n\0", 22));
    saved.close();

    mask->showPopup();
    h.pump(10);
    QTest::keyClick(mask->view(), Qt::Key_Delete, Qt::ControlModifier);
    h.pump(10);
    EXPECT_EQ(mask->count(), 0);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // After clearing, only the two leading bytes remain and no entries.
    EXPECT_EQ(saved.readAll(), QByteArray("\xFF\xFE", 2));
}

TEST_F(SourcesPages, EveryPageIsNamedAndReachedByKeyboard)
{
    // Each page is opened from the job page, checked for unnamed or unreachable widgets, then left
    // with Back.
    for (TPageId page : {TPageId::JobFiles, TPageId::JobFileTypes, TPageId::JobFolders, TPageId::JobOverview,
                         TPageId::SpaceOverview}) {
        open(page);
        const QStringList faults = h.accessibilityFaults();
        EXPECT_TRUE(faults.isEmpty()) << int(page) << ": " << faults.join(u"; "_s).toStdString();
        h.form().Back();
    }
}

} // namespace
