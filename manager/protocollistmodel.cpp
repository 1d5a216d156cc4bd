/*
 * Presents a filtered protocol day as a flat list: each row maps through m_rows to a line index of
 * the day, and data derives every role's value from that line on each request.
 */
#include "manager/protocollistmodel.h"

namespace cv::manager {

TProtocolListModel::TProtocolListModel(QObject* parent) : QAbstractListModel(parent) {}

void TProtocolListModel::SetRows(const TProtocolDay* day, QList<int> rows)
{
    beginResetModel();
    m_day = day;
    m_rows = std::move(rows);
    endResetModel();
}

int TProtocolListModel::rowCount(const QModelIndex& parent) const
{
    // Without a day there are no rows; a valid parent has no children because the list is flat.
    return parent.isValid() || !m_day ? 0 : int(m_rows.size());
}

QVariant TProtocolListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_day || index.row() >= m_rows.size())
        return {};
    const TProtocolLine line = LineAt(index.row());
    switch (role) {
    case TimeRole:
        return ProtocolTimeText(line.seconds);
    case TextRole:
        return line.text;
    case LevelRole:
        return line.level;
    case FileNameRole:
        return line.fileName();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Display and accessibility text join both parts, e.g. "12:00:05 text".
        return ProtocolTimeText(line.seconds) + u' ' + line.text;
    default:
        return {};
    }
}

Qt::ItemFlags TProtocolListModel::flags(const QModelIndex& index) const
{
    // Rows cannot be selected.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace cv::manager
