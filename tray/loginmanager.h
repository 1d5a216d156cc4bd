#pragma once

#include <QObject>
#include <QString>

namespace cv::tray {

// What the monitor needs from the login manager: sleep and shutdown
// announcements and a delay inhibitor for shutdown. logind in the product,
// a fake in tests.
class TLoginManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the inhibitor is held (or already was).
    virtual bool takeShutdownDelay(const QString& why) = 0;
    virtual void releaseShutdownDelay() = 0;
    virtual bool holdsShutdownDelay() const = 0;
    // How long a delay inhibitor may hold a shutdown (logind's InhibitDelayMaxUSec).
    virtual int shutdownDelayLimitMs() const = 0;

Q_SIGNALS:
    // true before the system sleeps, false after it woke up.
    void prepareForSleep(bool start);
    // true when the system is about to shut down or restart.
    void prepareForShutdown(bool start);
};

// logind on the system bus. Without it the signals never come and no
// inhibitor is taken.
class TLogindLoginManager final : public TLoginManager
{
    Q_OBJECT
public:
    explicit TLogindLoginManager(QObject* parent = nullptr);
    ~TLogindLoginManager() override;

    bool available() const { return m_available; }
    bool takeShutdownDelay(const QString& why) override;
    void releaseShutdownDelay() override;
    bool holdsShutdownDelay() const override { return m_fd >= 0; }
    int shutdownDelayLimitMs() const override;

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);

private:
    bool m_available = false;
    int m_fd = -1;
};

} // namespace cv::tray
