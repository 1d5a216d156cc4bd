/*
 * Keeps LastActivity fresh from a worker thread with its own settings connection. Start launches
 * run and blocks on the condition variable until m_beats grows, so the first stamp is stored
 * before Start returns. The loop then sleeps one interval or until Stop sets m_stop, wakes it and
 * joins the thread.
 */
#include "executor/run/heartbeat.h"

#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "support/foundation.h"
#include "support/installation.h"

#include <chrono>

namespace cv {

THeartbeat::THeartbeat(QString storePath, int intervalMs)
    : m_storePath(std::move(storePath)), m_intervalMs(intervalMs)
{
}

THeartbeat::~THeartbeat()
{
    Stop();
}

void THeartbeat::Start()
{
    // A second Start while running returns at once without waiting for a beat.
    if (m_thread.joinable())
        return;
    std::unique_lock lock(m_mutex);
    m_stop = false;
    // Snapshot so the wait below recognises a new beat rather than an earlier one.
    const int before = m_beats;
    m_thread = std::thread([this] { run(); });
    // The first stamp must be in the store before the caller sets a
    // presence flag, or another executor could take the flag for stale.
    m_wake.wait(lock, [&] { return m_beats != before || m_stop; });
}

void THeartbeat::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int THeartbeat::Beats() const
{
    std::lock_guard lock(m_mutex);
    return m_beats;
}

void THeartbeat::run()
{
    TFoundation settings(m_storePath);
    ConfigureFoundation(settings);
    settings.Open();
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // The store write runs unlocked, so Stop and Beats never wait on it.
        lock.unlock();
        WriteLastActivity(settings, platform::Clock::current().now());
        lock.lock();
        ++m_beats;
        m_wake.notify_all();
        m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_stop; });
    }
}

} // namespace cv
