#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QFileSystemWatcher;

namespace cv::tray {

// The monitor's view of time: the wall clock, a clock that counts since boot
// (suspend included), the boot's identity, and one alarm at a wall-clock
// moment. Tests replace it with a fake they move by hand.
class TMonitorClock : public QObject, public platform::Clock
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Milliseconds since boot, suspend included.
    virtual qint64 bootMs() const = 0;
    // Changes with every boot.
    virtual QString bootId() const = 0;
    // One alarm: a later call replaces the earlier one; an invalid moment
    // disarms it.
    virtual void arm(const QDateTime& moment) = 0;

Q_SIGNALS:
    void alarm();
    // The wall clock was set or the time zone changed.
    void wallClockChanged();
};

// CLOCK_REALTIME alarm through a timerfd that also wakes when the clock is
// set; the time zone is watched through /etc/localtime.
class TSystemMonitorClock final : public TMonitorClock
{
    Q_OBJECT
public:
    explicit TSystemMonitorClock(QObject* parent = nullptr);
    ~TSystemMonitorClock() override;

    QDateTime now() const override;
    qint64 bootMs() const override;
    QString bootId() const override;
    void arm(const QDateTime& moment) override;

private:
    void onTimerReadable();
    void onZoneFileChanged();
    void program();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QFileSystemWatcher* m_zoneWatcher = nullptr;
    QDateTime m_armed;
};

} // namespace cv::tray
