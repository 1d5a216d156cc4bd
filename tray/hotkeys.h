#pragma once

#include <QDateTime>
#include <QString>

namespace cv {
class TFoundation;
}

namespace cv::tray {

// "Strg+Alt+B, Strg+Alt+X" for the configured hot keys (HotKey1, HotKey2;
// "-" is none); empty when none is set.
QString ConfiguredHotKeys(TFoundation& settings);

// The monitor binds no global hot keys. Writes one protocol line saying so
// when hot keys are configured and `alreadyNoted` differs from them;
// returns what is noted now (store it and pass it back next time).
QString NoteUnboundHotKeys(TFoundation& settings, const QString& alreadyNoted, const QDateTime& now);

} // namespace cv::tray
