#pragma once

#include <QString>

namespace cv {

class TExecutor;
class TIniFile;

// Starts the command of [Batch] `key` of the job through "/bin/sh -c"
// without waiting for it; an empty command does nothing. With
// `pauseAfter` the run pauses [Batch] Wait seconds (default 1) while events
// keep running. A command that cannot be started is not reported.
void RunBatchCommand(TExecutor& executor, const TIniFile& job, const QString& key, bool pauseAfter);

} // namespace cv
