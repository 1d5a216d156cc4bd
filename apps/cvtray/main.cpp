// cvtray: the job monitor. Fires scheduled backups, records missed ones and
// runs the targets planned for shutdown; one instance per user.
#include "jobmodel/inifile.h"
#include "platform/singleinstance.h"
#include "support/apppaths.h"
#include "support/driveletterstore.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "tray/executorstarter.h"
#include "tray/jobmonitor.h"
#include "tray/loginmanager.h"
#include "tray/monitorclock.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#ifdef CV_WITH_TRAY_ICON
#include "apps/cvtray/trayicon.h"

#include <QApplication>
#include <QSystemTrayIcon>
#endif

using namespace Qt::StringLiterals;

namespace {

// The signal handler writes to index 1; the event loop watches index 0 through a socket notifier.
int g_signalPipe[2] = {-1, -1};

// Only writes one byte, because write may be called from a signal handler and Qt may not. With the
// nonblocking write end, a full pipe drops the byte instead of blocking the handler.
void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop; the session's end sends them.
void quitOnSignals(QCoreApplication& app)
{
    // Without the pipe no handlers are installed, so SIGTERM and SIGINT keep their default action
    // and end the process at once.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    // The notifier fires on the main thread once the handler has written, which turns the signal
    // into an ordinary quit of the event loop.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);
}

#ifdef CV_WITH_TRAY_ICON
bool hasDisplay()
{
    // Any of these variables points to a graphical session where a QApplication, needed for a tray
    // icon, can be created; otherwise a plain QCoreApplication is used.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
#endif

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> app;
#ifdef CV_WITH_TRAY_ICON
    if (hasDisplay())
        app = std::make_unique<QApplication>(argc, argv);
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    // "/STARTUP" (the log-in start) and a start without parameters behave
    // alike: the start-up runs belong to the first start after boot.
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Either no argument or exactly the one argument /STARTUP is accepted; anything else prints
    // the usage line and exits with 2.
    if (!args.isEmpty() && args != QStringList{u"/STARTUP"_s}) {
        std::fputs("Aufruf: cvtray [/STARTUP]\n", stderr);
        return 2;
    }

    cv::TSingleInstance instance(cv::JobMonitorBusName, u"corvane-cvtray"_s);
    // Only the first instance goes on; a later start returns 0 at once, before it touches drive
    // letters or settings.
    if (instance.Claim() != cv::TInstanceClaim::First)
        return 0;
    const cv::TDriveLetterMemoryScope driveLetters;

    cv::TFoundation core;
    cv::ConfigureFoundation(core);
    core.SetAppShortName(u"cvtray"_s);
    // The settings store must be open before the monitor parts are built, because all of them take
    // core; on failure the program exits with 3.
    if (!core.Open()) {
        std::fputs("cvtray: Einstellungsdatei nicht lesbar\n", stderr);
        return 3;
    }
    cv::tray::TSystemMonitorClock clock;
    cv::tray::TLogindLoginManager login;
    cv::tray::TLaunchingExecutorStarter starter(core);
    // The monitor holds clock, login manager and starter by reference; they are locals that live
    // until exec returns.
    cv::tray::TJobMonitor monitor(core, clock, login, starter);
    monitor.start();

#ifdef CV_WITH_TRAY_ICON
    std::unique_ptr<cvtray::TTrayIcon> icon;
    // The icon is built only when a QApplication exists and a tray is available. Quitting on the
    // last closed window is turned off so that closing a window does not end the monitor.
    if (qobject_cast<QApplication*>(app.get()) && QSystemTrayIcon::isSystemTrayAvailable()) {
        QApplication::setQuitOnLastWindowClosed(false);
        icon = std::make_unique<cvtray::TTrayIcon>(monitor, cv::TIniFile::toNative(cv::dataPath(core)));
    }
#endif
    // Installed just before exec, so the notifier's quit reaches a running loop.
    quitOnSignals(*app);
    return app->exec();
}
