/*
 * Queues a manual run of one job and starts the spooler, optionally announcing a shutdown first.
 * The services struct supplies the clock, the message box, the notifier and a wait that keeps the
 * window alive.
 */
#include "manager/model/runjob.h"

#include "jobmodel/launch.h"
#include "jobmodel/spooler.h"
#include "platform/notifier.h"
#include "support/messagedisplay.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

QString AlreadyQueuedText()
{
    return u"Dieser Auftrag befindet sich bereits in der Warteschlange."_s;
}

QString QueueFailedText()
{
    return u"Der Auftrag konnte nicht in die Warteschlange gestellt werden. Bitte versuchen Sie es erneut."_s;
}

bool RunJobNow(TFoundation& core, const QString& job, bool shutdownAfter, const TRunJobServices& services)
{
    if (!AddSpoolerEntry(core, job, stUser, AllTargetsMask, services.now())) {
        // After a failed add, IsJobQueued picks the message: already queued, or a general failure.
        services.messages.ShowMessageBox(IsJobQueued(core, job) ? AlreadyQueuedText() : QueueFailedText());
        return false;
    }
    if (shutdownAfter) {
        // The notice goes out first, then the wait runs, and only then does the spooler start.
        services.notifier.Notify(ShutdownNoticeCode, 0);
        services.wait(ShutdownNoticeWaitMs);
        return StartSpooler(core, eaShutdown);
    }
    return StartSpooler(core, 4);
}

} // namespace cv::manager
