/*
 * Runs a job's shell command for one [Batch] key after writing it to the protocol history, then
 * optionally pauses.
 */
#include "executor/target/batchcommands.h"

#include "executor/run/executor.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "platform/wait.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace cv {

void RunBatchCommand(TExecutor& executor, const TIniFile& job, const QString& key, bool pauseAfter)
{
    const QString command = job.ReadString(jobsec::Batch, key).trimmed();
    if (command.isEmpty())
        return;
    executor.AddProtocolLine(TProtocolLevel::History, u"Batch: "_s + command);
    QProcess process;
    process.setProgram(u"/bin/sh"_s);
    process.setArguments({u"-c"_s, command});
    // A command that reads input gets end of file instead of the executor's own input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.startDetached();
    if (pauseAfter) {
        // A Wait of zero or less skips the pause; the wait is handed the abort flag.
        const int seconds = job.ReadInteger(jobsec::Batch, jobkey::Wait, 1);
        if (seconds > 0)
            platform::pumpWait(seconds * 1000, &executor.State().abortRequested);
    }
}

} // namespace cv
