/*
 * Keeps one instance per user. With a session bus, the first process owns a bus name and exports
 * Activate; a later start calls that method on the owner and ends. Without a bus, an exclusive
 * flock on a per-user lock file decides, and the running instance cannot be activated. The claim
 * lasts until the object is destroyed, when the destructor gives the name and the lock back.
 */
#include "platform/singleinstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace cv {

namespace {
// A start that cannot reach the owner in this time tries for the name once more.
constexpr int kActivateTimeoutMs = 1500;
} // namespace

TSingleInstance::TSingleInstance(QObject* parent)
    : TSingleInstance(ManagerBusName, QStringLiteral("corvane-manager"), parent)
{}

TSingleInstance::TSingleInstance(const QString& busName, const QString& lockName, QObject* parent)
    : QObject(parent), m_busName(busName), m_lockName(lockName)
{}

TSingleInstance::~TSingleInstance()
{
    if (m_ownsName) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(ManagerObjectPath);
        bus.unregisterService(m_busName);
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString TSingleInstance::LockFilePath()
{
    return LockFilePath(QStringLiteral("corvane-manager"));
}

QString TSingleInstance::LockFilePath(const QString& lockName)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + u'/' + lockName + QStringLiteral(".lock");
    // Example: with XDG_RUNTIME_DIR=/run/user/1000 the file is /run/user/1000/<lockName>.lock;
    // without it the temporary folder is used with the user id in the name, such as
    // <lockName>-1000.lock.
    return QDir::tempPath() + u'/' + lockName + QStringLiteral("-%1.lock").arg(::getuid());
}

TInstanceClaim TSingleInstance::Claim()
{
    if (QDBusConnection::sessionBus().isConnected())
        return claimOnBus();
    return claimLockFile();
}

TInstanceClaim TSingleInstance::claimOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object first, so that a second start that sees the name can call it.
    bus.registerObject(ManagerObjectPath, this, QDBusConnection::ExportScriptableSlots);
    // Two tries: an owner that is just ending gives up its name between them.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // DontQueueService fails at once instead of waiting in line for the name.
        const auto reply =
            bus.interface()->registerService(m_busName, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_ownsName = true;
            return TInstanceClaim::First;
        }
        const QDBusMessage call = QDBusMessage::createMethodCall(
            m_busName, ManagerObjectPath, ManagerInterface, QStringLiteral("Activate"));
        const QDBusMessage answer = bus.call(call, QDBus::Block, kActivateTimeoutMs);
        // The owner answered, so this start is done; a failed call means the owner may be ending,
        // so the name is tried again.
        if (answer.type() == QDBusMessage::ReplyMessage)
            break;
    }
    // Reached whether or not Activate got through; a start without the name withdraws its object.
    bus.unregisterObject(ManagerObjectPath);
    return TInstanceClaim::OtherActivated;
}

TInstanceClaim TSingleInstance::claimLockFile()
{
    const QByteArray path = QFile::encodeName(LockFilePath(m_lockName));
    // O_CLOEXEC keeps child processes from inheriting the descriptor and with it the lock.
    m_lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        return TInstanceClaim::First; // no place for a lock: run rather than refuse
    // LOCK_NB fails at once while another process holds the lock; the lock ends when the holder's
    // descriptor closes, so an instance that crashed leaves none behind.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0)
        return TInstanceClaim::First;
    ::close(m_lockFd);
    m_lockFd = -1;
    return TInstanceClaim::OtherRunning;
}

void TSingleInstance::Activate()
{
    if (m_activate)
        m_activate();
}

} // namespace cv
