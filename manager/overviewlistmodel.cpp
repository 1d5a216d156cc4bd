/*
 * Table model for one page of the overview list. SetFiles replaces the whole list and goes back to
 * page 0. ShowPage, sort and RemoveFile change the page, the order or the list, and each of them
 * ends in rebuild. rebuild asks OverviewPageRows for the rows of the current page, passing
 * m_descriptions along. Each row is either a heading (file -1) or an index into m_files, and data
 * formats a file row's texts only when a view asks for them.
 */
#include "manager/overviewlistmodel.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace cv::manager {

void TOverviewListModel::SetFiles(TFileList files, bool excluded)
{
    m_files = std::move(files);
    m_excluded = excluded;
    m_page = 0;
    // Descriptions gathered for the previous list are dropped, so none carry over to the new
    // files.
    m_descriptions.clear();
    rebuild();
}

void TOverviewListModel::ShowPage(int page)
{
    // Requests out of range land on the nearest page, e.g. page 9 of 3 pages shows page 2.
    m_page = std::clamp(page, 0, PageCount() - 1);
    rebuild();
}

void TOverviewListModel::rebuild()
{
    // The reset brackets the swap of m_rows, so attached views drop every old index and selection.
    beginResetModel();
    m_rows = OverviewPageRows(m_files, m_page, m_column, m_ascending, m_descriptions);
    endResetModel();
}

qsizetype TOverviewListModel::FileAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).file : -1;
}

void TOverviewListModel::RemoveFile(qsizetype file)
{
    // `file` is an index into m_files, as FileAt returns it. The page is clamped again because the
    // shorter list may have fewer pages.
    m_files.removeAt(file);
    m_page = std::clamp(m_page, 0, PageCount() - 1);
    rebuild();
}

int TOverviewListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TOverviewListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant TOverviewListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TOverviewRow& row = m_rows.at(index.row());
    // A negative file index marks a group heading, which gets only its text in column 0 and a bold
    // font.
    if (row.file < 0) {
        if (role == Qt::DisplayRole && index.column() == 0)
            return row.heading;
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    const TFileEntry& file = m_files.at(row.file);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return OverviewName(file.path);
        case 1:
            return OverviewFolder(file.path);
        case 2:
            return OverviewSizeText(file.size);
        case 3:
            return OverviewChangedText(file.lastWriteNs);
        }
        return {};
    case Qt::TextAlignmentRole:
        // Column 2 holds the size, right-aligned so that the digits line up.
        return index.column() == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ToolTipRole:
        return file.path;
    case Qt::FontRole:
        if (m_excluded) {
            QFont f;
            f.setStrikeOut(true);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (m_excluded)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    }
    return {};
}

QVariant TOverviewListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList titles = {u"Name"_s, u"Im Ordner"_s, u"Größe"_s, u"Geändert am"_s};
    return titles.value(section);
}

Qt::ItemFlags TOverviewListModel::flags(const QModelIndex& index) const
{
    // Headings and rows out of range can be seen but not selected, so a selection holds only
    // files.
    if (FileAt(index.row()) < 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TOverviewListModel::sort(int column, Qt::SortOrder order)
{
    // Out-of-range columns fall back to the nearest of the four, e.g. 7 sorts by column 3. Column
    // and order are only stored here; OverviewPageRows applies them in rebuild.
    m_column = TOverviewColumn(std::clamp(column, 0, 3));
    m_ascending = order == Qt::AscendingOrder;
    rebuild();
}

} // namespace cv::manager
