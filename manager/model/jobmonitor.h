#pragma once

#include <QString>

namespace cv {
class TFoundation;
}

namespace cv::manager {

// The job monitor's log-in start: an XDG autostart entry.
// $XDG_CONFIG_HOME/autostart/corvane-cvtray.desktop (~/.config/... by default).
QString AutostartEntryPath();
// The entry's text for the monitor in `programFolder` (native, trailing "/"):
// quoted Exec with "/STARTUP", and TryExec so that a log-in skips a monitor
// that is not installed.
QString AutostartEntryText(const QString& programFolder);
// Writes the entry completely or not at all.
bool WriteAutostartEntry(const QString& programFolder);

// While Options\Autorun is 1 (default 1): writes the entry and starts the
// monitor of the program folder without parameters. A missing monitor is
// skipped silently. False when Autorun is 0.
bool RegisterAndStartJobMonitor(TFoundation& core);

} // namespace cv::manager
