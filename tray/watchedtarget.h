#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

namespace cv {
class TFoundation;
class TIniFile;
} // namespace cv

namespace cv::tray {

// A target with a schedule: enabled, on an enabled media set, with a preset
// that plans days.
struct TWatchedTarget
{
    QString jobPath; // native
    QString jobName;
    int target = 0; // 1 ... 5
    // The schedule keys and switches as read; a change makes a stored next
    // moment meaningless.
    QString fingerprint;
    QString storedNext; // NextExecDate as read
    bool shutdownScheduled = false;

    QString key() const { return jobName + u'/' + QString::number(target); }
};

// What the monitor reads from the settings store.
struct TMonitorOptions
{
    bool autorun = true;
    int advisorMinutes = 0; // 0 = off
};

TMonitorOptions ReadMonitorOptions(TFoundation& settings);
// SetupDone and MediaEnabled of media sets 1 ... 5.
std::array<bool, 5> ReadEnabledMediaSets(TFoundation& settings);
// Native path of the job folder.
QString NativeJobFolder(TFoundation& settings);

// Every target of every job file that could fire, in file and target order.
// Targets that are enabled but not automatic land in `idle` (their stored
// next moment is to be cleared).
QList<TWatchedTarget> ReadWatchedTargets(TFoundation& settings, QList<TWatchedTarget>* idle = nullptr);

} // namespace cv::tray
