#pragma once

#include <QLatin1StringView>

namespace cv {

// The programs' notification: a D-Bus session-bus signal that stands for the
// registered window message "KAVRENTCVV5BM", arguments (int32 code, int32
// value). `dbus-monitor --session "interface='de.kavrent.CorvaneBackup5'"`
// shows them.
inline constexpr QLatin1StringView NotifyObjectPath{"/de/kavrent/CorvaneBackup5"};
inline constexpr QLatin1StringView NotifyInterface{"de.kavrent.CorvaneBackup5"};
inline constexpr QLatin1StringView NotifyMember{"KAVRENTCVV5BM"};

// Codes the executor sends.
enum TNotifyCode : int {
    ncRunStarts = 21,        // mode 1 or 2 starts
    ncEntryDone = 22,        // a queue entry finished, more follow
    ncProgress = 23,         // overall percent crossed a multiple of 10
    ncTargetFailed = 24,     // a target run failed, or the spooler refused to run
    ncRunEnded = 25,         // mode 1/2 ended without a spooler, stale flags cleared, abnormal end
    ncAdvisorAnswer = 26,    // the advisor query wrote its answer
    ncCatchUpCancelled = 27, // a missed execution was cancelled
};

class TNotifier
{
public:
    virtual ~TNotifier() = default;
    // Best effort; never fails the caller.
    virtual void Notify(int code, int value) = 0;
};

// Emits the signal on the session bus and waits (at most 5 s) until the bus
// has it, so that a notification sent just before the process ends is not
// lost. Without a session bus it does nothing.
class TDBusNotifier final : public TNotifier
{
public:
    void Notify(int code, int value) override;
};

} // namespace cv
