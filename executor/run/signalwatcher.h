#pragma once

#include <QObject>

#include <atomic>
#include <memory>

class QSocketNotifier;

namespace cv {

// SIGINT and SIGTERM stop a run like the cancel button, without its
// question. The handler only sets the abort flag (tested between steps, so
// it works even while the main thread blocks) and writes the signal number
// to a pipe; a socket notifier reports it on the main thread once events
// run. One watcher per process; the previous handlers come back on
// destruction.
class TSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TSignalWatcher(std::atomic_bool* abortFlag, QObject* parent = nullptr);
    ~TSignalWatcher() override;

    // The last signal that arrived (0 = none); valid at once, also before
    // events ran.
    static int LastSignal();

Q_SIGNALS:
    void signalled(int signalNumber);

private:
    void readPipe();
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace cv
