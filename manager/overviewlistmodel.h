#pragma once

#include "manager/model/overview.h"

#include <QAbstractTableModel>

namespace cv::manager {

// One page of the overview list: group headings and files, texts made
// only when a row is drawn.
class TOverviewListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The list; `excluded` draws the files greyed and struck through.
    void SetFiles(TFileList files, bool excluded);
    const TFileList& Files() const { return m_files; }
    bool Excluded() const { return m_excluded; }
    int PageCount() const { return OverviewPageCount(m_files.size()); }
    int Page() const { return m_page; }
    void ShowPage(int page);
    // The file of a row; -1 for a heading.
    qsizetype FileAt(int row) const;
    // Drops a file from the list (after it went to the trash).
    void RemoveFile(qsizetype file);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void rebuild();
    TFileList m_files;
    bool m_excluded = false;
    int m_page = 0;
    TOverviewColumn m_column = TOverviewColumn::Name;
    bool m_ascending = true;
    QList<TOverviewRow> m_rows;
    QHash<QString, QString> m_descriptions;
};

} // namespace cv::manager
