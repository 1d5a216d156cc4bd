#pragma once

#include "manager/model/sources.h"
#include "manager/page.h"

#include <QTreeWidgetItem>

#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace cv::manager {

// A list item that sorts by the texts kept in SortRole, without regard to case.
class TSortedItem : public QTreeWidgetItem
{
public:
    static constexpr int SortRole = Qt::UserRole + 1;
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

// What the files, file-types and folders pages share: the job's section,
// the entry list with its count, the dirty flag and the save link. The
// section is loaded when the page is shown; saving rewrites only it.
class TSourcesPage : public TManagerPage
{
    Q_OBJECT
public:
    TSourcesPage(TfCVUI5& form, TPageId id);

    QString Title() const override;
    void PageShown() override;

    // Writes the section (and the page's extras); false keeps the page
    // dirty. Another program's change of the section: said, and reloaded.
    bool Save();

protected:
    virtual TSourceSection Section() const = 0;
    // One list row of an entry.
    virtual void FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const = 0;
    // Extras written with the section (mask history); false on failure.
    virtual bool SaveExtras() { return true; }
    virtual void Loaded() {}

    TSourceList& List() { return *m_list; }
    QTreeWidget& Tree() const { return *m_tree; }
    // Builds the list, the count and the save link below `layout`'s other
    // rows; the tree gets `objectName` and `columns`.
    void AddListRows(QVBoxLayout& layout, const QString& objectName, const QStringList& columns);
    // Fills the tree from the list, keeping the selection at `select`.
    void Refill(const QString& select = {});
    // The entries of the selected rows.
    QStringList SelectedPaths() const;
    void MarkDirty();
    void RemoveSelected();
    QString JobName() const;

private:
    std::unique_ptr<TSourceList> m_list;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_count = nullptr;
};

// Marks an item excluded: grey and struck through.
void ShowExcluded(QTreeWidgetItem& item, bool excluded);

} // namespace cv::manager
