/*
 * Provides the page that adds folder-plus-type-mask entries to the job's file-type section, on top
 * of TFolderTypesPage. Loaded resets the type chooser's history and the input fields whenever a
 * job is loaded. add validates the inputs through CheckedFieldAndMask, stores the entry in List(),
 * sorts, refills the tree and marks the job dirty. The context menu switches the subfolder flag of
 * all selected rows at once, taking the new value from the first selected row.
 */
#include "manager/pagejobfiletypes.h"

#include "manager/mainform.h"
#include "manager/sourcestypes.h"
#include "support/apppaths.h"
#include "support/messagedisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TPageJobFileTypes::TPageJobFileTypes(TfCVUI5& form)
    : TFolderTypesPage(form, TPageId::JobFileTypes, true, u"Zu sichernde &Dateitypen:"_s,
                       u"Zu sichernde Dateitypen"_s)
{
    // The label's mnemonic moves focus to the folder field, which the base class creates.
    auto* label = new QLabel(u"&Ordner:"_s);
    label->setBuddy(m_folder);
    Top().addWidget(label);
    connect(m_add, &QPushButton::clicked, this, &TPageJobFileTypes::add);
    connect(&Tree(), &QTreeWidget::customContextMenuRequested, this, &TPageJobFileTypes::showMenu);
}

void TPageJobFileTypes::Loaded()
{
    // The mask history lives in a preset file inside the job folder, so every load reopens it from
    // there.
    m_types->OpenHistory(jobFolder(Form().Core()) + TypePresetFileName);
    // Once with the drive root: only the registered types, then the examples.
    m_types->FindTypes(u"C:\\"_s, {}, true);
    m_folder->clear();
    m_folder->setPlaceholderText(u"C:\\Beispiel"_s);
    m_types->SetMaskText({});
    m_types->MaskField().lineEdit()->setPlaceholderText(u"ABC,DEF,XYZ"_s);
    UpdateButtons();
}

void TPageJobFileTypes::FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const
{
    item.setText(0, entry.path);
    // The column shows the mask in upper case, while the sort role keeps the stored text
    // unchanged.
    item.setText(1, entry.mask.toUpper());
    item.setData(0, TSortedItem::SortRole, entry.path);
    item.setData(1, TSortedItem::SortRole, entry.mask);
    item.setToolTip(0, entry.subfolders ? u"Mit Unterordnern"_s : u"Ohne Unterordner"_s);
}

void TPageJobFileTypes::add()
{
    const auto checked = CheckedFieldAndMask();
    if (!checked)
        return;
    const auto& [folder, mask] = *checked;
    // An empty mask is refused here, whereas the folders page accepts one to mean that nothing is
    // excluded.
    if (mask.isEmpty()) {
        MessageDisplay().ShowMessageBox(u"Sie haben keine zu sichernden Dateitypen ausgewählt."_s);
        return;
    }
    m_types->AddToHistory(mask);
    // The last field, the excluded flag, is always false on this page.
    List().Put(TSourceEntry{folder, mask, m_subfolders->isChecked(), false});
    List().Sort();
    Refill(folder);
    MarkDirty();
}

void TPageJobFileTypes::showMenu(const QPoint& at)
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    // Only the first selected row sets the toggle: if it has subfolders on and a second selected
    // row has them off, both end up off.
    const qsizetype index = List().IndexOf(paths.first());
    QMenu menu(this);
    QAction* sub = menu.addAction(u"Unterordner einbeziehen"_s, this, [this, paths, index] {
        const bool on = !List().Entries().at(index).subfolders;
        for (const QString& path : paths)
            List().Entries()[List().IndexOf(path)].subfolders = on;
        Refill(paths.first());
        MarkDirty();
    });
    sub->setCheckable(true);
    // The check mark shows the first selected row's state only.
    sub->setChecked(List().Entries().at(index).subfolders);
    AddCommonMenuItems(menu, paths);
    // The tree reports the position in viewport coordinates, so it is mapped to the screen before
    // the menu runs modally.
    menu.exec(Tree().viewport()->mapToGlobal(at));
}

} // namespace cv::manager
