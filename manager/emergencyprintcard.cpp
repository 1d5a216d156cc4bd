// The emergency data card: a foldable card at the top left of the page with
// the password above the fold and the access data below, the instructions
// beside it. Values wrap inside the card; a half that would overflow gets a
// smaller value font.
#include "manager/emergencyprint.h"
#include "manager/model/emergencycard.h"
#include "manager/model/emergencyplan.h"
#include "manager/pageworstcase.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

constexpr qreal LabelPoints = 8;
constexpr qreal ValuePoints = 9;
constexpr qreal SmallestValuePoints = 4;
constexpr qreal DatePoints = 5;
constexpr qreal CardHeadingPoints = 14;
constexpr qreal InstructionPoints = 10;

QFont interfaceFont(qreal points, bool bold = false)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(false);
    return font;
}

// Greedy lines of `text` no wider than `width`: cut after the last blank,
// "/", "\", "." or "-" that fits, else at the last character that fits.
QStringList wrapText(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty()) {
        qsizetype fit = 1;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width)
            ++fit;
        if (fit < rest.size()) {
            for (qsizetype i = fit; i > 1; --i) {
                if (QStringView(u" /\\.-").contains(rest[i - 1])) {
                    fit = i;
                    break;
                }
            }
        }
        lines.append(rest.left(fit).trimmed());
        rest = rest.mid(fit);
    }
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

// Draws the lines of `texts` from `top` down, wrapped to `width`.
// Returns the y below the last line.
qreal drawWrapped(QPainter& painter, const QStringList& texts, const QFont& font, qreal left, qreal top,
                  qreal width)
{
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    qreal y = top;
    for (const QString& text : texts) {
        for (const QString& line : wrapText(text, metrics, width)) {
            painter.drawText(QPointF(left, y + metrics.ascent()), line);
            y += metrics.height();
        }
    }
    return y;
}

// The height the wrapped lines take.
qreal wrappedHeight(const QStringList& texts, const QFont& font, QPaintDevice& device, qreal width)
{
    const QFontMetricsF metrics(font, &device);
    qreal height = 0;
    for (const QString& text : texts)
        height += metrics.height() * qreal(wrapText(text, metrics, width).size());
    return height;
}

// The value font: 9 points, smaller while the lines would pass `room`.
QFont valueFont(const QStringList& texts, QPaintDevice& device, qreal width, qreal room)
{
    QFont font = TTxtPrinter::FixedFont(ValuePoints);
    while (font.pointSizeF() > SmallestValuePoints && wrappedHeight(texts, font, device, width) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

} // namespace

bool PaintEmergencyCard(const TEmergencyValues& values, const QDate& today, QPagedPaintDevice& device)
{
    if (auto* pdf = dynamic_cast<QPdfWriter*>(&device))
        pdf->setTitle(EmergencyCardTitle());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    InitEmergencyArtwork();
    const TCardGeometry card = CardGeometry(device.width(), device.height());
    const QRect cardRect(0, 0, card.width, card.height);
    painter.drawImage(cardRect, QImage(u":/manager/EMERGENCYCARD.png"_s));
    painter.setPen(QPen(Qt::black, std::max(1, device.width() / 800)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cardRect);
    painter.drawLine(0, card.fold, card.width, card.fold);
    painter.setPen(Qt::black);

    const QFont label = interfaceFont(LabelPoints);
    const qreal h = QFontMetricsF(label, &device).height();
    const qreal textWidth = card.width - 2 * card.left;
    const QFont small = interfaceFont(DatePoints);
    const qreal dateTop = card.height - 4 * QFontMetricsF(small, &device).height();

    // Above the fold: label and password.
    const qreal passwordLabelEnd = drawWrapped(painter, {EmergencyCardPasswordLabel()}, label, card.left,
                                               card.fold - card.distance, textWidth);
    // A label that wraps pushes its values down.
    const qreal passwordTop = std::max<qreal>(card.fold + 2 * h - card.distance, passwordLabelEnd);
    const QStringList password{values.password};
    drawWrapped(painter, password, valueFont(password, device, textWidth, card.fold - passwordTop), card.left,
                passwordTop, textWidth);

    // Below the fold: label and access lines, above the date.
    const qreal accessLabelEnd = drawWrapped(painter, {EmergencyCardAccessLabel()}, label, card.left,
                                             card.fold + card.edge - h, textWidth);
    const qreal accessTop = std::max<qreal>(card.fold + card.edge + h, accessLabelEnd);
    const QStringList access = EmergencyAccessLines(values);
    drawWrapped(painter, access, valueFont(access, device, textWidth, dateTop - accessTop), card.left,
                accessTop, textWidth);

    drawWrapped(painter, {u"Stand: "_s + today.toString(u"dd.MM.yyyy"_s)}, small, card.left, dateTop,
                textWidth);

    // The instructions beside the card.
    const QFont heading = interfaceFont(CardHeadingPoints, true);
    const QFontMetricsF headingMetrics(heading, &device);
    const qreal x = card.width + 3 * headingMetrics.horizontalAdvance(u'M');
    const qreal sideWidth = device.width() - x;
    drawWrapped(painter, {EmergencyCardInstructionsHeading()}, heading, x,
                card.fold - 2 * headingMetrics.height(), sideWidth);
    drawWrapped(painter, EmergencyCardInstructions(), interfaceFont(InstructionPoints), x, card.fold,
                sideWidth);
    return painter.end();
}

} // namespace cv::manager
