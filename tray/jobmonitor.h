#pragma once

#include "tray/monitorstate.h"
#include "tray/watchedtarget.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

namespace cv {
class TFoundation;
class TNoticeListener;
} // namespace cv

namespace cv::tray {

class TExecutorStarter;
class TLoginManager;
class TMonitorClock;

// The trigger number of the monitor's spooler entries (run like a user's).
inline constexpr int ScheduleTrigger = 6;
// A moment whose alarm comes later than this counts as missed: the machine
// slept or the clock jumped over it.
inline constexpr int OnTimeToleranceSecs = 120;

// Why the monitor woke up; the benchmark counts them.
enum class TWakeReason { Alarm, ClockChanged, Resumed, Notice, JobFolder, Shutdown };

// Fires the schedules of all job targets: on-time moments, start-up runs,
// shutdown runs, missed moments as catch-up records, the advisor interval.
// Between events it sleeps on one alarm at the next moment.
class TJobMonitor final : public QObject
{
    Q_OBJECT
public:
    TJobMonitor(TFoundation& settings, TMonitorClock& clock, TLoginManager& login, TExecutorStarter& starter,
                QObject* parent = nullptr);
    ~TJobMonitor() override;

    // Reads everything, records the moments missed while the monitor was
    // not running, queues the start-up targets on the first start of a boot
    // and day, and arms the alarm.
    void start();
    // Re-reads the options and the job files (broadcast codes, file changes).
    void reload();
    // Queues every job with an enabled target, as the management program's
    // run command does, and starts the spooler. The number of jobs queued.
    int runAllNow();

    // The earliest on-time moment waited for and its job; invalid when none.
    QDateTime nextPlannedRun() const;
    QString nextPlannedJob() const;
    // The moment the alarm is armed for (invalid: none).
    QDateTime armedMoment() const { return m_armed; }
    int wakeUps() const { return m_wakeUps; }
    int wakeUps(TWakeReason reason) const { return m_wakeByReason[int(reason)]; }
    int watchedTargets() const { return int(m_entries.size()); }

Q_SIGNALS:
    // The plan changed (for the tray's texts).
    void changed();

private:
    // A job file as last read or written by us.
    struct FileStamp
    {
        qint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct Entry
    {
        TWatchedTarget target;
        QDateTime due; // next on-time moment
    };

    void wake(TWakeReason reason);
    void onAlarm();
    void onWallClockChanged();
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);
    void onNotice(int code, int value);
    void onJobFolderChanged();

    void catchUpStoredMoments();
    void runStartupTargets();
    void handleDueMoments(bool resumed);
    void queueShutdownTargets(int exitAction);
    void refreshShutdownDelay();
    void releaseAfterShutdownRun();
    bool queueTarget(const TWatchedTarget& target);
    // Writes NextExecDate when it differs from what the target last held.
    void writeNextExecDate(TWatchedTarget& target, const QDateTime& due);
    QDateTime nextMomentFor(const TWatchedTarget& target, const QDateTime& after) const;
    void watchJobFolder();
    QHash<QString, FileStamp> stampJobFiles() const;
    static FileStamp stampOf(const QString& path);
    void arm();
    void saveState();

    TFoundation& m_settings;
    TMonitorClock& m_clock;
    TLoginManager& m_login;
    TExecutorStarter& m_starter;
    TNoticeListener* m_notices = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_shutdownLimit = nullptr;

    TMonitorOptions m_options;
    QList<Entry> m_entries;
    QHash<QString, FileStamp> m_jobStamps;
    TMonitorState m_state;
    QString m_statePath;
    QDateTime m_armed;
    QDateTime m_nextAdvisor;
    QDate m_planDay;
    QDateTime m_lastWall;
    qint64 m_lastBoot = 0;
    bool m_reloadQueued = false;
    bool m_shutdownRunning = false;
    bool m_manualShutdownAnnounced = false;
    int m_wakeUps = 0;
    int m_wakeByReason[6] = {};
};

} // namespace cv::tray
