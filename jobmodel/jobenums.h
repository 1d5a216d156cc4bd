#pragma once

#include <QString>
#include <QStringList>

namespace cv {

// Captions of the numbered values in job files that the media sets do not
// already name (format, mode and compression captions: mediaset.h).

inline constexpr int CategoryCount = 11;
inline constexpr int CategoryOther = 10; // "Sonstige", also for jobs without a category

// 0 "Bilder" ... 10 "Sonstige"; empty for numbers outside 0 ... 10.
QString CategoryName(int category);
QStringList CategoryNames();

// Archive name suffix (target key Extension): 0 ... 14; empty outside.
QString ExtensionName(int extension);
// Generations kept by the rotating suffixes 7 ... 14; 0 for the others.
int RotationGenerations(int extension);

// Schedule presets 0 ... 10; empty outside.
QString SchedulePresetName(int preset);

} // namespace cv
