/*
 * Builds the page shared by the file-types and folders pages. It holds a folder field with picker
 * and type finder, the type mask panel, a subfolder choice, add and remove buttons and the
 * inherited entry list. Selecting an entry copies its folder into the field and its mask into the
 * panel. The field's text decides whether "Dateitypen finden" is enabled. Derived pages check
 * field and mask through CheckedFieldAndMask before adding. Folders are handled without a trailing
 * backslash and get one only for display, existence checks and opening.
 */
#include "manager/foldertypespage.h"

#include "manager/extensionchooserlist.h"
#include "manager/mainform.h"
#include "manager/model/pathfield.h"
#include "manager/services.h"
#include "manager/sourcestypes.h"
#include "platform/paths.h"
#include "support/messagedisplay.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TFolderTypesPage::TFolderTypesPage(TfCVUI5& form, TPageId id, bool savesTypes, const QString& maskCaption,
                                   const QString& maskColumn)
    : TSourcesPage(form, id), m_savesTypes(savesTypes)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    // Left empty here; derived pages add rows above the field through Top().
    m_top = new QVBoxLayout;
    layout->addLayout(m_top);

    m_fieldRow = new QHBoxLayout;
    m_folder = new QLineEdit;
    m_folder->setObjectName(u"edFolder"_s);
    m_folder->setAccessibleName(u"Ordner"_s);
    m_pick = new QPushButton(u"Ordner aus&wählen"_s);
    m_pick->setObjectName(u"btPickFolder"_s);
    m_find = new QPushButton(u"Dateitypen &finden"_s);
    m_find->setObjectName(u"btFindTypes"_s);
    m_fieldRow->addWidget(m_folder, 1);
    m_fieldRow->addWidget(m_pick);
    m_fieldRow->addWidget(m_find);
    layout->addLayout(m_fieldRow);

    m_types = new TTypeMaskPanel(form, maskCaption);
    layout->addWidget(m_types, 1);

    auto* buttons = new QHBoxLayout;
    m_subfolders = new QCheckBox(u"&Unterordner einbeziehen"_s);
    m_subfolders->setObjectName(u"cbSubfolders"_s);
    m_subfolders->setChecked(true);
    m_add = new QPushButton(u"&Hinzufügen"_s);
    m_add->setObjectName(u"btAdd"_s);
    m_remove = new QPushButton(u"&Entfernen"_s);
    m_remove->setObjectName(u"btRemove"_s);
    buttons->addWidget(m_subfolders);
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    layout->addLayout(buttons);
    AddListRows(*layout, u"lvEntries"_s, {u"Ordner"_s, maskColumn});

    // Every edit re-evaluates the buttons, including a disk check of the folder.
    connect(m_folder, &QLineEdit::textChanged, this, &TFolderTypesPage::UpdateButtons);
    connect(m_pick, &QPushButton::clicked, this, [this] {
        const QString folder =
            Form().Services().PickFolder(this, u"Bitte wählen Sie einen Ordner aus."_s, m_folder->text());
        if (!folder.isEmpty())
            m_folder->setText(folder);
    });
    connect(m_find, &QPushButton::clicked, this, &TFolderTypesPage::findTypes);
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(&Tree(), &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateButtons();
        const QStringList paths = SelectedPaths();
        if (paths.isEmpty())
            return;
        // Only the first selected path is shown, looked up in the same list it was selected from.
        const TSourceEntry& entry = List().Entries().at(List().IndexOf(paths.first()));
        ShowInField(entry);
        m_types->SetMaskText(entry.mask);
        // The mask goes in both as text and as checks so that the two agree.
        m_types->Chooser().CheckMask(entry.mask);
    });
}

QString TFolderTypesPage::FieldFolder() const
{
    return FolderFieldPath(PathFieldToWindows(m_folder->text().trimmed()));
}

void TFolderTypesPage::ShowInField(const TSourceEntry& entry)
{
    // A trailing backslash shows the entry as a folder, as a pick would.
    m_folder->setText(entry.path + u'\\');
}

void TFolderTypesPage::UpdateButtons()
{
    const QString folder = FieldFolder();
    // The backslash makes a bare drive such as "C:" be tested as "C:\".
    m_find->setEnabled(!folder.isEmpty() && QFileInfo(platform::toNativePath(folder + u'\\')).isDir());
    m_remove->setEnabled(!Tree().selectedItems().isEmpty());
}

void TFolderTypesPage::findTypes()
{
    const QString folder = FieldFolder() + u'\\';
    QString current;
    const QStringList selected = SelectedPaths();
    // The entry's mask is handed on only when the selected entry names the field's folder,
    // compared by SamePath; otherwise the search starts from an empty mask.
    if (!selected.isEmpty() && SamePath(selected.first() + u'\\', folder))
        current = List().Entries().at(List().IndexOf(selected.first())).mask;
    m_types->FindTypes(folder, current, m_savesTypes);
}

std::optional<std::pair<QString, QString>> TFolderTypesPage::CheckedFieldAndMask()
{
    const QString folder = FieldFolder();
    // Same existence test as UpdateButtons; the message names the folder as the field gives it.
    if (folder.isEmpty() || !QFileInfo(platform::toNativePath(folder + u'\\')).isDir()) {
        MessageDisplay().ShowMessageBox(u"Das Verzeichnis "_s + folder + u" existiert nicht."_s);
        return std::nullopt;
    }
    QString why;
    // NormalisedMask fills why with the reason when it refuses the mask.
    const auto mask = NormalisedMask(m_types->MaskText(), &why);
    if (!mask) {
        MessageDisplay().ShowMessageBox(why);
        return std::nullopt;
    }
    return std::pair{folder, *mask};
}

void TFolderTypesPage::AddCommonMenuItems(QMenu& menu, const QStringList& paths)
{
    menu.addAction(u"Element entfernen"_s, this, [this] { RemoveSelected(); });
    // Opens the first selected folder, with a trailing backslash, through OpenDocument.
    menu.addAction(u"Explorer"_s, this, [this, paths] { Form().Services().OpenDocument(paths.first() + u'\\'); });
}

bool TFolderTypesPage::SaveExtras()
{
    // Only the panel's mask history is saved, and this step cannot fail.
    m_types->SaveHistory();
    return true;
}

bool TFolderTypesPage::PageKey(QKeyEvent& key)
{
    // Delete acts only while the list has focus, so it still edits text in the folder field;
    // returning true marks the key as used.
    if (Tree().hasFocus() && key.key() == Qt::Key_Delete) {
        RemoveSelected();
        return true;
    }
    return false;
}

} // namespace cv::manager
