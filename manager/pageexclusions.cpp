/*
 * Edits the global exclusion list. Entries are typed or picked into a line edit, added under one
 * of four groups, shown in a tree under bold group headings, and removed by selection or the
 * Delete key. m_entries is the working copy. showList reorders it by group first, so the index
 * each tree entry stores under kExclusionRole points into m_entries until the next showList.
 * Headings store no index, which is how selection and removal tell entries from headings. Save
 * writes the list in group order to the job folder. Restoring the defaults writes the default file
 * and then reloads the page.
 */
#include "manager/pageexclusions.h"

#include "manager/mainform.h"
#include "manager/model/exclusionedit.h"
#include "manager/model/pathfield.h"
#include "manager/services.h"
#include "platform/specialfolders.h"
#include "support/apppaths.h"
#include "support/messagedisplay.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {
// Groups 0 to 3 have a combo box item. Entries with any other group value are still shown, after
// them.
constexpr int kGroupCount = 4;
// Holds an entry's index into m_entries. Only entry items set it, so headings return an invalid
// QVariant.
constexpr int kExclusionRole = Qt::UserRole + 1;
} // namespace

TPageExclusions::TPageExclusions(TfCVUI5& form)
    : TSettingsPage(form, TPageId::Exclusions,
                    u"Welche Elemente sollen von allen Datensicherungen ausgeschlossen werden?"_s)
{
    auto* entryLabel = new QLabel(
        u"Geben Sie Teile oder gesamte Datei- bzw. Ordnernamen an, die nie gesichert werden sollen: "_s);
    entryLabel->setWordWrap(true);
    m_entry = new QLineEdit;
    m_entry->setObjectName(u"edEntry"_s);
    m_entry->setAccessibleName(u"Auszuschließende Datei- bzw. Ordnernamen"_s);
    entryLabel->setBuddy(m_entry);
    // Any text change re-evaluates the buttons, so Add is enabled only while the entry text is
    // non-empty.
    connect(m_entry, &QLineEdit::textChanged, this, &TPageExclusions::updateButtons);
    // Return in the entry field adds the entry the same way the Add button does.
    connect(m_entry, &QLineEdit::returnPressed, this, &TPageExclusions::add);

    auto* pickFile = new QPushButton(u"&Datei auswählen"_s);
    pickFile->setObjectName(u"btPickFile"_s);
    pickFile->setAccessibleName(u"Datei auswählen"_s);
    connect(pickFile, &QPushButton::clicked, this, &TPageExclusions::pickFiles);
    auto* pickFolder = new QPushButton(u"&Ordner auswählen"_s);
    pickFolder->setObjectName(u"btPickFolder"_s);
    pickFolder->setAccessibleName(u"Ordner auswählen"_s);
    connect(pickFolder, &QPushButton::clicked, this, &TPageExclusions::pickFolder);

    auto* groupLabel = new QLabel(u"&Gruppe:"_s);
    m_group = new QComboBox;
    m_group->setObjectName(u"cmbGroup"_s);
    m_group->setAccessibleName(u"Gruppe"_s);
    for (int g = 0; g < kGroupCount; ++g)
        m_group->addItem(ExclusionGroupName(g));
    groupLabel->setBuddy(m_group);

    m_add = new QPushButton(u"&Hinzufügen"_s);
    m_add->setObjectName(u"btAdd"_s);
    m_add->setAccessibleName(u"Hinzufügen"_s);
    connect(m_add, &QPushButton::clicked, this, &TPageExclusions::add);
    m_remove = new QPushButton(u"&Entfernen"_s);
    m_remove->setObjectName(u"btRemove"_s);
    m_remove->setAccessibleName(u"Entfernen"_s);
    connect(m_remove, &QPushButton::clicked, this, &TPageExclusions::removeSelected);

    m_list = new QTreeWidget;
    m_list->setObjectName(u"lvEntries"_s);
    m_list->setAccessibleName(u"Ausschlussliste"_s);
    m_list->setHeaderHidden(true);
    // ExtendedSelection lets several entries be removed at once.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setRootIsDecorated(false);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TPageExclusions::selectionChanged);

    QPushButton* defaults = MakeLink(u"Standard&konfiguration"_s, u"lnDefaults"_s, u"Standardkonfiguration"_s);
    connect(defaults, &QPushButton::clicked, this, &TPageExclusions::restoreDefaults);

    Content().addWidget(entryLabel);
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(m_entry, 1);
    entryRow->addWidget(pickFile);
    entryRow->addWidget(pickFolder);
    Content().addLayout(entryRow);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(groupLabel);
    groupRow->addWidget(m_group);
    groupRow->addStretch(1);
    groupRow->addWidget(m_add);
    groupRow->addWidget(m_remove);
    Content().addLayout(groupRow);
    Content().addWidget(m_list, 1);
    Content().addWidget(defaults, 0, Qt::AlignLeft);
}

void TPageExclusions::Load()
{
    // Reads the saved list again, which drops any unsaved edits.
    m_entries = ReadExclusionList(jobFolder(Form().Core()));
    m_entry->clear();
    // New entries default to the user-defined group.
    m_group->setCurrentIndex(egUserDefined);
    showList();
}

// A stable grouping pass: group 0 entries come first in their stored order, then groups 1, 2 and
// 3, then out-of-range groups in stored order. For example, groups [2,0,7,0] become [0,0,2,7].
QList<TExclusionEntry> TPageExclusions::shownOrder() const
{
    QList<TExclusionEntry> ordered;
    for (int g = 0; g < kGroupCount; ++g)
        for (const TExclusionEntry& e : m_entries)
            if (e.group == g)
                ordered.append(e);
    // Entries of an unknown group keep their place at the end.
    for (const TExclusionEntry& e : m_entries)
        if (e.group < 0 || e.group >= kGroupCount)
            ordered.append(e);
    return ordered;
}

void TPageExclusions::showList()
{
    // m_entries itself is reordered so that the index stored in the tree for row i matches
    // m_entries[i].
    m_entries = shownOrder();
    m_list->clear();
    QTreeWidgetItem* heading = nullptr;
    int headingGroup = -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        const TExclusionEntry& e = m_entries[i];
        // The entries are sorted by group, so a heading starts only when the group changes, and
        // each group gets one heading.
        if (!heading || e.group != headingGroup) {
            headingGroup = e.group;
            QString name = ExclusionGroupName(e.group);
            // A group without a name shows its number in parentheses, for example "(7)".
            heading = new QTreeWidgetItem(m_list, {name.isEmpty() ? u"(%1)"_s.arg(e.group) : name});
            // With only ItemIsEnabled set, a heading cannot be selected, so selections hold
            // entries only.
            heading->setFlags(Qt::ItemIsEnabled);
            QFont f = heading->font(0);
            f.setBold(true);
            heading->setFont(0, f);
        }
        auto* item = new QTreeWidgetItem(heading, {e.text});
        // The index into the m_entries list that was just reordered.
        item->setData(0, kExclusionRole, i);
    }
    m_list->expandAll();
    updateButtons();
}

void TPageExclusions::updateButtons()
{
    m_add->setEnabled(!m_entry->text().isEmpty());
    bool entrySelected = false;
    // Remove is enabled when at least one selected item carries an entry index.
    for (QTreeWidgetItem* item : m_list->selectedItems())
        entrySelected = entrySelected || item->data(0, kExclusionRole).isValid();
    m_remove->setEnabled(entrySelected);
}

void TPageExclusions::selectionChanged()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // Only a single selected entry is copied into the edit fields. A multi-selection leaves the
    // fields as they are.
    if (selected.size() == 1 && selected.first()->data(0, kExclusionRole).isValid()) {
        const TExclusionEntry& e = m_entries[selected.first()->data(0, kExclusionRole).toInt()];
        m_entry->setText(e.text);
        // An out-of-range group leaves the combo box on its current group.
        if (e.group >= 0 && e.group < kGroupCount)
            m_group->setCurrentIndex(e.group);
    }
    updateButtons();
}

void TPageExclusions::add()
{
    if (m_entry->text().isEmpty())
        return;
    QString error;
    bool lastNotEmpty = false;
    // The text is converted by PathFieldToWindows, then AddExclusionsChecked checks it and appends
    // it to m_entries. On refusal its error text is shown and the list stays as it was.
    if (!AddExclusionsChecked(m_entries, PathFieldToWindows(m_entry->text()), m_group->currentIndex(), &error,
                              &lastNotEmpty)) {
        MessageDisplay().ShowMessageBox(error);
        m_entry->setFocus(Qt::OtherFocusReason);
        return;
    }
    showList();
    m_entry->clear();
    m_entry->setFocus(Qt::OtherFocusReason);
    // The list is redrawn after every accepted add, but the page is marked modified only when
    // AddExclusionsChecked sets lastNotEmpty.
    if (lastNotEmpty)
        MarkModified();
}

void TPageExclusions::removeSelected()
{
    QList<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        if (item->data(0, kExclusionRole).isValid())
            rows.append(item->data(0, kExclusionRole).toInt());
    if (rows.isEmpty())
        return;
    // Removing from the highest index down keeps the lower indices valid. For example, rows 1 and
    // 3 remove 3 first, then 1.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        m_entries.removeAt(row);
    showList();
    MarkModified();
}

void TPageExclusions::restoreDefaults()
{
    if (!MessageDisplay().AskYesNo(RestoreDefaultExclusionsQuestion()))
        return;
    const QString folder = jobFolder(Form().Core());
    // On a failed write the current list on the page stays unchanged.
    if (!WriteDefaultExclusions(folder, true).ok) {
        MessageDisplay().ShowMessageBox(
            u"Die Standardkonfiguration der Ausschlussliste konnte nicht gespeichert werden."_s);
        return;
    }
    // Reload reads back the file that was just written and replaces any unsaved edits.
    Reload();
}

void TPageExclusions::pickFiles()
{
    const QStringList files = Form().Services().PickFiles(
        this, u"Datei auswählen"_s, platform::specialFolder(platform::SpecialFolder::Desktop));
    if (!files.isEmpty())
        m_entry->setText(files.join(u'|'));
}

void TPageExclusions::pickFolder()
{
    const QString folder = Form().Services().PickFolder(this, u"Bitte wählen Sie einen Ordner aus."_s, QString());
    if (!folder.isEmpty())
        m_entry->setText(folder);
}

bool TPageExclusions::TakeDrop(const QStringList& paths)
{
    // Dropped paths fill the entry field the same way as picked files. Returning true reports that
    // the drop was taken.
    m_entry->setText(paths.join(u'|'));
    return true;
}

bool TPageExclusions::PageKey(QKeyEvent& key)
{
    // Delete removes entries only while the tree has focus. Otherwise false leaves the key to
    // other handlers.
    if (key.key() == Qt::Key_Delete && m_list->hasFocus()) {
        removeSelected();
        return true;
    }
    return false;
}

bool TPageExclusions::Save()
{
    // The list is saved in shownOrder, so the file keeps the grouped order.
    const IniStatus status = SaveExclusionList(jobFolder(Form().Core()), shownOrder());
    if (!status.ok) {
        MessageDisplay().ShowMessageBox(u"Die Ausschlussliste konnte nicht gespeichert werden."_s);
        return false;
    }
    return true;
}

} // namespace cv::manager
