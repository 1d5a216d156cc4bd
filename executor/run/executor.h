#pragma once

#include "executor/run/heartbeat.h"
#include "executor/run/modes.h"
#include "executor/run/protocol.h"
#include "executor/run/runstate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace cv {

class TFoundation;
class TMessageDisplay;
class TNotifier;
class TProgressDisplay;
class TSignalWatcher;
namespace platform {
class PowerControl;
}

// What the executor talks to; none owned. Windows, the bus and logind in the
// program, fakes in tests.
struct TExecutorServices
{
    TNotifier* notifier = nullptr;
    platform::PowerControl* power = nullptr;
    TProgressDisplay* progress = nullptr;
    TMessageDisplay* messages = nullptr;
    // Settings store file; empty: CORVANE_HKCU or the default.
    QString settingsStore;
    int heartbeatIntervalMs = 45000;
};

enum class TPresence { Spooler, Advisor };

// Stale presence flags: the heartbeat LastActivity is at least two whole
// minutes old, or a flag is set while the heartbeat is empty (a pass that
// died before it wrote one, or whose heartbeat another executor's exit
// emptied). Clears SpoolerPresent and AdvisorPresent; true when it did.
bool ClearStalePresence(TFoundation& settings, const QDateTime& now);

// The executor `cvexec`: the start-up, the dispatch to the run mode's
// routine and the orderly or abnormal end, plus the operations every mode
// shares (protocol, notification, presence flags, archive records).
class TExecutor
{
public:
    TExecutor(TExecutorServices services, TModeRoutines routines);
    ~TExecutor();
    TExecutor(const TExecutor&) = delete;
    TExecutor& operator=(const TExecutor&) = delete;

    // Exit codes of Run besides 0 (orderly end) and 1 (abnormal end).
    static constexpr int ExitStoreFailed = 3; // settings store damaged or not readable
    static constexpr int ExitJobNotFound = 4; // "/EXECJOB" names no usable job file

    // Runs the whole process's work for the arguments (without the program
    // name). 0 after an orderly end, 1 after an abnormal one, or one of the
    // exit codes above; their German reason goes to standard error.
    int Run(const QStringList& arguments);

    TRunState& State() { return m_state; }
    TFoundation& Settings() { return *m_settings; }
    TProtocol& Protocol() { return m_protocol; }
    TProgressDisplay& Progress() { return *m_services.progress; }
    TMessageDisplay& Messages();
    platform::PowerControl& Power() { return *m_services.power; }

    void Notify(int code, int value = 0);
    void AddProtocolLine(TProtocolLevel level, const QString& text) { m_protocol.AddProtocolLine(level, text); }
    void AddLastSystemError() { m_protocol.AddLastSystemError(); }
    bool FlushProtocol() { return m_protocol.FlushProtocol(); }
    // Lets pending events run (signals, D-Bus replies, windows).
    void ProcessEvents();

    // Presence flags go together with the heartbeat: setting one writes
    // LastActivity first and keeps it fresh from a thread of its own;
    // clearing the last one this process holds stops the heartbeat.
    void SetPresence(TPresence presence, bool present);
    bool HoldsPresence(TPresence presence) const;
    bool HeartbeatRunning() const { return m_heartbeat && m_heartbeat->IsRunning(); }

    // Busy := false: the keep-awake and the session-end refusal end. The
    // spooler calls it before its exit action.
    void EndBusy();
    // The system asks whether the session may end: refused while busy,
    // with the protocol line.
    bool QueryEndSession();

    // Paths of the records (Windows form / native).
    QString DataPath() const { return m_state.options.dataPath; }
    QString ArchiveIndexPath() const;
    QString ArchivesFolderNative() const;

    // Archive index and version store (the end of a target run).
    // Empty when the index cannot be read or written.
    QString GetArchiveId(const QString& archiveFolder);
    // ProcessedCount and ProcessedSize come from SavedFiles and SavedBytes.
    bool WriteArchiveIndexEntry(const QString& archiveId, const QString& jobName, qint64 durationMs,
                                int backupMode, int errorCount, int fileCount, int category, int format,
                                int mediaSetNumber, const QDateTime& jobStart);
    // For each saved file: its version entry (when keepVersions and the
    // store is open) and its Duplication line.
    void RecordFileVersions(const QString& archiveId, bool keepVersions);
    // The History lines that close a target run.
    void WriteSummaryLines(int selectedCount, qint64 durationMs, const QString& archiveFolder);

    // "2 Minute(n), 5 Sekunde(n)", "350 Millisekunden".
    static QString FormatDuration(qint64 milliseconds);

private:
    void startUp();
    void dispatch();
    void queueJob();
    void orderlyEnd();
    void abnormalEnd();
    void dumpSettings() const;
    void releaseAll();
    // The process ends with `exitCode` and says why on standard error.
    void refuse(int exitCode, const QString& reason);

    TExecutorServices m_services;
    TModeRoutines m_routines;
    TRunState m_state;
    TProtocol m_protocol;
    std::unique_ptr<TFoundation> m_settings;
    std::unique_ptr<THeartbeat> m_heartbeat;
    std::unique_ptr<TSignalWatcher> m_signals;
    bool m_holdsSpooler = false;
    bool m_holdsAdvisor = false;
    bool m_ranSpooler = false;
    int m_refusalExit = 0;
    QString m_refusal;
};

} // namespace cv
