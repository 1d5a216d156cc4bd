#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace cv {
class TFoundation;
class TNotifier;
class TMessageDisplay;
} // namespace cv

namespace cv::manager {

inline constexpr int ShutdownNoticeCode = 31;
inline constexpr int ShutdownNoticeWaitMs = 1100;

QString AlreadyQueuedText();
QString QueueFailedText();

struct TRunJobServices
{
    TNotifier& notifier;
    TMessageDisplay& messages;
    std::function<void(int milliseconds)> wait; // keeps the window alive
    std::function<QDateTime()> now;
};

// A manual run of one job (path or name) on all its targets: queues it
// (trigger 4, mask "11111", now) and starts the spooler; with
// `shutdownAfter` it first announces code 31, waits 1100 ms and asks for
// exit action 6. A job already queued gets the queue message and nothing is
// started; a queue write that failed for another reason gets a failure
// message. True when the spooler was started.
bool RunJobNow(TFoundation& core, const QString& job, bool shutdownAfter, const TRunJobServices& services);

} // namespace cv::manager
