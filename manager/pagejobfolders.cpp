/*
 * One page edits either the job's folder list or its drive list. OpenFoldersPage passes the mode
 * through a property on the main form, and PageShown reads it back. applyMode swaps the labels,
 * the visible inputs and the tree headers; in drive mode the combo box supplies the folder through
 * FieldFolder and ShowInField. add and the context menu actions keep one rule: an excluded entry
 * has subfolders set. changeSelected applies a single edit to every selected entry, then refills
 * the tree and marks the job dirty.
 */
#include "manager/pagejobfolders.h"

#include "manager/mainform.h"
#include "manager/model/pathfield.h"
#include "manager/services.h"
#include "manager/extensionchooserlist.h"
#include "manager/sourcestypes.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "support/apppaths.h"
#include "support/messagedisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

// Name of the form property that carries the mode from OpenFoldersPage to PageShown.
constexpr char DriveModeProperty[] = "cvFoldersPageDrives";
// A non-breaking space plus a dash, shown in the mask column when an entry excludes nothing.
const QString NoMask = QChar(0xA0) + u"-"_s;

} // namespace

void OpenFoldersPage(TfCVUI5& form, bool drives)
{
    // The property is set before the page opens, so PageShown already finds the requested mode.
    form.setProperty(DriveModeProperty, drives);
    form.OpenPage(TPageId::JobFolders);
}

QString DriveCaption(const QString& drivePath)
{
    // Only the first character counts, in upper case, so "e:\\Daten" and "E:" both look up drive
    // E. A display name "Daten" gives "Daten (E:)", and an empty name or one equal to "E:" gives
    // "E:".
    const QChar letter = drivePath.isEmpty() ? QChar() : drivePath.at(0).toUpper();
    const auto drive = platform::DriveTable::current().drive(letter);
    const QString root = QString(letter) + u':';
    if (!drive || drive->displayName.isEmpty() || drive->displayName == root)
        return root;
    return drive->displayName + u" ("_s + root + u')';
}

TPageJobFolders::TPageJobFolders(TfCVUI5& form)
    : TFolderTypesPage(form, TPageId::JobFolders, false, u"Aus&geschlossene Dateitypen:"_s,
                       u"Ausgeschlossene Dateitypen"_s)
{
    m_question = new QLabel;
    m_question->setObjectName(u"lbQuestion"_s);
    m_question->setWordWrap(true);
    QFont f = m_question->font();
    f.setBold(true);
    m_question->setFont(f);
    m_prompt = new QLabel;
    m_prompt->setObjectName(u"lbPrompt"_s);
    m_prompt->setWordWrap(true);
    m_prompt->setBuddy(m_folder);
    Top().addWidget(m_question);
    Top().addWidget(m_prompt);

    m_drive = new QComboBox;
    m_drive->setObjectName(u"cbDrive"_s);
    m_drive->setAccessibleName(u"Laufwerk"_s);
    FieldRow().insertWidget(1, m_drive, 1);
    // The drive choice comes right after the folder field in the Tab order.
    setTabOrder(m_folder, m_drive);
    setTabOrder(m_drive, m_pick);

    // Picking another drive has to refresh the buttons, just as editing the folder field does.
    connect(m_drive, &QComboBox::currentIndexChanged, this, &TPageJobFolders::UpdateButtons);
    connect(m_add, &QPushButton::clicked, this, &TPageJobFolders::add);
    connect(&Tree(), &QTreeWidget::customContextMenuRequested, this, &TPageJobFolders::showMenu);
}

QString TPageJobFolders::Title() const
{
    return (m_drives ? u"Laufwerk sichern: "_s : PageInfo(Id()).title) + JobName();
}

void TPageJobFolders::PageShown()
{
    // m_drives is set before the base call, since Section() and FillItem both depend on it.
    m_drives = Form().property(DriveModeProperty).toBool();
    applyMode();
    TSourcesPage::PageShown();
    // The title depends on the mode, so the header is redrawn after the switch.
    Form().RefreshHeader();
}

void TPageJobFolders::applyMode()
{
    m_question->setText(m_drives ? u"Welches Laufwerk soll durch diesen Auftrag gesichert werden?"_s
                                 : u"Welche Ordner sollen durch diesen Auftrag gesichert werden?"_s);
    m_prompt->setText(m_drives ? u"Wählen Sie das Quell-&Laufwerk mit den zu sichernden Dateien aus:"_s
                               : u"Geben Sie den vollständigen &Pfad des zu sichernden Ordners an:"_s);
    // The cast gives both branches of the conditional the same pointer type, since a QComboBox*
    // and a QLineEdit* have no common type there.
    m_prompt->setBuddy(m_drives ? static_cast<QWidget*>(m_drive) : m_folder);
    m_add->setToolTip(m_drives ? u"Klicken Sie hier, um das Laufwerk in die Liste einzutragen"_s
                               : u"Klicken Sie hier, um den Ordner in die Liste einzutragen"_s);
    m_folder->setVisible(!m_drives);
    m_pick->setVisible(!m_drives);
    m_drive->setVisible(m_drives);
    m_subfolders->setVisible(!m_drives);
    Tree().setHeaderLabels({m_drives ? u"Laufwerk"_s : u"Ordner"_s, u"Ausgeschlossene Dateitypen"_s});
    if (m_drives) {
        // The drive list is rebuilt each time the page is shown in drive mode. Drives without a
        // native root are left out, and each item's data is the "E:" form that FieldFolder
        // returns.
        m_drive->clear();
        for (const platform::Drive& drive : platform::DriveTable::current().drives()) {
            if (drive.nativeRoot.isEmpty())
                continue;
            const QString root = QString(drive.letter) + u':';
            m_drive->addItem(DriveCaption(root), root);
        }
    }
}

void TPageJobFolders::Loaded()
{
    m_types->OpenHistory(jobFolder(Form().Core()) + TypeExclusionPresetFileName);
    // false here, where the file-types page passes true to the same call.
    m_types->FindTypes(u"C:\\"_s, {}, false);
    m_folder->clear();
    m_folder->setPlaceholderText(u"C:\\Beispiel"_s);
    m_types->SetMaskText({});
    m_types->MaskField().lineEdit()->setPlaceholderText(u"TMP,EXE,DLL"_s);
    UpdateButtons();
}

void TPageJobFolders::FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const
{
    // In drive mode the column shows the caption, while the sort role keeps the path, so rows
    // still sort by drive letter.
    const QString caption = m_drives ? DriveCaption(entry.path) : entry.path;
    item.setText(0, caption);
    item.setText(1, entry.mask.isEmpty() ? NoMask : entry.mask);
    // The tooltip shows the stored path with a trailing backslash, for example "E:\\".
    item.setToolTip(0, entry.path + u'\\');
    item.setData(0, TSortedItem::SortRole, entry.path);
    item.setData(1, TSortedItem::SortRole, entry.mask);
    ShowExcluded(item, entry.excluded);
}

QString TPageJobFolders::FieldFolder() const
{
    return m_drives ? m_drive->currentData().toString() : TFolderTypesPage::FieldFolder();
}

void TPageJobFolders::ShowInField(const TSourceEntry& entry)
{
    // The stored path is reduced to its first two characters in upper case, so "e:\\" finds the
    // item "E:". With no match, findData gives -1, which leaves the combo box without a selection.
    if (m_drives)
        m_drive->setCurrentIndex(m_drive->findData(entry.path.left(2).toUpper()));
    else
        TFolderTypesPage::ShowInField(entry);
}

void TPageJobFolders::add()
{
    const auto checked = CheckedFieldAndMask();
    if (!checked)
        return;
    const auto& [folder, mask] = *checked;
    // An empty mask is accepted and means nothing is excluded; it is not added to the history.
    if (!mask.isEmpty())
        m_types->AddToHistory(mask);
    // Re-adding a listed folder keeps its excluded flag. Drive mode, the checkbox or an exclusion
    // each force subfolders on, so an excluded "C:\\Temp" stays excluded with subfolders even if
    // the box is clear.
    const qsizetype at = List().IndexOf(folder);
    const bool excluded = at >= 0 && List().Entries().at(at).excluded;
    List().Put(TSourceEntry{folder, mask, m_drives || m_subfolders->isChecked() || excluded, excluded});
    List().Sort();
    Refill(folder);
    MarkDirty();
}

void TPageJobFolders::changeSelected(const std::function<void(TSourceEntry&)>& change)
{
    const QStringList paths = SelectedPaths();
    for (const QString& path : paths)
        change(List().Entries()[List().IndexOf(path)]);
    // value(0) yields an empty string when nothing is selected, where first() would not be
    // allowed.
    Refill(paths.value(0));
    MarkDirty();
}

void TPageJobFolders::showMenu(const QPoint& at)
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    // A copy of the first selected entry decides the menu's states and the direction of both
    // toggles.
    const TSourceEntry entry = List().Entries().at(List().IndexOf(paths.first()));
    QMenu menu(this);
    // In drive mode the menu offers only clearing the exclusions and the common items.
    if (!m_drives) {
        QAction* sub = menu.addAction(u"Unterordner einbeziehen"_s, this, [this, entry] {
            const bool on = !entry.subfolders;
            // Switching subfolders off leaves them on for every selected entry that is excluded.
            changeSelected([on](TSourceEntry& e) { e.subfolders = on || e.excluded; });
        });
        sub->setCheckable(true);
        sub->setChecked(entry.subfolders);
        menu.addAction(entry.excluded ? u"Ausschluss aufheben"_s : u"Ordner ausschließen"_s, this, [this, entry] {
            // Excluding also turns subfolders on; lifting the exclusion leaves subfolders as they
            // were.
            const bool exclude = !entry.excluded;
            changeSelected([exclude](TSourceEntry& e) {
                e.excluded = exclude;
                if (exclude)
                    e.subfolders = true;
            });
        });
    }
    QAction* clear = menu.addAction(u"Ausschlüsse entfernen"_s, this,
                                    [this] { changeSelected([](TSourceEntry& e) { e.mask.clear(); }); });
    // Whether the item is enabled depends only on the first selected entry's mask.
    clear->setEnabled(!entry.mask.isEmpty());
    AddCommonMenuItems(menu, paths);
    menu.exec(Tree().viewport()->mapToGlobal(at));
}

} // namespace cv::manager
