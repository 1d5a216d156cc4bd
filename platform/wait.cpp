/*
 * Waits while this thread's events keep running, ending early on cancellation; with no event
 * dispatcher it sleeps in short steps instead.
 */
#include "platform/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace cv::platform {
namespace {

constexpr int kPollMs = 10;

bool cancelled(const std::atomic_bool* cancel)
{
    return cancel && cancel->load();
}

} // namespace

bool pumpWait(int milliseconds, const std::atomic_bool* cancel)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Events are processed once even for a zero wait, and cancellation is checked after that.
    const bool canPump = QCoreApplication::instance() && QThread::currentThread()->eventDispatcher();
    if (canPump)
        QCoreApplication::processEvents();
    if (cancelled(cancel))
        return false;
    if (milliseconds <= 0)
        return true;

    if (!canPump) {
        while (!cancelled(cancel) && elapsed.elapsed() < milliseconds)
            QThread::msleep(std::clamp<qint64>(milliseconds - elapsed.elapsed(), 1, kPollMs));
        return !cancelled(cancel);
    }

    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled(cancel) || elapsed.elapsed() >= milliseconds)
            loop.quit();
    });
    QTimer deadline;
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(milliseconds);
    // exec is entered again when the loop quits with time still left, such as when the deadline
    // timer fires slightly early.
    while (!cancelled(cancel) && elapsed.elapsed() < milliseconds)
        loop.exec();
    return !cancelled(cancel);
}

} // namespace cv::platform
