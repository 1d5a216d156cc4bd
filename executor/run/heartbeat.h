#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace cv {

// Writes the heartbeat LastActivity (section Info) from a thread of its own,
// so it stays on time while the main thread is inside a blocking library
// call (ZIP writing, transfers, burning). The thread uses its own connection
// to the settings store.
class THeartbeat
{
public:
    // storePath: the settings store file (TFoundation::StorePath()).
    explicit THeartbeat(QString storePath, int intervalMs);
    ~THeartbeat();
    THeartbeat(const THeartbeat&) = delete;
    THeartbeat& operator=(const THeartbeat&) = delete;

    // Writes LastActivity once before it returns, then every interval until
    // Stop. Does nothing when already running.
    void Start();
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    // Writes done since construction (tests).
    int Beats() const;

private:
    void run();

    const QString m_storePath;
    const int m_intervalMs;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    int m_beats = 0;
};

} // namespace cv
