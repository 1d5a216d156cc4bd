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

constexpr char DriveModeProperty[] = "cvFoldersPageDrives";
const QString NoMask = QChar(0xA0) + u"-"_s;

} // namespace

void OpenFoldersPage(TfCVUI5& form, bool drives)
{
    form.setProperty(DriveModeProperty, drives);
    form.OpenPage(TPageId::JobFolders);
}

QString DriveCaption(const QString& drivePath)
{
    const QChar letter = drivePath.isEmpty() ? QChar() : drivePath.at(0).toUpper();
    const auto drive = platform::DriveTable::current().drive(letter);
    const QString root = QString(letter) + u':';
    if (!drive || drive->displayName.isEmpty() || drive->displayName == root)
        return root;
    return drive->displayName + u" ("_s + root + u')';
}

TPageJobFolders::TPageJobFolders(TfCVUI5& form) : TSourcesPage(form, TPageId::JobFolders)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    m_question = new QLabel;
    m_question->setObjectName(u"lbQuestion"_s);
    m_question->setWordWrap(true);
    QFont f = m_question->font();
    f.setBold(true);
    m_question->setFont(f);
    m_prompt = new QLabel;
    m_prompt->setObjectName(u"lbPrompt"_s);
    m_prompt->setWordWrap(true);
    layout->addWidget(m_question);
    layout->addWidget(m_prompt);

    auto* row = new QHBoxLayout;
    m_folder = new QLineEdit;
    m_folder->setObjectName(u"edFolder"_s);
    m_folder->setAccessibleName(u"Ordner"_s);
    m_drive = new QComboBox;
    m_drive->setObjectName(u"cbDrive"_s);
    m_drive->setAccessibleName(u"Laufwerk"_s);
    m_pick = new QPushButton(u"Ordner aus&wählen"_s);
    m_pick->setObjectName(u"btPickFolder"_s);
    m_find = new QPushButton(u"Dateitypen &finden"_s);
    m_find->setObjectName(u"btFindTypes"_s);
    row->addWidget(m_folder, 1);
    row->addWidget(m_drive, 1);
    row->addWidget(m_pick);
    row->addWidget(m_find);
    layout->addLayout(row);
    m_prompt->setBuddy(m_folder);

    m_types = new TTypeMaskPanel(form, u"Aus&geschlossene Dateitypen:"_s);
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
    AddListRows(*layout, u"lvEntries"_s, {u"Ordner"_s, u"Ausgeschlossene Dateitypen"_s});

    connect(m_folder, &QLineEdit::textChanged, this, &TPageJobFolders::updateButtons);
    connect(m_drive, &QComboBox::currentIndexChanged, this, &TPageJobFolders::updateButtons);
    connect(m_pick, &QPushButton::clicked, this, [this] {
        const QString folder =
            Form().Services().PickFolder(this, u"Bitte wählen Sie einen Ordner aus."_s, m_folder->text());
        if (!folder.isEmpty())
            m_folder->setText(folder);
    });
    connect(m_find, &QPushButton::clicked, this, &TPageJobFolders::findTypes);
    connect(m_add, &QPushButton::clicked, this, &TPageJobFolders::add);
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(&Tree(), &QTreeWidget::itemSelectionChanged, this, [this] {
        updateButtons();
        const QStringList paths = SelectedPaths();
        if (paths.isEmpty())
            return;
        const TSourceEntry& entry = List().Entries().at(List().IndexOf(paths.first()));
        if (m_drives)
            m_drive->setCurrentIndex(m_drive->findData(entry.path.left(2).toUpper()));
        else
            m_folder->setText(entry.path + u'\\');
        m_types->SetMaskText(entry.mask);
        m_types->Chooser().CheckMask(entry.mask);
    });
    connect(&Tree(), &QTreeWidget::customContextMenuRequested, this, &TPageJobFolders::showMenu);
}

QString TPageJobFolders::Title() const
{
    return (m_drives ? u"Laufwerk sichern: "_s : PageInfo(Id()).title) + JobName();
}

void TPageJobFolders::PageShown()
{
    m_drives = Form().property(DriveModeProperty).toBool();
    applyMode();
    TSourcesPage::PageShown();
    Form().RefreshHeader();
}

void TPageJobFolders::applyMode()
{
    m_question->setText(m_drives ? u"Welches Laufwerk soll durch diesen Auftrag gesichert werden?"_s
                                 : u"Welche Ordner sollen durch diesen Auftrag gesichert werden?"_s);
    m_prompt->setText(m_drives ? u"Wählen Sie das Quell-&Laufwerk mit den zu sichernden Dateien aus:"_s
                               : u"Geben Sie den vollständigen &Pfad des zu sichernden Ordners an:"_s);
    m_prompt->setBuddy(m_drives ? static_cast<QWidget*>(m_drive) : m_folder);
    m_add->setToolTip(m_drives ? u"Klicken Sie hier, um das Laufwerk in die Liste einzutragen"_s
                               : u"Klicken Sie hier, um den Ordner in die Liste einzutragen"_s);
    m_folder->setVisible(!m_drives);
    m_pick->setVisible(!m_drives);
    m_drive->setVisible(m_drives);
    m_subfolders->setVisible(!m_drives);
    Tree().setHeaderLabels({m_drives ? u"Laufwerk"_s : u"Ordner"_s, u"Ausgeschlossene Dateitypen"_s});
    if (m_drives) {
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
    m_types->FindTypes(u"C:\\"_s, {}, false);
    m_folder->clear();
    m_folder->setPlaceholderText(u"C:\\Beispiel"_s);
    m_types->SetMaskText({});
    m_types->MaskField().lineEdit()->setPlaceholderText(u"TMP,EXE,DLL"_s);
    updateButtons();
}

void TPageJobFolders::FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const
{
    const QString caption = m_drives ? DriveCaption(entry.path) : entry.path;
    item.setText(0, caption);
    item.setText(1, entry.mask.isEmpty() ? NoMask : entry.mask);
    item.setToolTip(0, entry.path + u'\\');
    item.setData(0, TSortedItem::SortRole, entry.path);
    item.setData(1, TSortedItem::SortRole, entry.mask);
    ShowExcluded(item, entry.excluded);
}

QString TPageJobFolders::fieldFolder() const
{
    if (m_drives)
        return m_drive->currentData().toString();
    return FolderFieldPath(PathFieldToWindows(m_folder->text()));
}

void TPageJobFolders::updateButtons()
{
    const QString folder = fieldFolder();
    m_find->setEnabled(!folder.isEmpty() && QFileInfo(platform::toNativePath(folder + u'\\')).isDir());
    m_remove->setEnabled(!Tree().selectedItems().isEmpty());
}

void TPageJobFolders::findTypes()
{
    const QString folder = fieldFolder() + u'\\';
    QString current;
    const QStringList selected = SelectedPaths();
    if (!selected.isEmpty() && SamePath(selected.first() + u'\\', folder))
        current = List().Entries().at(List().IndexOf(selected.first())).mask;
    m_types->FindTypes(folder, current, false);
}

void TPageJobFolders::add()
{
    const QString folder = fieldFolder();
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
    if (!mask->isEmpty())
        m_types->AddToHistory(*mask);
    const qsizetype at = List().IndexOf(folder);
    const bool excluded = at >= 0 && List().Entries().at(at).excluded;
    List().Put(TSourceEntry{folder, *mask, m_drives || m_subfolders->isChecked() || excluded, excluded});
    List().Sort();
    Refill(folder);
    MarkDirty();
}

bool TPageJobFolders::SaveExtras()
{
    m_types->SaveHistory();
    return true;
}

void TPageJobFolders::changeSelected(const std::function<void(TSourceEntry&)>& change)
{
    const QStringList paths = SelectedPaths();
    for (const QString& path : paths)
        change(List().Entries()[List().IndexOf(path)]);
    Refill(paths.value(0));
    MarkDirty();
}

void TPageJobFolders::showMenu(const QPoint& at)
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    const TSourceEntry entry = List().Entries().at(List().IndexOf(paths.first()));
    QMenu menu(this);
    if (!m_drives) {
        QAction* sub = menu.addAction(u"Unterordner einbeziehen"_s, this, [this, entry] {
            const bool on = !entry.subfolders;
            changeSelected([on](TSourceEntry& e) { e.subfolders = on || e.excluded; });
        });
        sub->setCheckable(true);
        sub->setChecked(entry.subfolders);
        menu.addAction(entry.excluded ? u"Ausschluss aufheben"_s : u"Ordner ausschließen"_s, this, [this, entry] {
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
    clear->setEnabled(!entry.mask.isEmpty());
    menu.addAction(u"Element entfernen"_s, this, [this] { RemoveSelected(); });
    menu.addAction(u"Explorer"_s, this, [this, paths] { Form().Services().OpenDocument(paths.first() + u'\\'); });
    menu.exec(Tree().viewport()->mapToGlobal(at));
}

bool TPageJobFolders::PageKey(QKeyEvent& key)
{
    if (Tree().hasFocus() && key.key() == Qt::Key_Delete) {
        RemoveSelected();
        return true;
    }
    return false;
}

} // namespace cv::manager
