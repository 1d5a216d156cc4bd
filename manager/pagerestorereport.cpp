/*
 * Fills the restore report page from the results of the window's restore session each time it is
 * shown. Each result becomes one top-level node showing its source, with a child for the target
 * and, when an error text is present, a child for the error, and the node is expanded.
 */
#include "manager/pagerestorereport.h"

#include "manager/mainform.h"
#include "manager/pagerestore.h"
#include "restore/restoresession.h"

#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TPageRestoreReport::TPageRestoreReport(TfCVUI5& form) : TManagerPage(form, TPageId::RestoreReport)
{
    m_tree = new QTreeWidget;
    m_tree->setObjectName(u"tvRestoreReport"_s);
    m_tree->setAccessibleName(u"Wiederherstellungsreport"_s);
    m_tree->setHeaderHidden(true);
    m_count = new QLabel;
    m_count->setObjectName(u"lbRestoreReportCount"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_count);
}

QString TPageRestoreReport::Title() const
{
    return u"Wiederherstellungsreport"_s;
}

void TPageRestoreReport::PageShown()
{
    // The tree is rebuilt from scratch on every show, so a second run never leaves nodes from the
    // first.
    m_tree->clear();
    const TRestoreSession* s = TPageRestore::SessionOf(Form());
    // Without a session the list is empty, so the tree stays empty and the count reads "0
    // Element(e)".
    const QList<TRestoreResult> results = s ? s->Results() : QList<TRestoreResult>();
    const QIcon ok = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon failed = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    for (const TRestoreResult& r : results) {
        auto* node = new QTreeWidgetItem(m_tree, {r.source});
        // An empty error text counts as success; any other text marks the file as failed.
        node->setIcon(0, r.error.isEmpty() ? ok : failed);
        new QTreeWidgetItem(node, {u"Zieldatei: "_s + r.target});
        if (!r.error.isEmpty()) {
            new QTreeWidgetItem(node, {u"Fehler: "_s + r.error});
            node->setExpanded(true);
        }
    }
    // The first node becomes current, so keyboard focus set below starts at the top.
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    m_count->setText(QString::number(results.size()) + u" Element(e)"_s);
    m_tree->setFocus();
}

} // namespace cv::manager
