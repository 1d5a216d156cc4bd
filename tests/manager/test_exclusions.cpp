// The global exclusion list page in the real window.
#include "jobmodel/exclusions.h"
#include "platform/paths.h"
#include "support/apppaths.h"
#include "support/foundation.h"
#include "test_settings_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// The fixture adds helpers for the exclusions page, finding its widgets by object name through the
// harness h.
class ExclusionsPageTest : public settingstest::SettingsPageTest
{
protected:
    // The exclusion list file lives in the job folder of the form's own core.
    QString folder() { return jobFolder(h.form().Core()); }
    void openPage() { openFromOptions(u"btBarExclusions"_s, TPageId::Exclusions); }
    QTreeWidget* list() { return h.find<QTreeWidget>(u"lvEntries"_s); }
    // The search is exact and covers every level of the tree. It returns nullptr when the entry is
    // absent and the first match when there are several.
    QTreeWidgetItem* entryItem(const QString& text)
    {
        const auto found = list()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The entries as the list shows them: group heading, then its entries.
    QStringList shown()
    {
        QStringList lines;
        // Flattens the tree into one "group: entry" line per entry. A group with no entries adds
        // nothing.
        for (int g = 0; g < list()->topLevelItemCount(); ++g) {
            QTreeWidgetItem* heading = list()->topLevelItem(g);
            for (int i = 0; i < heading->childCount(); ++i)
                lines.append(heading->text(0) + u": "_s + heading->child(i)->text(0));
        }
        return lines;
    }
};

TEST_F(ExclusionsPageTest, AddRemoveDropAndSaveInListOrder)
{
    startAtMenu();
    // The list is seeded in the order .tmp then ~$, but the page shows its entries grouped by
    // group index rather than in file order.
    ASSERT_TRUE(SaveExclusionList(folder(), {{u".tmp"_s, egTemporary}, {u"~$"_s, egUserDefined}}).ok);
    openPage();
    saveScreenshot(h.form(), u"exclusions-list"_s);
    EXPECT_TRUE(h.accessibilityFaults().isEmpty()) << h.accessibilityFaults().join(u'\n').toStdString();
    EXPECT_EQ(h.find<QComboBox>(u"cmbGroup"_s)->currentText(), ExclusionGroupName(egUserDefined));
    // Add stays disabled while the field is empty, and Remove while nothing is selected.
    EXPECT_FALSE(h.find<QPushButton>(u"btAdd"_s)->isEnabled());
    EXPECT_FALSE(h.find<QPushButton>(u"btRemove"_s)->isEnabled());
    EXPECT_EQ(shown(), (QStringList{ExclusionGroupName(0) + u": ~$"_s, ExclusionGroupName(1) + u": .tmp"_s}));

    // An existing folder and a file, joined by "|": two entries, the folder with "\".
    const QString dir = platform::toWindowsPath(h.sandbox.makeDir(u"T/Ordner"_s));
    // "|" joins several entries in one field. The folder is given without a trailing backslash.
    h.type(u"edEntry"_s, dir + u"|"_s + dir + u"\\a.txt"_s);
    EXPECT_TRUE(h.find<QPushButton>(u"btAdd"_s)->isEnabled());
    h.find<QComboBox>(u"cmbGroup"_s)->setCurrentIndex(egPrograms);
    h.click(u"btAdd"_s);
    // After adding, the field is cleared and keeps the focus for the next entry.
    EXPECT_TRUE(h.find<QLineEdit>(u"edEntry"_s)->text().isEmpty());
    EXPECT_TRUE(h.find<QLineEdit>(u"edEntry"_s)->hasFocus());
    EXPECT_TRUE(h.form().IsDirty());
    // The existing folder gets a trailing backslash; the file does not.
    ASSERT_NE(entryItem(dir + u"\\"_s), nullptr);
    ASSERT_NE(entryItem(dir + u"\\a.txt"_s), nullptr);

    // Selecting fills field and group; adding it again with another group moves it.
    list()->setCurrentItem(entryItem(u"~$"_s));
    EXPECT_EQ(h.find<QLineEdit>(u"edEntry"_s)->text(), u"~$"_s);
    EXPECT_EQ(h.find<QComboBox>(u"cmbGroup"_s)->currentIndex(), int(egUserDefined));
    EXPECT_TRUE(h.find<QPushButton>(u"btRemove"_s)->isEnabled());
    h.find<QComboBox>(u"cmbGroup"_s)->setCurrentIndex(egWindows);
    // Adding text that already exists moves the entry to the new group instead of duplicating it.
    // Its old group is then empty and no longer shown.
    h.click(u"btAdd"_s);
    EXPECT_EQ(shown(), (QStringList{ExclusionGroupName(1) + u": .tmp"_s, ExclusionGroupName(2) + u": ~$"_s,
                                    ExclusionGroupName(3) + u": "_s + dir + u"\\"_s,
                                    ExclusionGroupName(3) + u": "_s + dir + u"\\a.txt"_s}));

    // The Delete key removes the selected entry.
    list()->setFocus();
    list()->setCurrentItem(entryItem(u".tmp"_s));
    h.key(Qt::Key_Delete);
    EXPECT_EQ(entryItem(u".tmp"_s), nullptr);

    // A drop fills the field.
    const QString dropped = h.sandbox.writeFile(u"T/drop.doc"_s, "x");
    // Dropping a file and a folder joins them with "|" in the field. Unlike after Add, the folder
    // has no trailing backslash here.
    h.drop({dropped, h.sandbox.makeDir(u"T/Drop"_s)});
    EXPECT_EQ(h.find<QLineEdit>(u"edEntry"_s)->text(),
              platform::toWindowsPath(dropped) + u"|"_s + platform::toWindowsPath(h.sandbox.path(u"T/Drop"_s)));
    saveScreenshot(h.form(), u"exclusions-edited"_s);

    // Saving returns to the options page and writes the entries in the order the list shows them.
    h.click(u"lnSave"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Options));
    EXPECT_EQ(ReadExclusionList(folder()),
              (QList<TExclusionEntry>{{u"~$"_s, egWindows}, {dir + u"\\"_s, egPrograms},
                                      {dir + u"\\a.txt"_s, egPrograms}}));
}

// An entry containing ">" is refused: a box names it, the entry is not added, and the field keeps
// the text for correction.
TEST_F(ExclusionsPageTest, RefusedEntryAndStandardConfiguration)
{
    startAtMenu();
    ASSERT_TRUE(SaveExclusionList(folder(), {{u"eigen"_s, egUserDefined}}).ok);
    openPage();
    h.type(u"edEntry"_s, u"a>b"_s);
    pictureBoxesAs(u"exclusions-refused"_s);
    h.click(u"btAdd"_s);
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(h.boxTexts.first().contains(u"a>b"_s));
    EXPECT_EQ(entryItem(u"a>b"_s), nullptr);
    EXPECT_EQ(h.find<QLineEdit>(u"edEntry"_s)->text(), u"a>b"_s);

    // "Nein" keeps the file; "Ja" rewrites it at once and shows it.
    pictureBoxesAs(u"exclusions-defaults-question"_s);
    h.click(u"lnDefaults"_s);
    EXPECT_EQ(ReadExclusionList(folder()), (QList<TExclusionEntry>{{u"eigen"_s, egUserDefined}}));
    h.answers = {u"ja"_s};
    h.click(u"lnDefaults"_s);
    h.onBox = nullptr;
    EXPECT_EQ(ReadExclusionList(folder()), StandardExclusions());
    EXPECT_EQ(entryItem(u"eigen"_s), nullptr);
    ASSERT_FALSE(StandardExclusions().isEmpty());
    EXPECT_NE(entryItem(StandardExclusions().first().text), nullptr);
    // The standard list is written to the file at once, so the page is not left dirty.
    EXPECT_FALSE(h.form().IsDirty());
}

// An entry saved on the page keeps a file out of a real executor run.
TEST_F(ExclusionsPageTest, SavedEntryKeepsAFileOutOfABackup)
{
    // writeBackupJob and runBackupJob run the real executor on job 2, so the exclusion is checked
    // on real copies.
    startAtMenu();
    writeBackupJob(2);
    h.sandbox.writeFile(u"src/J/behalten.txt"_s, "bleibt");
    h.sandbox.writeFile(u"src/J/unterordner/weg.skip"_s, "bleibt draussen");

    openPage();
    // ".skip" excludes a file that lies in a subfolder of the source, while the other file is
    // still saved.
    h.type(u"edEntry"_s, u".skip"_s);
    h.click(u"btAdd"_s);
    h.click(u"lnSave"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Options));

    runBackupJob();
    QStringList saved;
    for (const QString& file : targetFiles())
        saved.append(QFileInfo(file).fileName());
    // The protocol text is printed with a failure to show why the file was missing.
    EXPECT_TRUE(saved.contains(u"behalten.txt"_s)) << saved.join(u' ').toStdString() << "\n"
                                                   << h.sandbox.protocolText().toStdString();
    EXPECT_FALSE(saved.contains(u"weg.skip"_s)) << saved.join(u' ').toStdString();
}

} // namespace
