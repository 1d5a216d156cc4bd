#include "manager/pagejobfiletypes.h"

#include "manager/mainform.h"
#include "manager/model/pathfield.h"
#include "manager/services.h"
#include "manager/extensionchooserlist.h"
#include "manager/sourcestypes.h"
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
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TPageJobFileTypes::TPageJobFileTypes(TfCVUI5& form) : TSourcesPage(form, TPageId::JobFileTypes)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* label = new QLabel(u"&Ordner:"_s);
    m_folder = new QLineEdit;
    m_folder->setObjectName(u"edFolder"_s);
    m_folder->setAccessibleName(u"Ordner"_s);
    label->setBuddy(m_folder);
    auto* row = new QHBoxLayout;
    row->addWidget(m_folder, 1);
    auto* pick = new QPushButton(u"Ordner aus&wählen"_s);
    pick->setObjectName(u"btPickFolder"_s);
    m_find = new QPushButton(u"Dateitypen &finden"_s);
    m_find->setObjectName(u"btFindTypes"_s);
    row->addWidget(pick);
    row->addWidget(m_find);
    layout->addWidget(label);
    layout->addLayout(row);

    m_types = new TTypeMaskPanel(form, u"Zu sichernde &Dateitypen:"_s);
    layout->addWidget(m_types, 1);

    auto* buttons = new QHBoxLayout;
    m_subfolders = new QCheckBox(u"&Unterordner einbeziehen"_s);
    m_subfolders->setObjectName(u"cbSubfolders"_s);
    m_subfolders->setChecked(true);
    auto* addButton = new QPushButton(u"&Hinzufügen"_s);
    addButton->setObjectName(u"btAdd"_s);
    m_remove = new QPushButton(u"&Entfernen"_s);
    m_remove->setObjectName(u"btRemove"_s);
    buttons->addWidget(m_subfolders);
    buttons->addStretch(1);
    buttons->addWidget(addButton);
    buttons->addWidget(m_remove);
    layout->addLayout(buttons);
    AddListRows(*layout, u"lvEntries"_s, {u"Ordner"_s, u"Zu sichernde Dateitypen"_s});

    connect(m_folder, &QLineEdit::textChanged, this, &TPageJobFileTypes::updateButtons);
    connect(pick, &QPushButton::clicked, this, [this] {
        const QString folder =
            Form().Services().PickFolder(this, u"Bitte wählen Sie einen Ordner aus."_s, m_folder->text());
        if (!folder.isEmpty())
            m_folder->setText(folder);
    });
    connect(m_find, &QPushButton::clicked, this, &TPageJobFileTypes::findTypes);
    connect(addButton, &QPushButton::clicked, this, &TPageJobFileTypes::add);
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(&Tree(), &QTreeWidget::itemSelectionChanged, this, [this] {
        updateButtons();
        const QStringList paths = SelectedPaths();
        if (paths.isEmpty())
            return;
        const TSourceEntry& entry = List().Entries().at(List().IndexOf(paths.first()));
        m_folder->setText(entry.path + u'\\');
        m_types->SetMaskText(entry.mask);
        m_types->Chooser().CheckMask(entry.mask);
    });
    connect(&Tree(), &QTreeWidget::customContextMenuRequested, this, &TPageJobFileTypes::showMenu);
}

void TPageJobFileTypes::Loaded()
{
    m_types->OpenHistory(jobFolder(Form().Core()) + TypePresetFileName);
    // Once with the drive root: only the registered types, then the examples.
    m_types->FindTypes(u"C:\\"_s, {}, true);
    m_folder->clear();
    m_folder->setPlaceholderText(u"C:\\Beispiel"_s);
    m_types->SetMaskText({});
    m_types->MaskField().lineEdit()->setPlaceholderText(u"ABC,DEF,XYZ"_s);
    updateButtons();
}

void TPageJobFileTypes::FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const
{
    item.setText(0, entry.path);
    item.setText(1, entry.mask.toUpper());
    item.setData(0, TSortedItem::SortRole, entry.path);
    item.setData(1, TSortedItem::SortRole, entry.mask);
    item.setToolTip(0, entry.subfolders ? u"Mit Unterordnern"_s : u"Ohne Unterordner"_s);
}

void TPageJobFileTypes::updateButtons()
{
    const QString folder = FolderFieldPath(PathFieldToWindows(m_folder->text().trimmed()));
    m_find->setEnabled(!folder.isEmpty() && QFileInfo(platform::toNativePath(folder + u'\\')).isDir());
    m_remove->setEnabled(!Tree().selectedItems().isEmpty());
}

void TPageJobFileTypes::findTypes()
{
    const QString folder = FolderFieldPath(PathFieldToWindows(m_folder->text())) + u'\\';
    QString current;
    const QStringList selected = SelectedPaths();
    if (!selected.isEmpty() && SamePath(selected.first() + u'\\', folder))
        current = List().Entries().at(List().IndexOf(selected.first())).mask;
    m_types->FindTypes(folder, current, true);
}

void TPageJobFileTypes::add()
{
    const QString folder = FolderFieldPath(PathFieldToWindows(m_folder->text()));
    if (folder.isEmpty() || !QFileInfo(platform::toNativePath(folder + u'\\')).isDir()) {
        MessageDisplay().ShowMessageBox(u"Das Verzeichnis "_s + folder + u" existiert nicht."_s);
        return;
    }
    QString why;
    const auto mask = NormalisedMask(m_types->MaskText(), &why);
    if (!mask) {
        MessageDisplay().ShowMessageBox(why);
        return;
    }
    if (mask->isEmpty()) {
        MessageDisplay().ShowMessageBox(u"Sie haben keine zu sichernden Dateitypen ausgewählt."_s);
        return;
    }
    m_types->AddToHistory(*mask);
    List().Put(TSourceEntry{folder, *mask, m_subfolders->isChecked(), false});
    List().Sort();
    Refill(folder);
    MarkDirty();
}

bool TPageJobFileTypes::SaveExtras()
{
    m_types->SaveHistory();
    return true;
}

void TPageJobFileTypes::showMenu(const QPoint& at)
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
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
    sub->setChecked(List().Entries().at(index).subfolders);
    menu.addAction(u"Element entfernen"_s, this, [this] { RemoveSelected(); });
    menu.addAction(u"Explorer"_s, this, [this, paths] { Form().Services().OpenDocument(paths.first() + u'\\'); });
    menu.exec(Tree().viewport()->mapToGlobal(at));
}

bool TPageJobFileTypes::PageKey(QKeyEvent& key)
{
    if (Tree().hasFocus() && key.key() == Qt::Key_Delete) {
        RemoveSelected();
        return true;
    }
    return false;
}

} // namespace cv::manager
