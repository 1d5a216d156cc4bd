/*
 * Subscribes to one session-bus signal while the object lives and appends each received code to
 * codes. drain pumps events, then hands back the collected codes and empties the list.
 */
#include "testsupport/busrecorder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

#include <utility>

namespace cvtest {
namespace {

const QString kPath = QStringLiteral("/de/kavrent/CorvaneBackup5");
const QString kInterface = QStringLiteral("de.kavrent.CorvaneBackup5");
const QString kMember = QStringLiteral("KAVRENTCVV5BM");

} // namespace

BusRecorder::BusRecorder()
{
    // An empty service name matches the signal from any sender on the bus.
    QDBusConnection::sessionBus().connect(QString(), kPath, kInterface, kMember, this, SLOT(onSignal(int, int)));
}

BusRecorder::~BusRecorder()
{
    QDBusConnection::sessionBus().disconnect(QString(), kPath, kInterface, kMember, this, SLOT(onSignal(int, int)));
}

QList<int> BusRecorder::drain()
{
    QElapsedTimer t;
    t.start();
    // Always waits the full 300 ms however early codes arrive, in slices of at most 20 ms.
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return std::exchange(codes, {});
}

void BusRecorder::onSignal(int code, int)
{
    codes.append(code);
}

} // namespace cvtest
