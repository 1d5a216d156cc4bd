#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

namespace cv::tray {

// What the monitor remembers between its runs, in a file of its own in the
// data folder (written completely or not at all).
struct TMonitorState
{
    // The boot whose first start already handled the start-up runs.
    QString startupBootId;
    // The last day on which start-up runs were queued.
    QDate startupDay;
    // The hot keys the protocol was last told about.
    QString hotKeysNoted;

    struct Target
    {
        // The schedule keys under which NextExecDate was written: a stored
        // moment counts as missed only while they are unchanged, so nothing
        // is caught up for a time before the target was set up or enabled.
        QString fingerprint;
        // The last moment fired or caught up: with the clock set back, no
        // moment up to it fires again.
        QDateTime lastFired;
    };
    QHash<QString, Target> targets; // key "job/target"

    bool operator==(const TMonitorState&) const = default;
};

// "<data folder>/cvtray-state.json"
QString MonitorStatePath(const QString& nativeDataFolder);
TMonitorState LoadMonitorState(const QString& path);
bool SaveMonitorState(const QString& path, const TMonitorState& state);

} // namespace cv::tray
