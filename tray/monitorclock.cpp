/*
 * Implements the monitor's clock on Linux. One absolute CLOCK_REALTIME timerfd, watched by a
 * socket notifier, carries the single alarm, and a file watch on /etc/localtime reports time-zone
 * changes. arm stores the moment and program writes it into the timerfd. program runs again after
 * every expiry, cancellation and zone change, so the timer stays armed, either at the stored
 * moment or a year ahead. A cancelled read emits wallClockChanged; an expired one clears the
 * stored moment and emits alarm.
 */
#include "tray/monitorclock.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <cerrno>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cv::tray {

namespace {
const QString kZoneFile = u"/etc/localtime"_s;
// Without a planned moment the alarm still stands far ahead, so that a
// clock change keeps waking us.
constexpr qint64 kIdleAlarmDays = 365;
} // namespace

TSystemMonitorClock::TSystemMonitorClock(QObject* parent) : TMonitorClock(parent)
{
    // Nonblocking, so the read in onTimerReadable returns at once when nothing is pending; if
    // creation fails the timer never signals an alarm or a clock change.
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TSystemMonitorClock::onTimerReadable);
    }
    m_zoneWatcher = new QFileSystemWatcher(this);
    if (QFile::exists(kZoneFile))
        m_zoneWatcher->addPath(kZoneFile);
    connect(m_zoneWatcher, &QFileSystemWatcher::fileChanged, this, &TSystemMonitorClock::onZoneFileChanged);
    program();
}

TSystemMonitorClock::~TSystemMonitorClock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QDateTime TSystemMonitorClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 TSystemMonitorClock::bootMs() const
{
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // CLOCK_BOOTTIME keeps counting while the system is suspended.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QString TSystemMonitorClock::bootId() const
{
    QFile f(u"/proc/sys/kernel/random/boot_id"_s);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

void TSystemMonitorClock::arm(const QDateTime& moment)
{
    m_armed = moment;
    program();
}

void TSystemMonitorClock::program()
{
    if (m_fd < 0)
        return;
    // Without a moment the timer is still armed a year ahead, because only an armed timer with
    // TFD_TIMER_CANCEL_ON_SET reports that the clock was set.
    const qint64 ms = m_armed.isValid()
                          ? m_armed.toMSecsSinceEpoch()
                          : QDateTime::currentDateTimeUtc().addDays(kIdleAlarmDays).toMSecsSinceEpoch();
    itimerspec spec{};
    spec.it_value.tv_sec = time_t(ms / 1000);
    spec.it_value.tv_nsec = long((ms % 1000) * 1000000);
    if (spec.it_value.tv_sec <= 0 && spec.it_value.tv_nsec <= 0)
        spec.it_value.tv_nsec = 1; // zero would disarm
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

void TSystemMonitorClock::onTimerReadable()
{
    quint64 expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    // With TFD_TIMER_CANCEL_ON_SET, setting the wall clock makes the read fail with ECANCELED
    // instead of delivering an expiry.
    if (n < 0 && errno == ECANCELED) {
        program(); // the cancel disarmed it
        Q_EMIT wallClockChanged();
        return;
    }
    // A full eight-byte count means the alarm fired. The moment is cleared before re-programming;
    // otherwise the past absolute time would fire again at once.
    if (n == sizeof expirations) {
        m_armed = QDateTime();
        program();
        Q_EMIT alarm();
    }
}

void TSystemMonitorClock::onZoneFileChanged()
{
    // Replacing the link drops the watch; take the new file.
    if (QFile::exists(kZoneFile) && !m_zoneWatcher->files().contains(kZoneFile))
        m_zoneWatcher->addPath(kZoneFile);
    program();
    // Reported with the same signal as a set clock, so listeners handle a zone change and a clock
    // jump alike.
    Q_EMIT wallClockChanged();
}

} // namespace cv::tray
