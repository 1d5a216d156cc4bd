/*
 * Builds the job page that lists single files as backup sources. Paths arrive typed into the
 * field, picked in a file dialog or dropped. All three go through AddPaths, which adds them to
 * List(), sorts, refills the tree and marks the job dirty. The tree offers removal, opening,
 * exclusion toggling and a context menu. updateButtons keeps Add and Remove enabled only when they
 * have something to act on.
 */
#include "manager/pagejobfiles.h"

#include "manager/mainform.h"
#include "manager/model/pathfield.h"
#include "manager/services.h"
#include "platform/paths.h"
#include "platform/specialfolders.h"
#include "support/messagedisplay.h"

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

TPageJobFiles::TPageJobFiles(TfCVUI5& form) : TSourcesPage(form, TPageId::JobFiles)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* label = new QLabel(u"&Datei:"_s);
    m_path = new QLineEdit;
    m_path->setObjectName(u"edPath"_s);
    m_path->setAccessibleName(u"Datei"_s);
    m_path->setPlaceholderText(u"C:\\Beispiel\\Datei.txt"_s);
    label->setBuddy(m_path);
    auto* row = new QHBoxLayout;
    row->addWidget(m_path, 1);
    auto* pick = new QPushButton(u"Datei aus&wählen..."_s);
    pick->setObjectName(u"btPickFiles"_s);
    m_add = new QPushButton(u"&Hinzufügen"_s);
    m_add->setObjectName(u"btAdd"_s);
    m_remove = new QPushButton(u"&Entfernen"_s);
    m_remove->setObjectName(u"btRemove"_s);
    row->addWidget(pick);
    row->addWidget(m_add);
    row->addWidget(m_remove);
    layout->addWidget(label);
    layout->addLayout(row);
    AddListRows(*layout, u"lvFiles"_s, {u"Name"_s, u"Im Ordner"_s});

    // Add and Remove follow the field text and the tree selection; the call at the end of the
    // constructor sets their state before anything is typed.
    connect(m_path, &QLineEdit::textChanged, this, &TPageJobFiles::updateButtons);
    connect(m_path, &QLineEdit::returnPressed, this, &TPageJobFiles::addTyped);
    connect(m_add, &QPushButton::clicked, this, &TPageJobFiles::addTyped);
    connect(pick, &QPushButton::clicked, this, &TPageJobFiles::pickFiles);
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(&Tree(), &QTreeWidget::itemSelectionChanged, this, &TPageJobFiles::updateButtons);
    connect(&Tree(), &QTreeWidget::itemDoubleClicked, this, [this] { openSelected(); });
    connect(&Tree(), &QTreeWidget::customContextMenuRequested, this, &TPageJobFiles::showMenu);
    updateButtons();
}

void TPageJobFiles::Loaded()
{
    // A newly loaded job starts with an empty field.
    m_path->clear();
    updateButtons();
}

void TPageJobFiles::FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const
{
    // Splits at the last backslash: C:\Daten\a.txt gives the name a.txt and the folder C:\Daten.
    // Without a backslash the whole path is the name and the folder is empty.
    const qsizetype slash = entry.path.lastIndexOf(u'\\');
    const QString name = entry.path.mid(slash + 1);
    const QString folder = slash > 0 ? entry.path.left(slash) : QString();
    item.setText(0, name);
    item.setText(1, folder);
    item.setToolTip(0, entry.path);
    // The name column sorts by name and the folder column by full path, so files in one folder
    // sort by name there.
    item.setData(0, TSortedItem::SortRole, name);
    item.setData(1, TSortedItem::SortRole, entry.path);
    ShowExcluded(item, entry.excluded);
}

void TPageJobFiles::updateButtons()
{
    m_add->setEnabled(!m_path->text().trimmed().isEmpty());
    m_remove->setEnabled(!Tree().selectedItems().isEmpty());
}

void TPageJobFiles::AddPaths(const QStringList& paths)
{
    // Only the paths that AddFiles returns count as added; only they are checked, selected and
    // make the job dirty.
    const QStringList added = List().AddFiles(paths);
    for (const QString& path : added) {
        // A path that is not an existing file is reported but stays in the list.
        if (!QFileInfo(platform::toNativePath(path)).isFile())
            MessageDisplay().ShowMessageBox(u"Die Datei "_s + path + u" existiert nicht."_s);
    }
    List().Sort();
    // Selects the last added path, or nothing when none was added.
    Refill(added.isEmpty() ? QString() : added.last());
    // Focus returns to the field with its text selected, so the next typed path replaces it.
    m_path->setFocus();
    m_path->selectAll();
    if (!added.isEmpty())
        MarkDirty();
}

void TPageJobFiles::addTyped()
{
    QStringList paths;
    for (const QString& typed : SplitTypedPaths(m_path->text()))
        paths.append(PathFieldToWindows(typed));
    AddPaths(paths);
}

void TPageJobFiles::pickFiles()
{
    const QString desktop = platform::specialFolder(platform::SpecialFolder::Desktop);
    const QStringList picked = Form().Services().PickFiles(this, u"Datei auswählen"_s, desktop);
    if (picked.isEmpty())
        return;
    // The picked paths are shown joined by |, then added directly without going through
    // SplitTypedPaths.
    m_path->setText(picked.join(u'|'));
    AddPaths(picked);
}

bool TPageJobFiles::TakeDrop(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths)
        if (!QFileInfo(platform::toNativePath(path)).isDir())
            files.append(path);
    // A single folder rejects the whole drop, and nothing is added.
    if (files.size() != paths.size())
        return false; // a folder is no file: the frame beeps
    m_path->setText(files.join(u'|'));
    AddPaths(files);
    return true;
}

void TPageJobFiles::openSelected()
{
    const QStringList paths = SelectedPaths();
    if (!paths.isEmpty())
        Form().Services().OpenDocument(paths.first());
}

void TPageJobFiles::toggleExcluded()
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    // The new state is the inverse of the first selected entry and is applied to all of them; with
    // the first excluded and the second not, both become included.
    const bool exclude = !List().Entries().at(List().IndexOf(paths.first())).excluded;
    for (const QString& path : paths)
        List().Entries()[List().IndexOf(path)].excluded = exclude;
    Refill(paths.first());
    MarkDirty();
}

void TPageJobFiles::showMenu(const QPoint& at)
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    // The caption of the toggle entry follows the first selected entry, matching what
    // toggleExcluded will do.
    const bool excluded = List().Entries().at(List().IndexOf(paths.first())).excluded;
    QMenu menu(this);
    menu.setObjectName(u"pmFiles"_s);
    menu.addAction(u"Öffnen"_s, this, [this] { openSelected(); });
    // The parent-folder and properties actions use only the first selected path.
    menu.addAction(u"Übergeordneten Ordner öffnen"_s, this, [this, paths] { Form().Services().ShowItem(paths.first()); });
    menu.addAction(excluded ? u"Ausschluss aufheben"_s : u"Element ausschließen"_s, this, [this] { toggleExcluded(); });
    menu.addAction(u"Element entfernen"_s, this, [this] { RemoveSelected(); });
    menu.addSeparator();
    menu.addAction(u"Eigenschaften"_s, this, [this, paths] { Form().Services().ShowProperties(paths.first()); });
    // exec blocks until the menu closes; the point is converted from viewport to screen
    // coordinates.
    menu.exec(Tree().viewport()->mapToGlobal(at));
}

bool TPageJobFiles::PageKey(QKeyEvent& key)
{
    // Keys count only while the tree has focus, so Delete and Enter in the path field keep their
    // usual meaning.
    if (!Tree().hasFocus())
        return false;
    if (key.key() == Qt::Key_Delete) {
        RemoveSelected();
        return true;
    }
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        openSelected();
        return true;
    }
    return false;
}

} // namespace cv::manager
