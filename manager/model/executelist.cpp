/*
 * Runs the jobs checked in the job list through the spooler, and asks the executor which jobs it
 * recommends. RunCheckedJobs queues every job and then starts the spooler. TAdvisorCheck starts
 * the executor as a separate process, waits for its answer or its end, and then reads the
 * recommended jobs from the stored settings.
 */
#include "manager/model/executelist.h"

#include "jobmodel/launch.h"
#include "jobmodel/spooler.h"
#include "platform/notifier.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

QString SelectionCountText(int count)
{
    if (count <= 0)
        return u"Kein Auftrag ausgewählt"_s;
    return QString::number(count) + (count == 1 ? u" Auftrag"_s : u" Aufträge"_s) + u" ausgewählt"_s;
}

QString CheckRunningText()
{
    return u"Aufträge werden geprüft..."_s;
}

bool RunCheckedJobs(TFoundation& core, const QStringList& jobs, bool shutdownAfter,
                    const TRunJobServices& services, const std::function<void()>& beforeStart)
{
    if (jobs.isEmpty())
        return false;
    if (shutdownAfter) {
        // With shutdown after, the notice is sent and the wait completes before anything is
        // queued.
        services.notifier.Notify(ShutdownNoticeCode, 0);
        services.wait(ShutdownNoticeWaitMs);
    }
    for (const QString& job : jobs)
        AddSpoolerEntry(core, job, stUser, AllTargetsMask, services.now());
    if (beforeStart)
        beforeStart();
    return StartSpooler(core, shutdownAfter ? eaShutdown : 4);
}

TAdvisorCheck::TAdvisorCheck(TFoundation& core, QObject* parent) : QObject(parent), m_core(core)
{
    connect(&m_process, &QProcess::finished, this, [this] { finish(); });
    // Only FailedToStart is handled here, because no finished signal follows a failed start.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
}

bool TAdvisorCheck::Start(int category)
{
    // The old answer is erased before a new token is made, so a left-over answer cannot count for
    // this check.
    ClearAdvisorAnswer(m_core);
    m_token = MakeUniqueId();
    m_running = true;
    const QString parameters = AdvisorQueryParameters(m_token, category);
    m_process.setProgram(ExecutorPath());
    m_process.setArguments(parameters.split(u' ', Qt::SkipEmptyParts));
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start();
    // The result is false only when the process is not running and its error is FailedToStart; a
    // process that has already ended still counts as started.
    return m_process.state() != QProcess::NotRunning || m_process.error() != QProcess::FailedToStart;
}

void TAdvisorCheck::Answered()
{
    finish();
}

void TAdvisorCheck::finish()
{
    // The m_running guard makes Finished fire once per Start, whichever comes first: the answer,
    // the end of the process or a failed start.
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT Finished();
}

QStringList TAdvisorCheck::TakeRecommendedJobs()
{
    const QStringList jobs = RecommendedJobs(m_core, m_token);
    // The section is erased after reading, so each answer is taken only once.
    ClearAdvisorAnswer(m_core);
    return jobs;
}

} // namespace cv::manager
