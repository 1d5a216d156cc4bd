#pragma once

#include <QDateTime>

namespace cv::platform {

// Everything that reads the time asks the current clock, so tests can fake it
// (schedules, heartbeat, stale flags, names with dates).
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // local time

    // The process-wide clock; the system clock unless a test installed another.
    static const Clock& current();
    // Installs a clock (not owned; nullptr restores the system clock).
    static void setCurrent(const Clock* clock);
};

// With TZ unset, the C library re-reads the zone file on every local-time
// conversion (a stat per file time). Programs that convert many times call
// this first: it names the system's zone file in TZ so the zone loads once.
// A TZ the user set stays; a change of the system's zone is seen by the next
// program start.
void PinLocalTimeZone();

// A clock that stands still until a test moves it.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& t) { m_now = t; }
    void advanceSecs(qint64 s) { m_now = m_now.addSecs(s); }

private:
    QDateTime m_now;
};

} // namespace cv::platform
