/*
 * Shared base for the source-list pages. PageShown builds a fresh TSourceList for the open job and
 * the subclass's Section, loads it and refills the tree. Edits change the list and mark the form
 * dirty, and Save writes the list and then the subclass's extras. Each row keeps its entry path in
 * Qt::UserRole of column 0, which maps selections back to entries. AddListRows must run before
 * PageShown, because Refill uses m_tree and m_count.
 */
#include "manager/sourcespage.h"

#include "jobmodel/spooler.h"
#include "manager/headerbar.h"
#include "manager/mainform.h"
#include "support/messagedisplay.h"

#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

bool TSortedItem::operator<(const QTreeWidgetItem& other) const
{
    // Uses the tree's current sort column, or column 0 for an item outside a tree; the comparison
    // ignores case, so "b" sorts before "C".
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return data(column, SortRole).toString().compare(other.data(column, SortRole).toString(),
                                                      Qt::CaseInsensitive) < 0;
}

void ShowExcluded(QTreeWidgetItem& item, bool excluded)
{
    for (int c = 0; c < item.columnCount(); ++c) {
        QFont f = item.font(c);
        f.setStrikeOut(excluded);
        item.setFont(c, f);
        item.setForeground(c, excluded ? QPalette().brush(QPalette::Disabled, QPalette::Text)
                                       : QPalette().brush(QPalette::Active, QPalette::Text));
    }
}

TSourcesPage::TSourcesPage(TfCVUI5& form, TPageId id) : TManagerPage(form, id) {}

QString TSourcesPage::JobName() const
{
    return JobNameFromPath(Form().OpenJob());
}

QString TSourcesPage::Title() const
{
    return PageInfo(Id()).title + JobName();
}

void TSourcesPage::AddListRows(QVBoxLayout& layout, const QString& objectName, const QStringList& columns)
{
    m_tree = new QTreeWidget;
    m_tree->setObjectName(objectName);
    m_tree->setAccessibleName(u"Liste"_s);
    m_tree->setColumnCount(int(columns.size()));
    m_tree->setHeaderLabels(columns);
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_tree->header()->setStretchLastSection(true);
    m_tree->setColumnWidth(0, 300);
    layout.addWidget(m_tree, 1);

    auto* bottom = new QHBoxLayout;
    m_count = new QLabel;
    m_count->setObjectName(u"lbCount"_s);
    bottom->addWidget(m_count, 1);
    auto* save = new QPushButton(u"Einstellungen &speichern"_s);
    save->setObjectName(u"lnSave"_s);
    save->setAccessibleName(u"Einstellungen speichern"_s);
    save->setProperty("cvHotLabel", true);
    // The save link goes through the form's SaveAndBack with this page's Save.
    connect(save, &QPushButton::clicked, this, [this] { Form().SaveAndBack([this] { return Save(); }); });
    bottom->addWidget(save);
    layout.addLayout(bottom);
}

void TSourcesPage::PageShown()
{
    // A new list on every showing, so unsaved edits from an earlier visit are dropped; Loaded runs
    // last, after the rows exist and the dirty flag is cleared.
    m_list = std::make_unique<TSourceList>(Form().OpenJob(), Section());
    m_list->Load();
    Refill();
    Form().SetDirty(false);
    Loaded();
}

void TSourcesPage::Refill(const QString& select)
{
    // Repainting is off while the tree is cleared and refilled. When several entries match
    // `select` under SamePath, the last one is selected.
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    QTreeWidgetItem* selected = nullptr;
    for (const TSourceEntry& entry : m_list->Entries()) {
        auto* item = new TSortedItem(m_tree);
        item->setData(0, Qt::UserRole, entry.path);
        FillItem(*item, entry);
        if (!select.isEmpty() && SamePath(entry.path, select))
            selected = item;
    }
    m_tree->setUpdatesEnabled(true);
    if (selected) {
        m_tree->setCurrentItem(selected);
        m_tree->scrollToItem(selected);
    }
    m_count->setText(QString::number(m_list->Entries().size()) + u" Element(e)"_s);
}

QStringList TSourcesPage::SelectedPaths() const
{
    QStringList out;
    for (const QTreeWidgetItem* item : m_tree->selectedItems())
        out.append(item->data(0, Qt::UserRole).toString());
    return out;
}

void TSourcesPage::MarkDirty()
{
    Form().SetDirty(true);
}

void TSourcesPage::RemoveSelected()
{
    const QStringList paths = SelectedPaths();
    // An empty selection changes nothing and leaves the dirty flag as it was.
    if (paths.isEmpty())
        return;
    for (const QString& path : paths)
        m_list->Entries().removeAt(m_list->IndexOf(path));
    Refill();
    MarkDirty();
}

bool TSourcesPage::Save()
{
    QString message;
    // The extras are written only after the section saved, and their failure keeps the page dirty.
    // ChangedElsewhere shows the message and reloads through PageShown, which discards the edits
    // and clears the flag. Failed keeps both the edits and the flag.
    switch (m_list->Save(&message)) {
    case TSourceList::TSaveResult::Saved:
        if (!SaveExtras())
            return false;
        Form().SetDirty(false);
        return true;
    case TSourceList::TSaveResult::ChangedElsewhere:
        MessageDisplay().ShowMessageBox(message);
        PageShown();
        return false;
    case TSourceList::TSaveResult::Failed:
        MessageDisplay().ShowMessageBox(message);
        return false;
    }
    return false;
}

} // namespace cv::manager
