/*
 * Starts the management program: RunManager checks for a display, builds the QApplication, ensures
 * one instance and keeps a TManagerProgram alive for the event loop. TManagerProgram opens the
 * settings store, runs the start-up steps, creates the main form from the store, services,
 * notifiers and start-up state, and routes listener notices to the form. The single-instance
 * activate handler raises the running window.
 */
#include "manager/application.h"

#include "manager/desktopservices.h"
#include "manager/mainform.h"
#include "manager/model/startup.h"
#include "platform/clock.h"
#include "platform/displayprobe.h"
#include "platform/noticelistener.h"
#include "platform/notifier.h"
#include "platform/singleinstance.h"
#include "support/driveletterstore.h"
#include "support/foundation.h"
#include "support/qttranslations.h"
#include "ui/messdisplay.h"

#include <QApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace cv::manager {

// The constructor calls this before Open and reads StorePath only after Open.
void ConfigureCore(TFoundation& core)
{
    core.SetAppSuiteName(u"Corvane Backup v5"_s);
    core.SetAppShortName(u"corvane"_s);
    core.SetAppUID(kProductAppUID);
}

bool DisplayAvailable()
{
    // Any one of the three set and non-empty counts, so a chosen platform plugin passes without a
    // display server.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString NoDisplayText()
{
    return u"Corvane Backup v5: Keine grafische Oberfläche gefunden (DISPLAY, WAYLAND_DISPLAY und "
           "QT_QPA_PLATFORM sind nicht gesetzt). Das Verwaltungsprogramm braucht eine Anzeige; "
           "Sicherungen laufen ohne sie mit cvexec."_s;
}

QString DisplayNotAnsweringText()
{
    return u"Corvane Backup v5: Die grafische Oberfläche (DISPLAY bzw. WAYLAND_DISPLAY) antwortet nicht. "
           "Das Verwaltungsprogramm braucht eine Anzeige; Sicherungen laufen ohne sie mit cvexec."_s;
}

void ActivateWindow(QWidget& window)
{
    // Clears only the minimized bit, keeping maximized or full-screen states, then brings the
    // window forward.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

TManagerProgram::TManagerProgram(TManagerServices& services, const QStringList& arguments,
                                 TPageRegistry registry)
    : m_core(std::make_unique<TFoundation>()), m_notifier(std::make_unique<TQueuedDBusNotifier>()),
      m_closingNotifier(std::make_unique<TDBusNotifier>())
{
    ConfigureCore(*m_core);
    m_core->Open();
    m_driveLetters = std::make_unique<TDriveLetterMemoryScope>(m_core->StorePath());
    // The listener is created inside RunStartup when it calls this callback; the connection below
    // uses it.
    TStartupState startup =
        RunStartup(*m_core, arguments, [this] { m_listener = std::make_unique<TNoticeListener>(); });
    // Read before startup is moved into the form's environment.
    const bool startupSound = !startup.showLog;
    m_form = std::make_unique<TfCVUI5>(TManagerEnvironment{*m_core, services, *m_notifier, *m_closingNotifier,
                                                           std::move(startup), std::move(registry)});
    // m_form is the context object, so the connection ends with the form; the second notice
    // argument is dropped.
    QObject::connect(m_listener.get(), &TNoticeListener::Notice, m_form.get(),
                     [form = m_form.get()](int code, int) { form->HandleNotice(code); });
    if (startupSound)
        m_form->PlaySound(u"STARTUP"_s);
}

TManagerProgram::~TManagerProgram() = default;

int RunManager(int argc, char** argv)
{
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "%s\n", NoDisplayText().toLocal8Bit().constData());
        return 2;
    }
    // Qt would end the process on a display that does not answer; say why
    // instead. A chosen platform plugin is left to Qt.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !platform::DisplayServerAnswers()) {
        std::fprintf(stderr, "%s\n", DisplayNotAnsweringText().toLocal8Bit().constData());
        return 2;
    }
    // Restores and listings convert many file times.
    platform::PinLocalTimeZone();
    QApplication app(argc, argv);
    app.setApplicationName(u"corvane"_s);
    app.setApplicationVersion(QStringLiteral(CV_PRODUCT_VERSION));
    InstallQtTranslations();
    TSingleInstance instance;
    // A second instance ends with code 0 without opening a window.
    if (instance.Claim() != TInstanceClaim::First)
        return 0;

    TDesktopServices services;
    auto box = std::make_unique<ui::TfMessDisplay>();
    ui::TfMessDisplay& messages = *box;
    InstallMessageDisplay(std::move(box));
    int result = 0;
    {
        // The program lives in this block so it is destroyed before the message display is
        // removed; the activate handler, capturing it by reference, is cleared first. mid(1) drops
        // the program name.
        TManagerProgram program(services, app.arguments().mid(1), TPageRegistry::Product());
        messages.SetParentWindow(&program.Form());
        instance.SetActivateHandler([&program] { ActivateWindow(program.Form()); });
        program.Form().show();
        result = app.exec();
        instance.SetActivateHandler({});
    }
    InstallMessageDisplay(nullptr);
    return result;
}

} // namespace cv::manager
