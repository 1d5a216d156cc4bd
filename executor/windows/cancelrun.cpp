/*
 * Asks the user to confirm, then sets the run's abort flag, hides the progress display, writes a
 * history line for the cancellation and one for each queued job, and empties the spooler list.
 * CancelRun returns true only when this call did the cancelling; an abort already requested, or a
 * "No", changes nothing.
 */
#include "executor/windows/cancelrun.h"

#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "jobmodel/spooler.h"
#include "support/messagedisplay.h"

namespace cv {

using namespace Qt::StringLiterals;

QString CancelRunQuestion()
{
    return u"Sind Sie sicher, dass alle jetzt anstehenden Datensicherungen abgebrochen werden sollen?"_s;
}

bool CancelRun(TExecutor& executor)
{
    TRunState& state = executor.State();
    // Already cancelled: the question is not shown at all.
    if (state.abortRequested)
        return false;
    if (!executor.Messages().AskYesNo(CancelRunQuestion()))
        return false;
    // A signal may have cancelled the run while the question was open.
    if (state.abortRequested.exchange(true))
        return false;
    executor.Progress().HideProgress();
    executor.AddProtocolLine(TProtocolLevel::History, u"Datensicherung manuell abgebrochen"_s);
    QStringList queued;
    ReadQueuedJobs(executor.Settings(), queued);
    for (const QString& job : queued)
        executor.AddProtocolLine(TProtocolLevel::History,
                                 u"Anstehende Ausführung des Auftrages \""_s + job + u"\" annuliert"_s);
    // Queued jobs are read before clearing, so each one is still named in the protocol.
    ClearSpoolerList(executor.Settings());
    return true;
}

} // namespace cv
