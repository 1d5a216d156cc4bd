/*
 * Shows extension items as checkable rows under up to three bold group headers, with m_items and
 * m_rows kept parallel by index. m_filling marks changes the code makes itself, so itemChanged
 * from them neither alters m_items nor emits Changed; only a user's check does.
 */
#include "manager/extensionchooserlist.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

namespace cv::manager {

TExtensionChooserList::TExtensionChooserList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({u"Extension"_s, u"Beschreibung"_s});
    setAccessibleName(u"Dateitypen"_s);
    setColumnWidth(0, 110);
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int) {
        // Check states set by SetItems or CheckMask are ignored here.
        if (m_filling)
            return;
        // Group header rows are not in m_rows and are skipped.
        const qsizetype at = m_rows.indexOf(row);
        if (at < 0)
            return;
        m_items[at].checked = row->checkState(0) == Qt::Checked;
        Q_EMIT Changed();
    });
}

void TExtensionChooserList::SetItems(const QList<TExtensionItem>& items)
{
    m_filling = true;
    setUpdatesEnabled(false);
    clear();
    m_rows.clear();
    m_items = items;
    // One header per group, indexed by the group's int value, so group values must be 0 to 2. Each
    // header is created at the first item of its group, so groups appear in order of first use.
    QTreeWidgetItem* groups[3] = {};
    for (const TExtensionItem& item : std::as_const(m_items)) {
        QTreeWidgetItem*& group = groups[int(item.group)];
        if (!group) {
            group = new QTreeWidgetItem(this, {ExtensionGroupTitle(item.group)});
            group->setFirstColumnSpanned(true);
            group->setFlags(Qt::ItemIsEnabled);
            QFont f = group->font(0);
            f.setBold(true);
            group->setFont(0, f);
            group->setExpanded(true);
        }
        auto* row = new QTreeWidgetItem(group, {item.extension, item.description});
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        m_rows.append(row);
    }
    for (QTreeWidgetItem* group : groups)
        if (group)
            group->setExpanded(true);
    showChecks();
    setUpdatesEnabled(true);
    m_filling = false;
}

void TExtensionChooserList::CheckMask(const QString& typed)
{
    // CheckItemsOfMask updates m_items; the rows then follow without emitting Changed.
    CheckItemsOfMask(m_items, typed);
    m_filling = true;
    showChecks();
    m_filling = false;
}

void TExtensionChooserList::showChecks()
{
    // Relies on m_rows[i] being the row made for m_items[i] in SetItems.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setCheckState(0, m_items.at(i).checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace cv::manager
