/*
 * Builds the fake world the job monitor tests run in. FakeMonitorClock moves wall and boot time
 * only on request, firing alarms for armed moments it passes, while FakeLoginManager and
 * RecordingStarter record the shutdown delay and executor starts. World owns the sandbox, an
 * opened foundation with five set-up media sets, the fakes and a monitor built by startMonitor. It
 * also installs its clock as the current platform clock for its lifetime. Tests write targets with
 * writeJob, then read the queue, catch-up records and NextExecDate back through its helpers.
 */
#pragma once

#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/sandbox.h"
#include "tray/executorstarter.h"
#include "tray/jobmonitor.h"
#include "tray/loginmanager.h"
#include "tray/monitorclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <ctime>
#include <memory>

namespace traytest {

// Wall clock, boot clock and alarm that move only when the test says so.
class FakeMonitorClock final : public cv::tray::TMonitorClock
{
public:
    explicit FakeMonitorClock(QDateTime start) : m_now(std::move(start)) {}

    QDateTime now() const override { return m_now; }
    qint64 bootMs() const override { return m_bootMs; }
    QString bootId() const override { return m_bootId; }
    void arm(const QDateTime& moment) override { m_armed = moment; }

    QDateTime armed() const { return m_armed; }
    void setBootId(const QString& id) { m_bootId = id; }

    // Time passes while the machine runs: the alarm fires when its moment
    // is reached (as often as the monitor re-arms it in the past).
    void runTo(const QDateTime& t)
    {
        // Loops because the monitor may re-arm a moment still at or before t, which fires again
        // before time reaches t.
        while (m_armed.isValid() && m_armed <= t) {
            move(m_armed);
            Q_EMIT alarm();
        }
        move(t);
    }
    // The machine sleeps: both clocks move, no alarm comes.
    void sleepTo(const QDateTime& t) { move(t); }
    // Someone sets the wall clock; the boot clock keeps going.
    void setWall(const QDateTime& t)
    {
        m_now = t;
        Q_EMIT wallClockChanged();
    }
    // After a wake-up the real alarm fires at once for a passed moment.
    void fireIfDue()
    {
        if (m_armed.isValid() && m_armed <= m_now)
            Q_EMIT alarm();
    }

private:
    void move(const QDateTime& t)
    {
        // Only forward moves add to the boot clock; a move backwards leaves it as it was.
        m_bootMs += std::max<qint64>(0, m_now.msecsTo(t));
        m_now = t;
    }
    QDateTime m_now;
    QDateTime m_armed;
    // Starts one minute after boot.
    qint64 m_bootMs = 60000;
    QString m_bootId = QStringLiteral("boot-1");
};

class FakeLoginManager final : public cv::tray::TLoginManager
{
public:
    bool takeShutdownDelay(const QString&) override
    {
        // Counts takes only when the delay was not already held, so a repeated take is one.
        if (!held)
            ++taken;
        held = true;
        return true;
    }
    void releaseShutdownDelay() override { held = false; }
    bool holdsShutdownDelay() const override { return held; }
    int shutdownDelayLimitMs() const override { return delayLimitMs; }

    void sleep() { Q_EMIT prepareForSleep(true); }
    void resume() { Q_EMIT prepareForSleep(false); }
    void shutdown(bool start) { Q_EMIT prepareForShutdown(start); }

    bool held = false;
    int taken = 0;
    int delayLimitMs = 5000;
};

// Every executor start, as "/11 <exit action>", "/12" or "/16".
class RecordingStarter final : public cv::tray::TExecutorStarter
{
public:
    void startSpooler(int exitAction) override { starts << QStringLiteral("/11 %1").arg(exitAction); }
    void startExecutor(const QString& runSwitch) override { starts << runSwitch; }
    // Returns the starts so far and clears them, so each check sees only new ones.
    QStringList take() { return std::exchange(starts, {}); }
    QStringList starts;
};

// Schedule keys of one target.
struct Schedule
{
    int preset = 1;
    // Empty writes ScheduleOnTime false and no time value.
    const char* time = ""; // "HH:MM", empty = no on-time run
    bool repeat = false;
    bool startup = false;
    bool shutdown = false;
    bool enabled = true;
};

inline void waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    // Ends silently on timeout; callers check the condition again afterwards.
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A sandbox with five enabled media sets, job files, the
// fakes and a monitor built on demand.
class World
{
public:
    explicit World(const QDateTime& start) : clock(start)
    {
        cv::ConfigureFoundation(core);
        core.Open();
        // Every media set starts enabled and set up, so targets 1 to 5 are live unless a test
        // turns one off.
        for (int n = 1; n <= 5; ++n) {
            core.WriteBool(cv::MediaSetSection(n), QStringLiteral("SetupDone"), true);
            core.WriteBool(cv::MediaSetSection(n), QStringLiteral("MediaEnabled"), true);
        }
        // Installs the fake globally so code reading the platform clock sees test time.
        cv::platform::Clock::setCurrent(&clock);
    }
    ~World()
    {
        // The monitor goes first, before the global clock it may read is cleared.
        monitor.reset();
        cv::platform::Clock::setCurrent(nullptr);
    }

    QString writeJob(const QString& name, const QList<std::pair<int, Schedule>>& targets) const
    {
        const QString path = sandbox.jobFile(name);
        cv::CreateJobFile(path);
        cv::TIniFile job(path);
        for (const auto& [n, s] : targets) {
            const QString section = cv::TargetSection(n);
            job.WriteBool(section, cv::jobkey::Enabled, s.enabled);
            job.WriteInteger(section, cv::jobkey::SchedulePreset, s.preset);
            const QString time = QString::fromLatin1(s.time);
            // ScheduleTimeValue is written only with a time, in hex time-of-day form parsed from
            // "HH:MM".
            job.WriteBool(section, cv::jobkey::ScheduleOnTime, !time.isEmpty());
            if (!time.isEmpty())
                job.WriteString(section, cv::jobkey::ScheduleTimeValue,
                                cv::EncodeHexTimeOfDay(QTime::fromString(time, QStringLiteral("HH:mm"))));
            job.WriteBool(section, cv::jobkey::ScheduleTimeRepeat, s.repeat);
            job.WriteBool(section, cv::jobkey::ScheduleStartup, s.startup);
            job.WriteBool(section, cv::jobkey::ScheduleShutdown, s.shutdown);
        }
        job.UpdateFile();
        return path;
    }

    cv::tray::TJobMonitor& startMonitor()
    {
        // Replaces any previous monitor, which plays a new session.
        monitor = std::make_unique<cv::tray::TJobMonitor>(core, clock, login, starter);
        monitor->start();
        return *monitor;
    }

    // The queued entries, removed as the executor would; "job mask trigger".
    QStringList takeQueue()
    {
        QStringList out;
        for (const cv::TSpoolerEntry& e : cv::ReadSpoolerEntries(core)) {
            out << QStringLiteral("%1 %2 %3").arg(e.jobName, e.targetMask).arg(e.trigger);
            // Deletes each entry after reading, so a second call returns only entries queued
            // since.
            cv::DeleteSpoolerEntry(core, e.valueName);
        }
        return out;
    }

    QStringList catchUpRecords()
    {
        QStringList names;
        core.ReadSection(QStringLiteral("CatchUp"), names);
        QStringList out;
        for (const QString& n : std::as_const(names))
            out << n + u'=' + core.ReadString(QStringLiteral("CatchUp"), n, QString());
        return out;
    }

    QString nextExecDate(const QString& path, int target) const
    {
        return cv::TIniFile(path).ReadString(cv::TargetSection(target), cv::jobkey::NextExecDate);
    }

    cvtest::Sandbox sandbox;
    cv::TFoundation core;
    FakeMonitorClock clock;
    FakeLoginManager login;
    RecordingStarter starter;
    std::unique_ptr<cv::tray::TJobMonitor> monitor;
};

inline QDateTime at(const QString& text)
{
    // Parsed as local time; text not in "yyyy-MM-dd HH:mm" form gives an invalid QDateTime.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace traytest
