#pragma once

#include "manager/model/protocolview.h"

#include <QAbstractListModel>

namespace cv::manager {

// The shown lines of a protocol day: one row per index of the filtered
// day, no item objects. Display: time, text; the level in LevelRole.
class TProtocolListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TimeRole = Qt::UserRole + 1, TextRole, LevelRole, FileNameRole };

    explicit TProtocolListModel(QObject* parent = nullptr);

    // The day and the indexes of its shown lines (both outlive the next call).
    void SetRows(const TProtocolDay* day, QList<int> rows);
    TProtocolLine LineAt(int row) const { return m_day->Line(m_rows[row]); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const TProtocolDay* m_day = nullptr;
    QList<int> m_rows;
};

} // namespace cv::manager
