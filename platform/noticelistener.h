#pragma once

#include "platform/notifier.h"

#include <QObject>

namespace cv {

// Hears the programs' notification (see notifier.h) on the session bus and
// hands every code on as a Qt signal. Without a session bus it stays
// silent; Subscribed() says so.
class TNoticeListener final : public QObject
{
    Q_OBJECT
public:
    explicit TNoticeListener(QObject* parent = nullptr);
    ~TNoticeListener() override;

    bool Subscribed() const { return m_subscribed; }

Q_SIGNALS:
    void Notice(int code, int value);

private Q_SLOTS:
    void onSignal(int code, int value);

private:
    bool m_subscribed = false;
};

// Sends the notification without waiting for the bus: for windows, which
// must never stall on a busy or missing bus. A process that ends right
// after sending uses TDBusNotifier instead, which waits until the bus has it.
class TQueuedDBusNotifier final : public TNotifier
{
public:
    void Notify(int code, int value) override;
};

} // namespace cv
