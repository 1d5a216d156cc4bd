// cvexec: started with a run-mode switch, does the mode's work and ends.
#include "executor/executor.h"
#include "executor/notifier.h"
#include "executor/progress.h"
#include "platform/power.h"
#include "support/messagedisplay.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // No windows yet: messages answer from CORVANE_ANSWERS, progress goes
    // to standard error.
    cv::TDBusNotifier notifier;
    const auto power = cv::platform::makePowerControl();
    const auto progress = cv::MakeStderrProgress();
    cv::TExecutorServices services;
    services.notifier = &notifier;
    services.power = power.get();
    services.progress = progress.get();
    services.messages = &cv::MessageDisplay();
    cv::TExecutor executor(std::move(services), cv::MakeModeRoutines());
    return executor.Run(QCoreApplication::arguments().mid(1));
}
