/*
 * Draws the job page pictures at runtime: a rounded gradient plate in a per-entry colour with
 * white letters, an optional attention badge, and a separate note-sheet drawing. Categories and
 * templates come from fixed tables, and out-of-range numbers fall back to each table's last entry.
 * Each pixmap is allocated at its size times the device pixel ratio, so it stays sharp on
 * high-density screens.
 */
#include "manager/joblistartwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

QPixmap canvas(int size, qreal ratio)
{
    // The backing store is scaled by the ratio, e.g. size 32 at 2.0 gives 64x64 device pixels,
    // while setDevicePixelRatio keeps the logical size at 32.
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

void plate(QPainter& p, qreal s, const QColor& colour)
{
    QLinearGradient g(0, 0, 0, s);
    // Both ends of the gradient come from the one colour: slightly lighter at the top, much darker
    // at the bottom.
    g.setColorAt(0, colour.lighter(115));
    g.setColorAt(1, colour.darker(170));
    p.setPen(QPen(QColor(255, 255, 255, 200), s * 0.03));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.18, s * 0.18);
}

// Up to three letters in the middle of the plate.
void letters(QPainter& p, qreal s, const QString& text)
{
    QFont f = p.font();
    f.setBold(true);
    // Three-letter glyphs get a smaller font (28% instead of 38% of the size) so they fit the
    // plate; the 6-pixel floor applies to tiny icons, e.g. size 16 with three letters gives max(6,
    // 4) = 6.
    f.setPixelSize(qMax(6, int(s * (text.size() > 2 ? 0.28 : 0.38))));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, text);
}

void attention(QPainter& p, qreal s)
{
    // The badge sits in the lower-right corner and overlaps the plate's edge.
    const QRectF badge(s * 0.56, s * 0.56, s * 0.42, s * 0.42);
    p.setPen(QPen(Qt::white, s * 0.03));
    p.setBrush(QColor(0xd9, 0x3a, 0x2b));
    p.drawEllipse(badge);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(qMax(6, int(s * 0.30)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, u"!"_s);
}

struct TGlyph
{
    const char16_t* text;
    QRgb colour;
};

constexpr std::array<TGlyph, 11> kCategories{{
    {u"Bi", 0x2f8fd8},  {u"Mu", 0x8e44ad}, {u"Vi", 0xc0392b}, {u"€", 0x27ae60},   {u"Do", 0x2f6fb8},
    {u"Of", 0xe08a2c},  {u"Pr", 0x16a085}, {u"</>", 0x34495e}, {u"DB", 0x7f8c8d}, {u"LW", 0x5d6d7e},
    {u"…", 0x95a5a6},
}};

constexpr std::array<TGlyph, 16> kTemplates{{
    {u"Bi", 0x2f8fd8},  {u"Do", 0x2f6fb8},  {u"Mu", 0x8e44ad}, {u"Vi", 0xc0392b}, {u"★", 0xd4a017},
    {u"De", 0x16a085},  {u"W", 0x2b579a},   {u"X", 0x217346},  {u"O", 0x0072c6},  {u"P", 0xd24726},
    {u"Pu", 0x077568},  {u"V", 0x3955a3},   {u"PDF", 0xb30b00}, {u"MP3", 0x6c3483}, {u"M3U", 0x884ea0},
    {u"CB", 0xe08a2c},
}};

QPixmap drawGlyph(const TGlyph& glyph, int size, qreal ratio, bool marked)
{
    QPixmap pm = canvas(size, ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    plate(p, size, QColor::fromRgb(glyph.colour));
    letters(p, size, QString::fromUtf16(glyph.text));
    if (marked)
        attention(p, size);
    return pm;
}

} // namespace

QPixmap CategoryPicture(int category, int size, qreal devicePixelRatio, bool marked)
{
    // Any category outside 0 to 10 uses index 10, the last entry.
    const std::size_t i = category >= 0 && category < int(kCategories.size()) ? std::size_t(category) : 10;
    return drawGlyph(kCategories[i], size, devicePixelRatio, marked);
}

QPixmap TemplatePicture(int number, int size, qreal devicePixelRatio)
{
    // Template numbers are 1-based; out-of-range values map to index 15, the last entry, e.g. 16
    // gives 15 and 0 also gives 15.
    const std::size_t i = number >= 1 && number <= int(kTemplates.size()) ? std::size_t(number - 1) : 15;
    return drawGlyph(kTemplates[i], size, devicePixelRatio, false);
}

QPixmap NotesPicture(int size, qreal devicePixelRatio)
{
    QPixmap pm = canvas(size, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(QPen(QColor(0x9a, 0x7d, 0x0a), s * 0.05));
    p.setBrush(QColor(0xff, 0xe8, 0x7c));
    QPainterPath sheet;
    // The sheet outline is a rectangle with its lower-right corner cut off diagonally.
    sheet.moveTo(s * 0.15, s * 0.1);
    sheet.lineTo(s * 0.85, s * 0.1);
    sheet.lineTo(s * 0.85, s * 0.68);
    sheet.lineTo(s * 0.63, s * 0.9);
    sheet.lineTo(s * 0.15, s * 0.9);
    sheet.closeSubpath();
    p.drawPath(sheet);
    for (int i = 0; i < 3; ++i) {
        const qreal y = s * (0.3 + 0.17 * i);
        p.drawLine(QPointF(s * 0.27, y), QPointF(s * 0.73, y));
    }
    return pm;
}

} // namespace cv::manager
