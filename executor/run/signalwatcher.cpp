/*
 * Turns SIGINT and SIGTERM into an abort flag that is set at once and a Qt signal that is emitted
 * later on the main thread. The handler touches only file-scope globals: it stores into the atomic
 * flag, records the signal number and writes one byte to a non-blocking pipe whose read end a
 * socket notifier watches. The constructor installs the handler and keeps the old actions, which
 * the destructor puts back before it closes the pipe.
 */
#include "executor/run/signalwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cv {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic_bool* g_abort = nullptr;
volatile std::sig_atomic_t g_lastSignal = 0;
struct sigaction g_oldInt;
struct sigaction g_oldTerm;

extern "C" void onSignal(int signo)
{
    // write may change errno, and the interrupted code may be about to read errno.
    const int savedErrno = errno;
    g_lastSignal = signo;
    if (g_abort)
        g_abort->store(true);
    if (g_pipe[1] >= 0) {
        const unsigned char b = static_cast<unsigned char>(signo);
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    }
    errno = savedErrno;
}

} // namespace

TSignalWatcher::TSignalWatcher(std::atomic_bool* abortFlag, QObject* parent) : QObject(parent)
{
    static_assert(std::atomic_bool::is_always_lock_free, "the signal handler stores into the flag");
    g_abort = abortFlag;
    g_lastSignal = 0;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    if (g_pipe[0] >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &TSignalWatcher::readPipe);
    }
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &g_oldInt);
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
}

TSignalWatcher::~TSignalWatcher()
{
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    m_notifier.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    g_abort = nullptr;
}

int TSignalWatcher::LastSignal()
{
    return g_lastSignal;
}

void TSignalWatcher::readPipe()
{
    unsigned char b = 0;
    // The read end is non-blocking, so the loop drains every queued byte and stops when read no
    // longer yields one.
    while (::read(g_pipe[0], &b, 1) == 1)
        Q_EMIT signalled(int(b));
}

} // namespace cv
