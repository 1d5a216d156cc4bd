/*
 * Connects the session-bus notification to Qt. The listener subscribes in its constructor and
 * re-emits each received signal, and TQueuedDBusNotifier sends one without waiting for the bus.
 */
#include "platform/noticelistener.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace cv {

TNoticeListener::TNoticeListener(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An empty service name accepts the signal from any sender. The slot's (int, int) matches the
    // two int32 arguments the notifiers append.
    if (bus.isConnected())
        m_subscribed = bus.connect(QString(), NotifyObjectPath, NotifyInterface, NotifyMember, this,
                                   SLOT(onSignal(int, int)));
}

TNoticeListener::~TNoticeListener()
{
    // Only a subscription that succeeded is undone.
    if (m_subscribed)
        QDBusConnection::sessionBus().disconnect(QString(), NotifyObjectPath, NotifyInterface, NotifyMember,
                                                 this, SLOT(onSignal(int, int)));
}

void TNoticeListener::onSignal(int code, int value)
{
    Q_EMIT Notice(code, value);
}

void TQueuedDBusNotifier::Notify(int code, int value)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(NotifyObjectPath, NotifyInterface, NotifyMember);
    signal << qint32(code) << qint32(value);
    bus.send(signal); // queued; the connection's own thread writes it
}

} // namespace cv
