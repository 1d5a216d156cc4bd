// executor_zipkill <archive> <file>...: writes the files (Windows form,
// through CORVANE_DRIVES) into the archive, for the tests that kill a run.
#include "archive/zipwriter.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/executorsink.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fputs("usage: executor_zipkill <archive> <file>...\n", stderr);
        return 2;
    }
    const QString archive = args.takeFirst();
    auto progress = cv::MakeStderrProgress();
    cv::TExecutorServices services;
    services.progress = progress.get();
    services.settingsStore = qEnvironmentVariable("CORVANE_HKCU");
    cv::TExecutor exec(std::move(services), cv::TModeRoutines{});
    cv::TZipWriteSettings settings;
    settings.level = 9;
    cv::TExecutorArchiveSink sink(exec);
    return cv::WriteZipArchive(sink, args, archive, settings) ? 0 : 1;
}
