/*
 * Paints each protocol row as two adjacent boxes, the time on the left and the text on the right,
 * both in the colours LevelColours gives for the row's LevelRole value. It shows the full text as
 * a tooltip only when it is cut off. paint and helpEvent both find the text box through textRect,
 * which starts it right after TimeWidth.
 */
#include "manager/protocoldelegate.h"

#include "manager/model/protocolview.h"
#include "manager/protocollistmodel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

constexpr int kPadding = 4;

// Only the right and bottom edges get a frame line, so neighbouring boxes and rows share one line;
// the text is indented by kPadding on both sides and elided to that inner width.
void drawBox(QPainter& p, const QRect& box, const TLevelColours& colours, const QString& text,
             const QFont& font)
{
    p.fillRect(box, QColor(QRgb(colours.background)));
    p.setPen(QColor(QRgb(colours.frame)));
    p.drawLine(box.topRight(), box.bottomRight());
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.setPen(QColor(QRgb(colours.text)));
    const QRect inner = box.adjusted(kPadding, 0, -kPadding, 0);
    p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(text, Qt::ElideRight, inner.width()));
}

} // namespace

int TProtocolDelegate::TimeWidth(const QFont& font)
{
    // Room for "00:00:00" plus padding on both sides and two pixels, never under 50; an advance of
    // 48 gives 48 + 8 + 2 = 58.
    return qMax(50, QFontMetrics(font).horizontalAdvance(u"00:00:00"_s) + 2 * kPadding + 2);
}

QRect TProtocolDelegate::textRect(const QRect& cell, const QFont& font)
{
    return cell.adjusted(TimeWidth(font), 0, 0, 0);
}

void TProtocolDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    painter->save();
    painter->fillRect(option.rect, Qt::white);
    painter->setFont(option.font);
    const TLevelColours colours = LevelColours(index.data(TProtocolListModel::LevelRole).toInt());
    // The boxes are one pixel shorter than the row.
    const QRect cell = option.rect.adjusted(0, 0, 0, -1);
    drawBox(*painter, QRect(cell.left(), cell.top(), TimeWidth(option.font), cell.height()), colours,
            index.data(TProtocolListModel::TimeRole).toString(), option.font);
    drawBox(*painter, textRect(cell, option.font), colours,
            index.data(TProtocolListModel::TextRole).toString(), option.font);
    painter->restore();
}

QSize TProtocolDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    return QSize(TimeWidth(option.font) * 4, QFontMetrics(option.font).height() + 6);
}

bool TProtocolDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(TProtocolListModel::TextRole).toString();
    const QRect box = textRect(option.rect, option.font).adjusted(kPadding, 0, -kPadding, 0);
    // Measures against the same inner width that drawBox elides to, so the hint appears when the
    // drawn text ends in an ellipsis; true marks the tooltip event as handled in both branches.
    if (QFontMetrics(option.font).horizontalAdvance(text) > box.width())
        QToolTip::showText(event->globalPos(), text, view, option.rect);
    else
        QToolTip::hideText();
    return true;
}

} // namespace cv::manager
