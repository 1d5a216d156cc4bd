#pragma once

#include <QDateTime>

namespace cv {

struct TTargetContext;

// What a finished target run records, in the order that keeps a crash
// harmless: the archive index entry and the file versions, the version
// store on disk, the summary lines, and only then the job file's run-state
// keys with the new scan time. False, with one more error counted (so the
// scan time stays), when the index or the version store could not be
// written.
bool RecordTargetRun(TTargetContext& context, const QDateTime& runStart);

// A copy tree on a hard disk, removable or network medium replaces copies
// in place. When its run stops early (cancel, error limit), the copies it
// replaced get their version records and the store goes to disk, or the
// store would describe the old copies and a restore refuse the new ones.
// Nothing else is recorded: the scan time stays, the next run does the rest.
void RecordStoppedCopies(TTargetContext& context);

} // namespace cv
