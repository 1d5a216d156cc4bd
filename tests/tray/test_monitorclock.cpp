/*
 * Checks the real system monitor clock against wall time: an armed moment raises one alarm no
 * earlier than itself, re-arming replaces the moment, an invalid moment disarms, and a passed
 * moment fires at once. It also shows the boot clock advancing with elapsed time under a non-empty
 * boot id.
 */
#include "tray/monitorclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using cv::tray::TSystemMonitorClock;

namespace {

// Counts the alarms; wait() runs events until one more came or time ran out.
class AlarmCount
{
public:
    explicit AlarmCount(TSystemMonitorClock& clock)
    {
        QObject::connect(&clock, &TSystemMonitorClock::alarm, [this] { ++m_count; });
    }
    int count() const { return m_count; }
    // True when at least one alarm arrived within ms; events are processed in slices of up to 20
    // ms.
    bool wait(int ms)
    {
        const int before = m_count;
        QElapsedTimer t;
        t.start();
        while (m_count == before && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return m_count > before;
    }

private:
    int m_count = 0;
};

TEST(SystemMonitorClock, AlarmComesAtTheArmedWallClockMoment)
{
    TSystemMonitorClock clock;
    AlarmCount alarms(clock);
    const QDateTime moment = QDateTime::currentDateTime().addMSecs(300);
    clock.arm(moment);
    EXPECT_TRUE(alarms.wait(5000));
    EXPECT_EQ(alarms.count(), 1);
    // The alarm may be late but never early.
    EXPECT_GE(QDateTime::currentDateTime(), moment);
}

TEST(SystemMonitorClock, ARearmedOrDisarmedAlarmDoesNotComeEarly)
{
    TSystemMonitorClock clock;
    AlarmCount alarms(clock);
    clock.arm(QDateTime::currentDateTime().addMSecs(200));
    clock.arm(QDateTime::currentDateTime().addSecs(3600)); // replaces the first
    EXPECT_FALSE(alarms.wait(600));
    clock.arm(QDateTime());
    EXPECT_FALSE(alarms.wait(300));
    // A moment already passed fires at once.
    clock.arm(QDateTime::currentDateTime().addSecs(-10));
    EXPECT_TRUE(alarms.wait(2000));
}

TEST(SystemMonitorClock, BootClockAndBootIdAreReadable)
{
    TSystemMonitorClock clock;
    EXPECT_FALSE(clock.bootId().isEmpty());
    const qint64 a = clock.bootMs();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 50)
        QCoreApplication::processEvents();
    // 50 ms of wall time must show as at least 40 ms on the boot clock.
    EXPECT_GE(clock.bootMs() - a, 40);
}

} // namespace
