#include "executor/spooler/collectionprefetch.h"

#include <QDeadlineTimer>
#include <QThread>

#include <malloc.h>

namespace cv {
namespace {

qint64 steadyMs()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

TCollectionPrefetch::~TCollectionPrefetch()
{
    Cancel();
}

void TCollectionPrefetch::Start(const QString& jobFile, const QDateTime& started)
{
    Cancel();
    m_jobFile = jobFile;
    m_cancel = false;
    m_done = false;
    m_collection = TPrefetchedCollection{started, {}, {}};
    m_thread = std::thread([this] {
        TCollectHooks hooks;
        hooks.cancel = &m_cancel;
        hooks.unexpressibleName = [this](const QString& nativePath) { m_collection.unexpressible.append(nativePath); };
        CollectFiles(m_jobFile, cmTargetRun, m_collection.result, QDateTime(), hooks);
        m_doneAtMs = steadyMs();
        m_done = true;
    });
}

std::optional<TPrefetchedCollection> TCollectionPrefetch::Take(const QString& jobFile,
                                                               const std::function<void()>& whileWaiting,
                                                               qint64 maxAgeMs)
{
    if (!m_thread.joinable() || jobFile != m_jobFile) {
        Cancel();
        return std::nullopt;
    }
    // Done long ago, the list would be older than the job's start: a
    // question to the user may have kept the job waiting.
    if (m_done && steadyMs() - m_doneAtMs > maxAgeMs) {
        Cancel();
        return std::nullopt;
    }
    while (!m_done) {
        if (whileWaiting)
            whileWaiting();
        QThread::msleep(2);
    }
    m_thread.join();
    m_jobFile.clear();
    // What the walk freed lies in the thread's own heap, where the rest of
    // the run would not reuse it: given back, so that it adds nothing to
    // the run's peak memory.
    ::malloc_trim(0);
    return std::move(m_collection);
}

void TCollectionPrefetch::Cancel()
{
    if (!m_thread.joinable())
        return;
    m_cancel = true;
    m_thread.join();
    m_jobFile.clear();
    m_collection = TPrefetchedCollection();
}

} // namespace cv
