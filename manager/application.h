#pragma once

#include "manager/pageregistry.h"

#include <QStringList>
#include <memory>

class QWidget;

namespace cv {
class TFoundation;
class TNoticeListener;
class TQueuedDBusNotifier;
class TDBusNotifier;
class TDriveLetterMemoryScope;
} // namespace cv

namespace cv::manager {

class TfCVUI5;
class TManagerServices;

// Names the settings component as the management program.
void ConfigureCore(TFoundation& core);

// A display to show the window on: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
bool DisplayAvailable();
QString NoDisplayText();
// DISPLAY or WAYLAND_DISPLAY is set but no server answers there.
QString DisplayNotAnsweringText();

// Un-minimises, raises and focuses the window (a second start asked for it).
void ActivateWindow(QWidget& window);

// The running program without its event loop: the settings, the start-up
// steps in their order, the notices and the main window. main() builds it,
// and so do the tests.
class TManagerProgram
{
public:
    TManagerProgram(TManagerServices& services, const QStringList& arguments, TPageRegistry registry);
    ~TManagerProgram();

    TFoundation& Core() { return *m_core; }
    TfCVUI5& Form() { return *m_form; }
    TNoticeListener& Listener() { return *m_listener; }

private:
    std::unique_ptr<TFoundation> m_core;
    // Drive letters and bound folders are kept in the settings store.
    std::unique_ptr<TDriveLetterMemoryScope> m_driveLetters;
    std::unique_ptr<TQueuedDBusNotifier> m_notifier;
    std::unique_ptr<TDBusNotifier> m_closingNotifier;
    std::unique_ptr<TNoticeListener> m_listener;
    std::unique_ptr<TfCVUI5> m_form;
};

// main(): display checks (exit code 2 and a German line on standard error), single instance, message box,
// program, event loop.
int RunManager(int argc, char** argv);

} // namespace cv::manager
