#include "platform/notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace cv {

namespace {
constexpr int kBusTimeoutMs = 5000;
} // namespace

void TDBusNotifier::Notify(int code, int value)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(NotifyObjectPath, NotifyInterface, NotifyMember);
    signal << qint32(code) << qint32(value);
    if (!bus.send(signal))
        return;
    // Messages on one connection stay in order: once the bus answers this
    // call it has routed the signal. Errors and time-outs are ignored.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s);
    bus.call(ping, QDBus::Block, kBusTimeoutMs);
}

} // namespace cv
