/*
 * Connects the monitor to logind on the system bus. It forwards logind's PrepareForSleep and
 * PrepareForShutdown signals as the base class's signals, takes and releases a shutdown delay
 * inhibitor, and reads how long such an inhibitor may hold a shutdown. The inhibitor is held for
 * as long as the duplicated descriptor in m_fd stays open, and closing it lets the shutdown go on.
 * Every method call is given a three-second timeout.
 */
#include "tray/loginmanager.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cv::tray {

namespace {
const QString kService = u"org.freedesktop.login1"_s;
const QString kPath = u"/org/freedesktop/login1"_s;
const QString kInterface = u"org.freedesktop.login1.Manager"_s;
constexpr int kDefaultDelayMs = 5000; // logind's default InhibitDelayMaxSec
constexpr int kCallTimeoutMs = 3000;
} // namespace

TLogindLoginManager::TLogindLoginManager(QObject* parent) : TLoginManager(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a system bus m_available stays false, so takeShutdownDelay refuses and
    // shutdownDelayLimitMs returns the default.
    if (!bus.isConnected())
        return;
    const bool sleep =
        bus.connect(kService, kPath, kInterface, u"PrepareForSleep"_s, this, SLOT(onPrepareForSleep(bool)));
    const bool shutdown = bus.connect(kService, kPath, kInterface, u"PrepareForShutdown"_s, this,
                                      SLOT(onPrepareForShutdown(bool)));
    // Available only when both subscriptions succeeded.
    m_available = sleep && shutdown;
}

TLogindLoginManager::~TLogindLoginManager()
{
    // Closing the descriptor when the object goes away ends any inhibitor still held.
    releaseShutdownDelay();
}

bool TLogindLoginManager::takeShutdownDelay(const QString& why)
{
    // A call while the inhibitor is held takes no second one and reports success.
    if (m_fd >= 0)
        return true;
    if (!m_available)
        return false;
    QDBusInterface manager(kService, kPath, kInterface, QDBusConnection::systemBus());
    manager.setTimeout(kCallTimeoutMs);
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call(u"Inhibit"_s, u"shutdown"_s, u"Corvane Backup v5"_s, why, u"delay"_s);
    if (!reply.isValid() || !reply.value().isValid())
        return false;
    // The reply object owns the descriptor it carries; dup keeps a descriptor of our own that
    // stays open after the reply is destroyed.
    m_fd = ::dup(reply.value().fileDescriptor());
    return m_fd >= 0;
}

void TLogindLoginManager::releaseShutdownDelay()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int TLogindLoginManager::shutdownDelayLimitMs() const
{
    if (!m_available)
        return kDefaultDelayMs;
    QDBusInterface props(kService, kPath, u"org.freedesktop.DBus.Properties"_s, QDBusConnection::systemBus());
    props.setTimeout(kCallTimeoutMs);
    const QDBusReply<QDBusVariant> reply = props.call(u"Get"_s, kInterface, u"InhibitDelayMaxUSec"_s);
    if (!reply.isValid())
        return kDefaultDelayMs;
    const qulonglong usec = reply.value().variant().toULongLong();
    // Microseconds become milliseconds, capped at one day so the int cannot overflow: 5000000 µs
    // gives 5000 ms, and 0 falls back to the 5000 ms default.
    return usec > 0 ? int(std::min<qulonglong>(usec / 1000, 24ULL * 3600 * 1000)) : kDefaultDelayMs;
}

void TLogindLoginManager::onPrepareForSleep(bool start)
{
    Q_EMIT prepareForSleep(start);
}

void TLogindLoginManager::onPrepareForShutdown(bool start)
{
    Q_EMIT prepareForShutdown(start);
}

} // namespace cv::tray
