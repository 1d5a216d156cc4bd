/*
 * Implements the power layer twice: against logind on the system bus, and as a dry run that only
 * prints what it would do. makePowerControl picks one from CORVANE_POWER. The logind side asks for
 * its two inhibitor locks asynchronously and keeps the file descriptors logind returns, because a
 * lock lasts only while its descriptor stays open. The Can... queries and the actions are blocking
 * calls. A PrepareForShutdown signal, subscribed in the constructor, reaches the handler given to
 * setSessionEndHandler.
 */
#include "platform/power.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cv::platform {

namespace {

const QString kLogind = u"org.freedesktop.login1"_s;
const QString kLogindPath = u"/org/freedesktop/login1"_s;
const QString kManager = u"org.freedesktop.login1.Manager"_s;
// Applies to every bus call below; a blocking query or action that gets no answer in time counts
// as refused.
constexpr int kCallTimeoutMs = 5000;

QDBusMessage managerCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kLogind, kLogindPath, kManager, method);
}

class LogindPowerControl final : public QObject, public PowerControl
{
    Q_OBJECT
public:
    LogindPowerControl()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        // Without a system bus no signal is subscribed, so the session-end handler is never
        // called.
        if (bus.isConnected())
            bus.connect(kLogind, kLogindPath, kManager, u"PrepareForShutdown"_s, this,
                        SLOT(onPrepareForShutdown(bool)));
    }

    void acquireInhibitors(const QString& why) override
    {
        // A second request before releaseInhibitors is ignored, so at most one pair of locks is
        // asked for.
        if (m_requested)
            return;
        // Set before the bus check, so inhibitorsRequested reports true even when no bus is there
        // to ask.
        m_requested = true;
        // Tags this request's replies; releaseInhibitors bumps it again so that answers to an
        // earlier request are recognised as stale.
        ++m_generation;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return;
        for (const QString& what : {u"sleep:idle"_s, u"shutdown"_s}) {
            QDBusMessage call = managerCall(u"Inhibit"_s);
            // Inhibit takes what, who, why and mode; "block" holds the action off for as long as
            // the lock lasts.
            call << what << u"Corvane Backup"_s << why << u"block"_s;
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
            // Example: acquire (generation 1), release (2), acquire (3); a late reply tagged 1
            // fails the check below and its descriptor is closed, so only the third call's locks
            // are kept.
            const int generation = m_generation;
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                             [this, generation](QDBusPendingCallWatcher* w) {
                                 QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                                 w->deleteLater();
                                 // A lock that arrives after the release is
                                 // dropped at once (closing the fd frees it).
                                 if (reply.isValid() && m_requested && generation == m_generation)
                                     m_locks.append(reply.value());
                             });
        }
    }

    void releaseInhibitors() override
    {
        m_requested = false;
        ++m_generation;
        // Destroying the stored descriptors closes them, which ends the locks.
        m_locks.clear();
    }

    bool inhibitorsRequested() const override { return m_requested; }

    void setSessionEndHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

    bool canPerform(PowerAction action) override
    {
        if (action == PowerAction::LogOff)
            return !sessionPath().isEmpty();
        // Indexed by PowerAction in declaration order; the empty slot is LogOff, which is handled
        // above.
        static const char* const can[] = {"CanPowerOff", "CanReboot", "", "CanHibernate", "CanSuspend"};
        const QDBusMessage reply = QDBusConnection::systemBus().call(
            managerCall(QString::fromLatin1(can[int(action)])), QDBus::Block, kCallTimeoutMs);
        // Only "yes" counts, so a "challenge" (allowed after authentication) or "na" answer yields
        // false.
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().constFirst().toString() == u"yes"_s;
    }

    bool perform(PowerAction action) override
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (action == PowerAction::LogOff) {
            // LogOff terminates this process's own logind session instead of making a manager
            // call.
            const QString path = sessionPath();
            if (path.isEmpty())
                return false;
            const QDBusMessage call = QDBusMessage::createMethodCall(kLogind, path, u"org.freedesktop.login1.Session"_s,
                                                                     u"Terminate"_s);
            return bus.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
        }
        static const char* const method[] = {"PowerOff", "Reboot", "", "Hibernate", "Suspend"};
        QDBusMessage call = managerCall(QString::fromLatin1(method[int(action)]));
        call << false; // not interactive: no authentication prompt
        // True means logind answered without an error, not that the action has finished.
        return bus.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
    }

private:
    QString sessionPath() const
    {
        // Empty when the process belongs to no logind session or the call fails, which makes
        // LogOff unavailable.
        QDBusMessage call = managerCall(u"GetSessionByPID"_s);
        call << quint32(::getpid());
        const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    }

private Q_SLOTS:
    void onPrepareForShutdown(bool starting)
    {
        // Only a true value, the announcement that shutdown begins, calls the handler.
        if (starting && m_handler)
            m_handler();
    }

private:
    bool m_requested = false;
    int m_generation = 0;
    QList<QDBusUnixFileDescriptor> m_locks;
    std::function<void()> m_handler;
};

} // namespace

QString powerActionName(PowerAction action)
{
    switch (action) {
    case PowerAction::PowerOff:
        return u"poweroff"_s;
    case PowerAction::Reboot:
        return u"reboot"_s;
    case PowerAction::LogOff:
        return u"logoff"_s;
    case PowerAction::Hibernate:
        return u"hibernate"_s;
    case PowerAction::Suspend:
        return u"suspend"_s;
    }
    return {};
}

DryRunPowerControl::DryRunPowerControl(Writer writer) : m_write(std::move(writer)) {}

void DryRunPowerControl::print(const QString& text)
{
    m_write((u"POWER: "_s + text + u'\n').toUtf8());
}

void DryRunPowerControl::acquireInhibitors(const QString&)
{
    // A repeated acquire prints nothing until a release, and a release without a hold prints
    // nothing.
    if (m_held)
        return;
    m_held = true;
    print(u"inhibit sleep:idle shutdown"_s);
}

void DryRunPowerControl::releaseInhibitors()
{
    if (!m_held)
        return;
    m_held = false;
    print(u"release inhibitors"_s);
}

bool DryRunPowerControl::canPerform(PowerAction)
{
    // Every action is reported available, so a dry run reaches perform for any action.
    return true;
}

bool DryRunPowerControl::perform(PowerAction action)
{
    print(powerActionName(action));
    // Nothing is carried out; only the name is printed, e.g. "POWER: reboot".
    return true;
}

void DryRunPowerControl::simulateSessionEnd()
{
    if (m_handler)
        m_handler();
}

std::unique_ptr<PowerControl> makePowerControl()
{
    if (qEnvironmentVariable("CORVANE_POWER") == u"dryrun"_s) {
        return std::make_unique<DryRunPowerControl>([](const QByteArray& bytes) {
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            // Flushed per write so each POWER line appears at once.
            std::fflush(stderr);
        });
    }
    return std::make_unique<LogindPowerControl>();
}

} // namespace cv::platform

#include "power.moc"
