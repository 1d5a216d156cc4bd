#pragma once

#include <QByteArray>
#include <QString>

namespace cv {

// The product's "8-bit text" is Windows-1252, as on a German Windows system.
// Characters it cannot hold become '?' (one per character, also for a
// surrogate pair). The five bytes that code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so every byte
// string survives fromSingleByte followed by toSingleByte unchanged.
QByteArray toSingleByte(const QString& text);
QString fromSingleByte(const QByteArray& bytes);

// True when toSingleByte(text) loses nothing.
bool fitsSingleByte(const QString& text);

} // namespace cv
