/*
 * Clock::current returns the clock installed by setCurrent, or the system clock while none is. The
 * pointer is held atomically and not owned, so an installed clock must outlive its use; nullptr
 * restores the system clock.
 */
#include "platform/clock.h"

#include <QFileInfo>
#include <atomic>

using namespace Qt::StringLiterals;

namespace cv::platform {
namespace {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

const SystemClock g_systemClock;
std::atomic<const Clock*> g_current{nullptr};

} // namespace

const Clock& Clock::current()
{
    const Clock* c = g_current.load();
    return c ? *c : g_systemClock;
}

void Clock::setCurrent(const Clock* clock)
{
    g_current.store(clock);
}

void PinLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(u"/etc/localtime"_s))
        return;
    qputenv("TZ", ":/etc/localtime");
}

} // namespace cv::platform
