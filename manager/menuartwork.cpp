/*
 * Paints the menu command pictures and the program picture: a rounded plate whose gradient is
 * chosen by the command's tens digit, overlaid with a simple white line drawing chosen by the full
 * command number. Numbers without a drawing of their own get the information glyph. Pixmaps are
 * sized in device-independent pixels and scaled by the device pixel ratio.
 */
#include "manager/menuartwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace cv::manager {

namespace {

QPixmap menuCanvas(int size, qreal ratio)
{
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

void menuPlate(QPainter& p, qreal s, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(QColor(255, 255, 255, 200), s * 0.03));
    p.setBrush(g);
    // The plate leaves a 4% margin on each side, with corners rounded at 18% of the size.
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
}

void glyph(QPainter& p, int number, qreal s)
{
    // Round caps and joins soften the thick strokes; the width scales with the picture, e.g. 3.36
    // px at size 48.
    QPen pen(Qt::white, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Shared page outline for the new-job and protocol glyphs, centred on the plate.
    const QRectF sheet(s * 0.30, s * 0.22, s * 0.40, s * 0.56);
    switch (number) {
    case 11: // new job: sheet with a plus
        p.drawRect(sheet);
        p.drawLine(QPointF(s * 0.5, s * 0.38), QPointF(s * 0.5, s * 0.62));
        p.drawLine(QPointF(s * 0.38, s * 0.5), QPointF(s * 0.62, s * 0.5));
        break;
    case 12: // overview: list lines
        for (int i = 0; i < 4; ++i) {
            const qreal y = s * (0.30 + 0.13 * i);
            // With the thick round-capped pen, a point draws as a bullet.
            p.drawPoint(QPointF(s * 0.28, y));
            p.drawLine(QPointF(s * 0.38, y), QPointF(s * 0.72, y));
        }
        break;
    case 13: { // run: play triangle
        QPainterPath tri;
        tri.moveTo(s * 0.36, s * 0.26);
        tri.lineTo(s * 0.74, s * 0.5);
        tri.lineTo(s * 0.36, s * 0.74);
        tri.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(tri);
        break;
    }
    case 21: // restore: arrow turning back
        // Angles are in sixteenths of a degree: the arc starts at the top (90°) and sweeps 270°
        // counter-clockwise, leaving the upper-right quarter open for the arrowhead.
        p.drawArc(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.44), 90 * 16, 270 * 16);
        p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.40, s * 0.20));
        p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.40, s * 0.36));
        break;
    case 22: // report: bars
        for (int i = 0; i < 3; ++i) {
            const qreal x = s * (0.32 + 0.16 * i);
            // The bars share a baseline at 0.72, with tops at 0.56, 0.44 and 0.32 of the size, so
            // each bar is taller than the last.
            p.drawLine(QPointF(x, s * 0.72), QPointF(x, s * (0.56 - 0.12 * i)));
        }
        break;
    case 23: // protocol: sheet with lines
        p.drawRect(sheet);
        for (int i = 0; i < 3; ++i) {
            const qreal y = s * (0.36 + 0.12 * i);
            p.drawLine(QPointF(s * 0.38, y), QPointF(s * 0.62, y));
        }
        break;
    case 31: { // options: gear-like wheel
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.14, s * 0.14);
        // Eight spokes, 45° apart, are drawn by rotating about the centre; save and restore undo
        // each transform so the rotations do not add up.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(s * 0.5, s * 0.5);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, s * 0.2), QPointF(0, s * 0.27));
            p.restore();
        }
        break;
    }
    case 32: // emergency plan: cross
        // A thicker pen with flat caps makes the cross arms end squarely.
        p.setPen(QPen(Qt::white, s * 0.12, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.72));
        p.drawLine(QPointF(s * 0.28, s * 0.5), QPointF(s * 0.72, s * 0.5));
        break;
    default: // program information: "i"
        p.drawLine(QPointF(s * 0.5, s * 0.44), QPointF(s * 0.5, s * 0.72));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(s * 0.5, s * 0.31), s * 0.045, s * 0.045);
        break;
    }
}

QColor groupColour(int number)
{
    // Integer division picks the group: 11 to 13 share the first colour, 21 to 23 the second, and
    // everything else, such as 31 and 32, the third.
    switch (number / 10) {
    case 1:
        return QColor(0x2f, 0x8f, 0xd8);
    case 2:
        return QColor(0x3c, 0xa8, 0x6a);
    default:
        return QColor(0xe0, 0x8a, 0x2c);
    }
}

} // namespace

QPixmap MenuPicture(int commandNumber, int size, qreal devicePixelRatio)
{
    QPixmap pm = menuCanvas(size, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor top = groupColour(commandNumber);
    // The gradient's bottom is the group colour darkened, so each group needs one colour.
    menuPlate(p, size, top, top.darker(190));
    glyph(p, commandNumber, size);
    return pm;
}

QPixmap ProgramPicture(int size, qreal devicePixelRatio)
{
    QPixmap pm = menuCanvas(size, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Fixed colours here, the same pair as the header bar's gradient.
    menuPlate(p, s, QColor(0x2f, 0x8f, 0xd8), QColor(0x12, 0x4a, 0x8c));
    // A disc with a shield: the product's sign.
    p.setPen(QPen(Qt::white, s * 0.04));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.3, s * 0.3);
    p.setBrush(QColor(0xff, 0xc8, 0x3d));
    p.setPen(Qt::NoPen);
    QPainterPath shield;
    shield.moveTo(s * 0.5, s * 0.30);
    shield.lineTo(s * 0.66, s * 0.37);
    // Quadratic curves from the shoulders meet at the bottom point, giving the shield its rounded
    // sides.
    shield.quadTo(s * 0.66, s * 0.62, s * 0.5, s * 0.72);
    shield.quadTo(s * 0.34, s * 0.62, s * 0.34, s * 0.37);
    shield.closeSubpath();
    p.drawPath(shield);
    return pm;
}

} // namespace cv::manager
