/*
 * Maps text to and from Windows-1252 with one 32-entry table for bytes 0x80 to 0x9F; every other
 * byte value equals its own Unicode code point, so only that range needs a lookup.
 */
#include "support/codepage.h"

#include <QList>

namespace cv {

namespace {

// 0x80..0x9F of Windows-1252; the undefined bytes keep their C1 value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// -1 when the code page has no byte for the character.
int byteOf(char32_t c)
{
    // Code points below 0x80 and from 0xA0 to 0xFF are their own byte; others are searched in
    // kHigh, so U+20AC gives 0x80.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

QByteArray toSingleByte(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    // toUcs4 turns a surrogate pair into one code point, so it yields exactly one byte, '?' when
    // unmapped.
    for (const char32_t c : text.toUcs4()) {
        const int b = byteOf(c);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QString fromSingleByte(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kHigh[b - 0x80]) : QChar(char16_t(b)));
    }
    return out;
}

bool fitsSingleByte(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        if (byteOf(c) < 0)
            return false;
    }
    return true;
}

} // namespace cv
