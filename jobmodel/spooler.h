#pragma once

#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

namespace cv {

class TFoundation;

// The spooler list and the run-state flags that several programs share
// through the settings store. docs/spooler.md describes the formats.

inline constexpr QLatin1StringView SpoolerSection{"Spooler"};
inline constexpr QLatin1StringView AdvisorSection{"Advisor"};
inline constexpr QLatin1StringView InfoSection{"Info"};

namespace info {
inline constexpr QLatin1StringView SpoolerPresent{"SpoolerPresent"};
inline constexpr QLatin1StringView AdvisorPresent{"AdvisorPresent"};
inline constexpr QLatin1StringView LastActivity{"LastActivity"};
inline constexpr QLatin1StringView SpoolerExitAction{"SpoolerExitAction"};
} // namespace info

// Why an entry was queued (last field of an entry name).
enum TSpoolerTrigger : int {
    stAdvisor = 3, // the advisor found changed files; targets that ignore the advisor are skipped
    stUser = 4,    // the management program's run commands, a desktop launcher
    stCatchUp = 5, // a missed execution; may queue the same job twice
};

inline constexpr QLatin1StringView AllTargetsMask{"11111"};
inline constexpr int TargetMaskLength = 5;

// What the computer does after the spooler has finished (SpoolerExitAction).
enum TSpoolerExitAction : int {
    eaNone = 0,
    eaShutdown = 6,
    eaRestart = 7,
    eaLogOff = 8,
    eaHibernate = 9,
    eaStandby = 10,
    // The run was started while the system was already shutting down.
    eaShutdownDuringShutdown = 11,
    eaRestartDuringShutdown = 12,
    eaLogOffDuringShutdown = 13,
};

// 28 upper-case hex digits: local date and time as six pairs (year - 2000,
// month, day, hour, minute, second), the process id (8 digits) and a
// per-process counter (8 digits, 1 for the first call). Ids of concurrent
// processes never collide, two calls of one process never do either.
QString MakeUniqueId();

// "/" becomes "\", the part after the last "\" is taken and everything from
// its last "." on is cut off: "C:/Jobs/My.Job.cvj" gives "My.Job".
QString JobNameFromPath(const QString& path);

// The queue time of an entry: hex time stamp, "00000000" when it would need
// more than 8 digits.
QString QueueTimeText(const QDateTime& time);

// Queues the job of `jobFile` (a path or a bare job name). False, with
// nothing written, when
// - trigger is 3 or 4 and the job is already queued;
// - the mask is not 5 characters of "0"/"1", the trigger is negative or the
//   job name is empty (the spooler would discard such an entry unseen);
// - the store could not be written.
bool AddSpoolerEntry(TFoundation& settings, const QString& jobFile, int trigger, const QString& targetMask,
                     const QDateTime& time);

// True when any entry's job name equals JobNameFromPath(jobFile) exactly
// (letter case included: Linux job files differing in case are two jobs).
bool IsJobQueued(TFoundation& settings, const QString& jobFile);

// Appends every queued job name not yet in `list`, in store order.
void ReadQueuedJobs(TFoundation& settings, QStringList& list);
int CountQueuedJobs(TFoundation& settings);

// One value of the section Spooler, split for the spooler run.
struct TSpoolerEntry
{
    QString valueName;
    QString jobName;
    QString uniqueId;
    QString queueTime;
    QString targetMask;
    int trigger = 0; // 0 when the field is no decimal number
    // False for a name that does not split into exactly four fields or whose
    // mask is not exactly five characters: such entries are deleted unrun.
    bool valid = false;

    // target 1 ... 5
    bool takesPart(int target) const;
};

TSpoolerEntry ParseSpoolerEntry(const QString& valueName, const QString& jobName = {});
// All entries in store order, malformed ones included (valid = false).
QList<TSpoolerEntry> ReadSpoolerEntries(TFoundation& settings);
void DeleteSpoolerEntry(TFoundation& settings, const QString& valueName);
// Cancels every pending run.
void ClearSpoolerList(TFoundation& settings);

// Run-state flags in the section Info.
bool SpoolerPresent(TFoundation& settings);
void SetSpoolerPresent(TFoundation& settings, bool present);
bool AdvisorPresent(TFoundation& settings);
void SetAdvisorPresent(TFoundation& settings, bool present);

// Heartbeat of a running spooler. Invalid QDateTime = never written.
QDateTime LastActivity(TFoundation& settings);
void WriteLastActivity(TFoundation& settings, const QDateTime& now);
// Empty text: written at the exit of an executor whose spooler is not running.
void ClearLastActivity(TFoundation& settings);
inline constexpr int HeartbeatIntervalMs = 45000;
inline constexpr int StaleAfterMinutes = 2;

// True when LastActivity holds a date and at least two whole minutes lie
// between it and `now` (either direction, so a clock set back does not keep
// dead flags alive for hours).
bool PresenceFlagsStale(TFoundation& settings, const QDateTime& now);
// Clears SpoolerPresent and AdvisorPresent when they are stale; true when it
// did (the caller then sends notification code 25).
bool ClearStalePresenceFlags(TFoundation& settings, const QDateTime& now);

int SpoolerExitAction(TFoundation& settings);
void ResetSpoolerExitAction(TFoundation& settings);

// Advisor answer: one value per recommended job, data = the asker's token.
void ClearAdvisorAnswer(TFoundation& settings);
void WriteAdvisorRecommendation(TFoundation& settings, const QString& jobName, const QString& token);
// Job names whose value equals `token`, in store order.
QStringList RecommendedJobs(TFoundation& settings, const QString& token);

} // namespace cv
