#pragma once

#include <QDateTime>
#include <QString>

namespace cv {

class TExecutor;

// How one target run ended; the spooler only needs the bool, the counts are
// for its report and for tests.
struct TTargetOutcome
{
    bool success = false;   // false: refused, failed, cancelled or error limit
    bool skipped = false;   // target disabled or nothing to do: not a failure
    int savedCount = 0;     // files written by this run
    int errorCount = 0;     // per-file errors of this run
    qint64 savedBytes = 0;
};

// Runs one target of a job: effective settings, refusals, naming, media
// readiness, copying, restore metadata, records and run-state keys.
// jobFile is in Windows form. Expects the job's selection in
// executor.State().selectedFiles (collected and sorted by folder).
// Never throws for run errors: they end up as protocol lines and counts.
bool RunTarget(TExecutor& executor, const QString& jobFile, int target, const QDateTime& jobStart);

// The same with the details; RunTarget returns outcome.success.
TTargetOutcome RunTargetEx(TExecutor& executor, const QString& jobFile, int target, const QDateTime& jobStart);

// The target run's own percentage goes through this function; the spooler
// installs its overall display (SetTotalProgress of executor/spooler.h).
// Default: straight to executor.Progress().SetTotalProgress.
using TTargetProgressFn = void (*)(TExecutor& executor, int targetPercent);
void SetTargetProgressFunction(TTargetProgressFn function);
void ReportTargetProgress(TExecutor& executor, int targetPercent);

} // namespace cv
