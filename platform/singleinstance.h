#pragma once

#include <QLatin1StringView>
#include <QObject>
#include <functional>

namespace cv {

// The management program runs once per user. It owns this bus name and
// offers the method Activate on the object path below; a second start calls
// it and ends.
inline constexpr QLatin1StringView ManagerBusName{"de.kavrent.CorvaneBackup5.Manager"};
inline constexpr QLatin1StringView ManagerObjectPath{"/de/kavrent/CorvaneBackup5/Manager"};
inline constexpr QLatin1StringView ManagerInterface{"de.kavrent.CorvaneBackup5.Manager"};

// The job monitor runs once per user as well, under a bus name of its own.
inline constexpr QLatin1StringView JobMonitorBusName{"de.kavrent.CorvaneBackup5.JobMonitor"};

enum class TInstanceClaim {
    First,          // this process is the one instance
    OtherActivated, // another instance runs and was asked to show itself
    OtherRunning,   // another instance runs (lock file, no bus to reach it)
};

class TSingleInstance final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.kavrent.CorvaneBackup5.Manager")
public:
    explicit TSingleInstance(QObject* parent = nullptr);
    // Another program's instance: its bus name and the name of its lock
    // file in the runtime folder ("corvane-manager" for the manager).
    TSingleInstance(const QString& busName, const QString& lockName, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // With a session bus: the bus name, else an exclusive flock on
    // LockFilePath() held for the life of this object.
    TInstanceClaim Claim();
    // Runs when a later start calls Activate.
    void SetActivateHandler(std::function<void()> handler) { m_activate = std::move(handler); }

    // $XDG_RUNTIME_DIR/corvane-manager.lock (the temporary folder with the
    // user id in the name when the variable is missing).
    static QString LockFilePath();
    static QString LockFilePath(const QString& lockName);

public Q_SLOTS:
    Q_SCRIPTABLE void Activate();

private:
    TInstanceClaim claimOnBus();
    TInstanceClaim claimLockFile();

    QString m_busName;
    QString m_lockName;
    std::function<void()> m_activate;
    int m_lockFd = -1;
    bool m_ownsName = false;
};

} // namespace cv
