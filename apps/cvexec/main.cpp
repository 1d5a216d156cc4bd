// cvexec: started with a run-mode switch, does the mode's work and ends.
#include "executor/routines.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/run/runstate.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/power.h"
#include "support/driveletterstore.h"
#include "support/messagedisplay.h"
#include "support/qttranslations.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>

#ifdef CV_WITH_WINDOWS
#include "executor/catchup/catchup.h"
#include "executor/run/sound.h"
#include "executor/spooler/spoolerscreens.h"
#include "executor/windows/catchupdialog.h"
#include "executor/windows/executorsound.h"
#include "executor/windows/shutdownlogo.h"
#include "executor/windows/windowprogress.h"
#include "ui/messdisplay.h"

#include <QApplication>
#endif

namespace {

constexpr int ExitUsage = 2;

const char kUsage[] = "Aufruf: cvexec /11 | /12 | /16 | /17 | /18 | /19 | /EXECJOB AUFTRAG\n"
                      "(cvexec --help zeigt die Schalter)\n";

const char kHelp[] = "Aufruf: cvexec SCHALTER\n"
                     "Führt die Arbeit eines Schalters aus und endet.\n"
                     "\n"
                     "Schalter:\n"
                     "  /11               anstehende Aufträge ausführen\n"
                     "  /12               Backup-Assistent: fällige Aufträge einreihen\n"
                     "  /16               verpasste Ausführungen nachholen\n"
                     "  /17               Backup-Assistent: Abfrage beantworten\n"
                     "  /18               Testnachricht des E-Mail-Berichts senden\n"
                     "  /19               Systemwiederherstellungspunkt anlegen\n"
                     "  /EXECJOB AUFTRAG  den Auftrag einreihen und ausführen\n"
                     "  --help            diese Hilfe anzeigen\n"
                     "\n"
                     "Rückgabewerte: 0 erledigt, 1 unerwartetes Ende, 2 falscher Aufruf,\n"
                     "3 Einstellungsdatei beschädigt oder nicht lesbar, 4 Auftrag nicht gefunden oder beschädigt.\n";

bool isHelpRequest(int argc, char** argv)
{
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                         std::strcmp(argv[1], "/?") == 0);
}

// Without a known switch the executor initialises and ends; a caller learns
// that nothing was done and why.
int withUsage(int result, int argc, char** argv)
{
    if (result != 0 || (argc > 1 && cv::RunModeFromArgument(QString::fromLocal8Bit(argv[1])) != cv::rmNone))
        return result;
    if (argc > 1)
        std::fprintf(stderr, "cvexec: unbekannter Schalter \"%s\"\n", argv[1]);
    else
        std::fputs("cvexec: kein Schalter angegeben\n", stderr);
    std::fputs(kUsage, stderr);
    return ExitUsage;
}

int runExecutor(cv::TProgressDisplay& progress, const std::function<void(cv::TExecutor&)>& attach = {})
{
    cv::TDBusNotifier notifier;
    const auto power = cv::platform::makePowerControl();
    cv::TExecutorServices services;
    services.notifier = &notifier;
    services.power = power.get();
    services.progress = &progress;
    services.messages = &cv::MessageDisplay();
    cv::TExecutor executor(std::move(services), cv::MakeModeRoutines());
    if (attach)
        attach(executor);
    return executor.Run(QCoreApplication::arguments().mid(1));
}

// No windows: messages answer from CORVANE_ANSWERS, progress goes to
// standard error.
int runHeadless()
{
    const auto progress = cv::MakeStderrProgress();
    return runExecutor(*progress);
}

#ifdef CV_WITH_WINDOWS
// A display is there to show windows on. The offscreen and minimal
// platforms are what tests and headless runs use: nobody could answer a
// window there.
bool displayRequested()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString qpa = qEnvironmentVariable("QT_QPA_PLATFORM");
    return !qpa.isEmpty() && !qpa.startsWith(QLatin1StringView("offscreen")) &&
           !qpa.startsWith(QLatin1StringView("minimal"));
}

bool onScreen()
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1StringView("offscreen") && name != QLatin1StringView("minimal");
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // A spooler started by "/EXECJOB" inherits the caller's output; when
    // that terminal or pipe goes away, a write must fail, not end the run.
    std::signal(SIGPIPE, SIG_IGN);
    cv::platform::PinLocalTimeZone();
    if (isHelpRequest(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const cv::TDriveLetterMemoryScope driveLetters;
#ifdef CV_WITH_WINDOWS
    cv::InstallSoundPlayer(std::make_unique<cv::TDeviceSoundPlayer>());
    if (displayRequested()) {
        // A display variable that names no reachable server must not end
        // an unattended run: fall back to offscreen and then run headless.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                           ? "xcb;offscreen"
                                           : "wayland;xcb;offscreen");
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        cv::InstallQtTranslations();
        int result = 0;
        if (onScreen()) {
            cv::InstallMessageDisplay(std::make_unique<cv::ui::TfMessDisplay>());
            cv::InstallShutdownScreen(std::make_unique<cv::TWindowShutdownScreen>());
            cv::InstallCatchUpDialog(std::make_unique<cv::TWindowCatchUpDialog>());
            {
                cv::TWindowProgress progress;
                result = runExecutor(progress, [&progress](cv::TExecutor& e) { progress.Attach(e); });
            }
            // Windows go before the application object does.
            cv::InstallCatchUpDialog(nullptr);
            cv::InstallShutdownScreen(nullptr);
            cv::InstallMessageDisplay(nullptr);
        } else {
            result = runHeadless();
        }
        cv::InstallSoundPlayer(nullptr);
        return withUsage(result, argc, argv);
    }
#endif
    QCoreApplication app(argc, argv);
    cv::InstallQtTranslations();
    const int result = runHeadless();
#ifdef CV_WITH_WINDOWS
    cv::InstallSoundPlayer(nullptr);
#endif
    return withUsage(result, argc, argv);
}
