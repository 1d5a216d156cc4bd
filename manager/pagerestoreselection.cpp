/*
 * Lets the user pick files of the open archive: a folder index built from the session's entries
 * feeds a tri-state folder tree and an indented folder combo box, and the chosen folder's files
 * are listed grouped by type. Checking a folder or file goes through the index, which writes the
 * selection into the session; the page then re-reads the folder states and the status line. The
 * m_updating flag stops the widgets' own change signals, raised while the page sets items itself,
 * from being taken as user edits. The index is rebuilt only when the restore page reports a new
 * session.
 */
#include "manager/pagerestoreselection.h"

#include "manager/mainform.h"
#include "manager/model/restorefolderindex.h"
#include "manager/pagerestore.h"
#include "manager/services.h"
#include "restore/restoresession.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {
// Item data roles: folder rows carry their folder index, file rows their entry index in the
// session.
constexpr int kFolderRole = Qt::UserRole + 1;
constexpr int kEntryRole = Qt::UserRole + 2;
} // namespace

TPageRestoreSelection::TPageRestoreSelection(TfCVUI5& form) : TManagerPage(form, TPageId::RestoreSelection)
{
    m_tree = new QTreeWidget;
    m_tree->setObjectName(u"tvRestoreFolder"_s);
    m_tree->setAccessibleName(u"Ordner des Archivs"_s);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    // itemChanged also fires for setCheckState calls made by the page; folderChecked ignores those
    // through m_updating.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { folderChecked(item); });
    // Without the m_updating test, setCurrentItem inside showFolder would call showFolder again.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !m_updating)
            showFolder(item->data(0, kFolderRole).toInt());
    });

    m_folders = new QComboBox;
    m_folders->setObjectName(u"cobRestoreFolder"_s);
    m_folders->setAccessibleName(u"Ordner"_s);
    // The combo box stores the folder index as item data, so the list position need not match the
    // index.
    connect(m_folders, &QComboBox::activated, this,
            [this](int i) { showFolder(m_folders->itemData(i).toInt()); });

    m_files = new QTreeWidget;
    m_files->setObjectName(u"lvRestoreFiles"_s);
    m_files->setAccessibleName(u"Archivierte Dateien"_s);
    m_files->setHeaderLabels({u"Datei"_s, u"Hinweis"_s});
    m_files->setUniformRowHeights(true);
    m_files->header()->setStretchLastSection(true);
    connect(m_files, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { fileChecked(item); });

    m_status = new QLabel;
    m_status->setObjectName(u"lbRestoreSelection"_s);
    m_status->setWordWrap(true);
    auto* start = new QPushButton(u"Wiederherstellung &starten"_s);
    start->setObjectName(u"hlStartRestore"_s);
    start->setAccessibleName(u"Wiederherstellung starten"_s);
    start->setProperty("cvHotLabel", true);
    connect(start, &QPushButton::clicked, this, &TPageRestoreSelection::start);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_folders);
    rightLayout->addWidget(m_files, 1);
    auto* split = new QSplitter;
    split->addWidget(m_tree);
    split->addWidget(right);
    split->setStretchFactor(1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(start);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    setTabOrder(m_tree, m_folders);
    setTabOrder(m_folders, m_files);
    setTabOrder(m_files, start);
}

TPageRestoreSelection::~TPageRestoreSelection() = default;

TRestoreSession* TPageRestoreSelection::session() const
{
    return TPageRestore::SessionOf(Form());
}

QString TPageRestoreSelection::Title() const
{
    return TPageRestore::ArchiveTitle(Form(), TManagerPage::Title());
}

void TPageRestoreSelection::PageShown()
{
    // Before any archive is opened there is nothing to show, and the widgets keep their old
    // content.
    const TPageRestore* restore = TPageRestore::Of(Form());
    if (!restore || !session() || !session()->IsOpen())
        return;
    // A changed open count means a new session whose entries the old index no longer matches.
    if (restore->OpenCount() != m_shownOpen) {
        m_shownOpen = restore->OpenCount();
        rebuild();
    } else if (m_index) {
        m_index->Recount();
        refreshChecks();
        showFolder(m_folder);
    }
    m_tree->setFocus();
}

void TPageRestoreSelection::rebuild()
{
    TRestoreSession* s = session();
    // The index reads and writes the selection through these lambdas, so the session stays the
    // single owner of the selection.
    m_index = std::make_unique<TRestoreFolderIndex>(
        s->Entries(), [s](int i) { return s->IsSelected(i); },
        [s](int i, bool on) { s->SetSelected(i, on); });
    // Suppresses itemChanged handling while every item gets its initial check state.
    m_updating = true;
    m_tree->clear();
    m_folders->clear();
    // One slot per folder, filled in Order; a folder's parent must come before it in Order,
    // because the parent item is looked up here.
    m_items = QList<QTreeWidgetItem*>(m_index->Folders().size(), nullptr);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon driveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (int f : m_index->Order()) {
        const TRestoreFolder& folder = m_index->Folder(f);
        auto* item =
            folder.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(m_items.at(folder.parent));
        item->setText(0, folder.name);
        item->setIcon(0, folder.parent < 0 ? driveIcon : folderIcon);
        item->setData(0, kFolderRole, f);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, m_index->State(f));
        m_items[f] = item;
        // Indents by depth in the combo box: a folder at depth 2 gets 8 leading spaces.
        m_folders->addItem(QString(folder.depth * 4, u' ') + folder.name, f);
    }
    // Only the roots are expanded, so the tree first shows one level under each drive.
    for (int f : m_index->Roots())
        m_items.at(f)->setExpanded(true);
    m_updating = false;
    // An archive without folders gives -1, which showFolder ignores.
    showFolder(m_index->Order().value(0, -1));
}

void TPageRestoreSelection::showFolder(int folder)
{
    // Rejects -1 and any index beyond the items built by rebuild.
    if (!m_index || folder < 0 || folder >= m_items.size())
        return;
    m_folder = folder;
    // Keeps setCurrentItem from firing showFolder again and the file checks below from reaching
    // fileChecked.
    m_updating = true;
    m_tree->setCurrentItem(m_items.at(folder));
    m_folders->setCurrentIndex(m_folders->findData(folder));
    m_files->clear();
    const TRestoreSession* s = session();
    const QList<int>& files = m_index->Folder(folder).files;
    if (files.isEmpty()) {
        auto* none = new QTreeWidgetItem(m_files, {u"Keine archivierten Dateien in diesem Ordner"_s});
        none->setFlags(Qt::ItemIsEnabled);
    } else {
        // QMap keeps the groups sorted by type name, so the groups always appear in alphabetical
        // order.
        QMap<QString, QList<int>> groups;
        for (int entry : files) {
            const QString& path = s->Entries().at(entry).displayPath;
            // Type is derived from the name after the last backslash: "C:\Docs\a.txt" gives
            // "a.txt"; a path without a backslash is used whole, since lastIndexOf returns -1.
            groups[RestoreFileTypeName(path.mid(path.lastIndexOf(u'\\') + 1))].append(entry);
        }
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            auto* group = new QTreeWidgetItem(m_files, {it.key()});
            // Group rows are only enabled, not checkable, and carry no entry role, so fileChecked
            // ignores them.
            group->setFirstColumnSpanned(true);
            group->setFlags(Qt::ItemIsEnabled);
            for (int entry : it.value()) {
                const TRestoreEntry& e = s->Entries().at(entry);
                auto* item = new QTreeWidgetItem(
                    group, {e.displayPath.mid(e.displayPath.lastIndexOf(u'\\') + 1), e.refusal});
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(0, s->IsSelected(entry) ? Qt::Checked : Qt::Unchecked);
                item->setData(0, kEntryRole, entry);
            }
            group->setExpanded(true);
        }
        m_files->resizeColumnToContents(0);
    }
    m_updating = false;
    refreshStatus();
}

// A folder check applies to the whole subtree through the index; the file list is redrawn because
// its checks change too.
void TPageRestoreSelection::folderChecked(QTreeWidgetItem* item)
{
    if (m_updating || !m_index)
        return;
    const int folder = item->data(0, kFolderRole).toInt();
    // Anything but Unchecked counts as selecting the folder, so a click on a partly checked folder
    // selects all of it.
    m_index->SetFolderSelected(folder, item->checkState(0) != Qt::Unchecked);
    refreshChecks();
    showFolder(m_folder);
}

void TPageRestoreSelection::fileChecked(QTreeWidgetItem* item)
{
    // Group rows and the "no files" row have no entry data and are ignored.
    const QVariant entry = item->data(0, kEntryRole);
    if (m_updating || !m_index || !entry.isValid())
        return;
    // A file change can turn its folders partly checked, so the tree states are refreshed after
    // it.
    m_index->SetFileSelected(entry.toInt(), item->checkState(0) == Qt::Checked);
    refreshChecks();
    refreshStatus();
}

// Copies the index's state of every folder into the tree, touching only items whose state differs,
// with change signals ignored.
void TPageRestoreSelection::refreshChecks()
{
    m_updating = true;
    for (int f = 0; f < m_items.size(); ++f)
        if (m_items.at(f)->checkState(0) != m_index->State(f))
            m_items.at(f)->setCheckState(0, m_index->State(f));
    m_updating = false;
}

void TPageRestoreSelection::refreshStatus()
{
    const TRestoreSession* s = session();
    if (!m_index || !s)
        return;
    // Status line: the index's count text, a dash, then the session's selection text.
    m_status->setText(m_index->CountText() + u" – "_s + s->SelectionText());
}

void TPageRestoreSelection::start()
{
    const TRestoreSession* s = session();
    // With nothing selected the start page is not opened; the user only hears a beep.
    if (!s || s->SelectedCount() == 0) {
        Form().Services().Beep();
        return;
    }
    Form().OpenPage(TPageId::RestoreStart);
}

} // namespace cv::manager
