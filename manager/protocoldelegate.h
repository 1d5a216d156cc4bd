#pragma once

#include <QStyledItemDelegate>

namespace cv::manager {

// Draws a protocol row: a white cell with the time box and the text box in
// the level's colours, each with its frame line at the right and bottom,
// the text ended with an ellipsis; a hover hint shows a text that does not fit.
class TProtocolDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Width of the time box: 50 pixels, wider when the font needs it.
    static int TimeWidth(const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    static QRect textRect(const QRect& cell, const QFont& font);
};

} // namespace cv::manager
