// Draws the executor's pictures into PNG files: run once after changing a
// picture and commit the results (cv_make_artwork <folder>).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QImage canvas(int w, int h)
{
    // Premultiplied ARGB filled with transparent, so whatever a picture leaves unpainted stays
    // see-through in the saved PNG.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The product's emblem: a disc inside a shield-like rounded square with an
// arrow turning around it.
void drawEmblem(QPainter& p, const QPointF& centre, qreal size)
{
    // The rounded square spans size on each side around centre; with size 26 at (30,58) it covers
    // 17..43 across and 45..71 down.
    const QRectF square(centre.x() - size / 2, centre.y() - size / 2, size, size);
    QLinearGradient plate(square.topLeft(), square.bottomRight());
    plate.setColorAt(0, QColor(0x2f, 0x8f, 0xd8));
    plate.setColorAt(1, QColor(0x12, 0x4a, 0x8c));
    p.setPen(QPen(QColor(255, 255, 255, 200), size * 0.03));
    p.setBrush(plate);
    p.drawRoundedRect(square, size * 0.22, size * 0.22);

    // Turning arrow
    const qreal r = size * 0.32;
    QPen arrow(QColor(0xff, 0xff, 0xff), size * 0.07, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    const QRectF arc(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    // Qt angles are in sixteenths of a degree: the arc starts at 100 degrees and runs 300 degrees
    // counterclockwise, leaving a 60 degree gap for the head.
    p.drawArc(arc, 100 * 16, 300 * 16);
    const qreal a = 100.0 * M_PI / 180.0;
    // Screen y grows downwards, so the sine is subtracted to put the tip on the arc's starting
    // point above the centre.
    const QPointF tip(centre.x() + r * std::cos(a), centre.y() - r * std::sin(a));
    QPainterPath head;
    // The head is a closed triangle placed relative to the tip and scaled by size, so it keeps its
    // shape at every emblem size.
    head.moveTo(tip + QPointF(size * 0.11, -size * 0.06));
    head.lineTo(tip + QPointF(-size * 0.05, -size * 0.01));
    head.lineTo(tip + QPointF(size * 0.08, size * 0.10));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(head);

    // Disc in the middle
    const qreal d = size * 0.16;
    p.setBrush(QColor(0xff, 0xc8, 0x3d));
    p.drawEllipse(centre, d, d);
    p.setBrush(QColor(0x12, 0x4a, 0x8c));
    p.drawEllipse(centre, d * 0.3, d * 0.3);
}

QImage progressForm()
{
    QImage image = canvas(200, 100);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1.5 so the 1.5-wide border pen, which straddles the outline, stays inside the 200 x
    // 100 image.
    const QRectF body(1.5, 1.5, 197, 97);
    QLinearGradient g(0, 0, 0, 100);
    g.setColorAt(0, QColor(0x28, 0x34, 0x46, 235));
    g.setColorAt(1, QColor(0x10, 0x18, 0x24, 235));
    p.setPen(QPen(QColor(0x6a, 0x9c, 0xd6, 220), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(body, 14, 14);
    // Trough of the bar at 15,15 (180 x 14)
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(QColor(0x05, 0x0a, 0x12, 200));
    // Half-pixel coordinates with a 1-pixel pen give a sharp outline just around the 180 x 14 area
    // where the bar picture goes.
    p.drawRoundedRect(QRectF(14.5, 14.5, 181, 15), 5, 5);
    // A faint emblem at the left
    p.setOpacity(0.9);
    // The opacity set above also applies to the emblem's outline, arrow and disc.
    drawEmblem(p, QPointF(30, 58), 26);
    return image;
}

QImage progressBar()
{
    // The size must match the trough drawn in progressForm, 180 x 14.
    QImage image = canvas(180, 14);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 14);
    g.setColorAt(0, QColor(0x9c, 0xe6, 0x7a));
    g.setColorAt(0.5, QColor(0x3c, 0xb4, 0x3c));
    g.setColorAt(1, QColor(0x1e, 0x78, 0x28));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, 180, 14), 4, 4);
    p.setBrush(QColor(255, 255, 255, 70));
    // A translucent white strip over the top third gives the bar its gloss.
    p.drawRoundedRect(QRectF(2, 1, 176, 5), 2, 2);
    return image;
}

QImage progressWaiter()
{
    // Twelve spokes, brightest at the top; turned while waiting.
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing around the origin after moving it to the centre lets each spoke be the same line,
    // turned by the rotation below.
    p.translate(16, 16);
    for (int i = 0; i < 12; ++i) {
        QColor c(0xff, 0xff, 0xff);
        // Alpha falls by 18 per spoke: 255 for the top one down to 57 for the twelfth.
        c.setAlpha(255 - i * 18);
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -8), QPointF(0, -14));
        // Twelve turns of 30 degrees make a full circle; the negative angle places each dimmer
        // spoke counterclockwise of the one before.
        p.rotate(-30);
    }
    return image;
}

QImage progressStop()
{
    QImage image = canvas(36, 36);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre sits up and left of the circle's, so the light part of the button lies
    // towards its upper left.
    QRadialGradient g(QPointF(14, 12), 22);
    g.setColorAt(0, QColor(0xff, 0x6a, 0x5a));
    g.setColorAt(1, QColor(0xb0, 0x18, 0x10));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(g);
    // The 32-pixel circle at 2,2 with a 2-wide pen reaches 35 at most, inside the 36-pixel canvas.
    p.drawEllipse(QRectF(2, 2, 32, 32));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(12, 12, 12, 12), 2, 2);
    return image;
}

QImage shutdownPicture()
{
    QImage image = canvas(1000, 500);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(10, 10, 980, 480);
    QLinearGradient g(card.topLeft(), card.bottomLeft());
    g.setColorAt(0, QColor(0x2a, 0x3c, 0x58, 240));
    g.setColorAt(1, QColor(0x0c, 0x14, 0x22, 240));
    p.setPen(QPen(QColor(0x7a, 0xaa, 0xe0, 230), 3));
    p.setBrush(g);
    p.drawRoundedRect(card, 36, 36);
    // Band for the text in the lowest 100 pixels, inside the card's border
    QPainterPath inner;
    // The clip is inset by 2 so the dark band stays inside the 3-wide border and follows the
    // rounded corners instead of covering them.
    inner.addRoundedRect(card.adjusted(2, 2, -2, -2), 34, 34);
    // save and restore keep the clip from cutting off the emblem and the rings drawn after it.
    p.save();
    p.setClipPath(inner);
    p.fillRect(QRectF(0, 400, 1000, 100), QColor(0, 0, 0, 90));
    p.restore();
    drawEmblem(p, QPointF(500, 205), 220);
    // Soft rings around the emblem
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        p.setPen(QPen(QColor(0x7a, 0xaa, 0xe0, 110 - i * 30), 4));
        // Radii 155, 175 and 195 with alpha 80, 50 and 20: each ring is fainter. The outermost
        // ends at y 400, where the text band begins.
        p.drawEllipse(QPointF(500, 205), 135.0 + i * 20, 135.0 + i * 20);
    }
    return image;
}

// The emergency scenarios of the management program: one small scene each.
QImage worstCase(int number)
{
    QImage image = canvas(144, 108);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 108);
    sky.setColorAt(0, QColor(0xe8, 0xf1, 0xfb));
    sky.setColorAt(1, QColor(0xc4, 0xd8, 0xee));
    p.setPen(QPen(QColor(0x7a, 0x9c, 0xc4), 2));
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(2, 2, 140, 104), 12, 12);
    const QColor ink(0x2a, 0x4a, 0x78);
    const QColor warn(0xd2, 0x3c, 0x2c);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    // Each call has its own painter, so a pen changed inside a case does not carry over to other
    // pictures.
    switch (number) {
    case 1: // a sheet torn in two
        p.drawPolygon(
            QPolygonF({QPointF(40, 20), QPointF(70, 20), QPointF(64, 50), QPointF(72, 88), QPointF(40, 88)}));
        p.drawPolygon(QPolygonF(
            {QPointF(80, 24), QPointF(106, 24), QPointF(106, 92), QPointF(84, 92), QPointF(76, 56)}));
        break;
    case 2: // two sheets, the front one changed
        p.drawRect(QRectF(34, 18, 44, 58));
        p.drawRect(QRectF(62, 32, 44, 58));
        p.setPen(QPen(warn, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(70, 48), QPointF(98, 48));
        p.drawLine(QPointF(70, 60), QPointF(90, 60));
        p.drawLine(QPointF(70, 72), QPointF(96, 72));
        break;
    case 3: // a hard disk with a crack
        p.drawRoundedRect(QRectF(30, 24, 84, 60), 8, 8);
        p.drawEllipse(QPointF(62, 54), 20, 20);
        p.setPen(QPen(warn, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(86, 26), QPointF(80, 44), QPointF(92, 56), QPointF(84, 82)}));
        break;
    case 4: // a broken disc
        // Two pies with different centres look like a disc with a piece broken off.
        p.drawPie(QRectF(30, 18, 72, 72), 40 * 16, 280 * 16);
        p.drawPie(QRectF(42, 14, 72, 72), -40 * 16, 80 * 16);
        p.setBrush(sky);
        // The hole is filled with the sky colour rather than left empty, so the background shows
        // through it.
        p.drawEllipse(QPointF(66, 54), 8, 8);
        break;
    case 5: // a medium carried away
        p.drawRoundedRect(QRectF(56, 30, 48, 56), 6, 6);
        p.drawRect(QRectF(66, 36, 28, 16));
        p.setPen(QPen(warn, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(20, 58), QPointF(46, 58));
        p.drawPolyline(QPolygonF({QPointF(28, 48), QPointF(18, 58), QPointF(28, 68)}));
        break;
    // Any number other than 1 to 5 draws this scene, and main uses it for 6. The braces let the
    // path be declared inside the case.
    default: { // a computer in flames
        p.drawRect(QRectF(28, 34, 60, 42));
        p.drawLine(QPointF(58, 76), QPointF(58, 88));
        p.drawLine(QPointF(42, 88), QPointF(74, 88));
        QPainterPath flame;
        flame.moveTo(98, 92);
        flame.cubicTo(80, 80, 96, 56, 102, 40);
        flame.cubicTo(108, 58, 122, 66, 116, 92);
        flame.closeSubpath();
        p.setPen(QPen(warn, 3));
        p.setBrush(QColor(0xf2, 0x9a, 0x2e));
        p.drawPath(flame);
        break;
    }
    }
    return image;
}

// The background of the emergency data card: pale, so that text on it
// stays readable, with the emblem faint in the corner of each half.
QImage emergencyCard()
{
    QImage image = canvas(807, 1000);
    // The image is made opaque first, so this card, unlike the other pictures, has no transparent
    // parts.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 807, 1000);
    g.setColorAt(0, QColor(0xf4, 0xf8, 0xfd));
    g.setColorAt(1, QColor(0xe6, 0xee, 0xf8));
    p.fillRect(QRect(0, 0, 807, 1000), g);
    p.fillRect(QRect(0, 0, 807, 36), QColor(0xd4, 0xe2, 0xf3));
    // The second band at 500 starts the lower half of the 1000-pixel card, matching the one at the
    // top.
    p.fillRect(QRect(0, 500, 807, 36), QColor(0xd4, 0xe2, 0xf3));
    p.setOpacity(0.12);
    drawEmblem(p, QPointF(700, 150), 150);
    // Emblems at y 150 and 650 lie 500 apart, in the same place within each half; both take the
    // 0.12 opacity set above.
    drawEmblem(p, QPointF(700, 650), 150);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QGuiApplication is constructed, so no display is needed to run the tool.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Without an argument the pictures go into the current directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const struct
    {
        const char* name;
        QImage image;
    } pictures[] = {
        {"PROGRESSFORM", progressForm()},
        {"PROGRESSBAR", progressBar()},
        {"PROGRESSWAITER", progressWaiter()},
        {"PROGRESSSTOP", progressStop()},
        {"SHUTDOWN", shutdownPicture()},
        // The management program's emergency plan page and data card.
        {"WORSTCASE_1", worstCase(1)},
        {"WORSTCASE_2", worstCase(2)},
        {"WORSTCASE_3", worstCase(3)},
        {"WORSTCASE_4", worstCase(4)},
        {"WORSTCASE_5", worstCase(5)},
        {"WORSTCASE_6", worstCase(6)},
        {"EMERGENCYCARD", emergencyCard()},
    };
    for (const auto& picture : pictures) {
        // Each picture becomes "<folder>/<name>.png", so the names above fix the file names.
        const QString path = folder + u'/' + QString::fromLatin1(picture.name) + u".png"_s;
        if (!picture.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            // The first failed save ends the program with 1; files saved before it remain.
            return 1;
        }
    }
    return 0;
}
