#pragma once

#include "jobmodel/filecollection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace cv {

// A collection (mode 4) made ahead on a second thread: the spooler starts
// one for the first queued job while it reads the version store, which
// for a run of many unchanged files takes about as long as the walk.
struct TPrefetchedCollection
{
    QDateTime started;         // taken before the walk began: the job's start
    TCollectResult result;
    QStringList unexpressible; // native paths of names the walk skipped, in order
};

class TCollectionPrefetch
{
public:
    TCollectionPrefetch() = default;
    TCollectionPrefetch(const TCollectionPrefetch&) = delete;
    TCollectionPrefetch& operator=(const TCollectionPrefetch&) = delete;
    ~TCollectionPrefetch(); // cancels and waits

    // `started` is the moment the collection is taken to be of.
    void Start(const QString& jobFile, const QDateTime& started);

    // The collection of `jobFile` when it was started for that file and is
    // still fresh (running, or done within `maxAgeMs`); `whileWaiting` runs
    // every few milliseconds until it is done. Any other answer drops it.
    std::optional<TPrefetchedCollection> Take(const QString& jobFile, const std::function<void()>& whileWaiting,
                                              qint64 maxAgeMs = 2000);

    void Cancel();

private:
    QString m_jobFile;
    std::thread m_thread;
    std::atomic_bool m_cancel{false};
    std::atomic_bool m_done{false};
    std::atomic<qint64> m_doneAtMs{0}; // steady clock
    TPrefetchedCollection m_collection; // the thread's until m_done
};

} // namespace cv
