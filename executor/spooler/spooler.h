#pragma once

#include "executor/reports/runreport.h"
#include "executor/run/modes.h"
#include "executor/run/priority.h"
#include "executor/spooler/collectionprefetch.h"
#include "jobmodel/spooler.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace cv {

class TExecutor;
struct TFileEntry;
struct TListedFile;

// A job's collected files as the selection of its target runs, with the
// source facts the walk found (so copy decisions need not stat again).
QList<TListedFile> SelectionOf(const QList<TFileEntry>& collected);

// One target of a job; true when the target's backup was written. The
// default is RunTarget of executor/targetrun.h.
using TTargetRunner =
    std::function<bool(TExecutor& executor, const QString& jobFile, int target, const QDateTime& jobStart)>;

// What the spooler run uses besides the executor; every empty member gets
// the program's own.
struct TSpoolerServices
{
    TTargetRunner runTarget;
    std::unique_ptr<TRunReportSender> runReport;
    std::unique_ptr<TPriorityControl> priority;
    // Starts the job monitor again after a cancelled shutdown run; true when
    // it was started. Default: "cvtray" of the program folder, when it exists.
    std::function<bool()> startJobMonitor;
    // The pause after the finish sound, in which events keep running.
    int finishSoundPauseMs = 3500;
};

// The spooler run of mode "/11": passes over the spooler list while entries
// keep arriving, each entry one job on its targets; then the version store's
// save, the run report, the finish sound and the exit action.
// docs/spooler-run.md describes the order of the steps.
class TSpooler final : public TSpoolerRoutine
{
public:
    explicit TSpooler(TSpoolerServices services = {});
    ~TSpooler() override;

    void SpoolerRun(TExecutor& executor) override;

    // One pass over `workingList` (a snapshot of the list, in store order):
    // runs every well-formed entry whose job file exists and deletes every
    // entry it took from the store; a second entry for the same job and mask
    // stays for the next pass.
    void ProcessQueuePass(TExecutor& executor, QList<TSpoolerEntry> workingList);
    // One job on the targets that take part (mask, media set, target
    // switched on, advisor rule, user prompt).
    void RunJob(TExecutor& executor, const QString& jobFile, const QString& targetMask, int trigger);

private:
    // Starts the collection of the first queued job that can run.
    void prefetchFirstJob(TExecutor& executor);

    TSpoolerServices m_services;
    TCollectionPrefetch m_prefetch;
};

// An entry the spooler runs: four fields, a mask of five characters and a
// decimal trigger.
bool IsWellFormedEntry(const TSpoolerEntry& entry);

// The overall percentage for `targetPercent` of the current target, from
// TargetsPlanned and TargetsDone (TargetsDone is first lowered to
// TargetsPlanned); -1 when nothing is shown (nothing planned, or the one
// target of a run at 100 %: the pass's end shows that).
int OverallPercent(int targetsPlanned, int& targetsDone, int targetPercent);

// What the target run calls with its own percentage: shows the overall
// value and, outside shutdown runs, sends code 23 for a new multiple of 10.
void SetTotalProgress(TExecutor& executor, int targetPercent);


} // namespace cv
