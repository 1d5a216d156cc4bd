// jobmodel_spoolwriter <go-file> <count> <job name> <trigger>
//
// Waits until <go-file> exists (so that several writers start together),
// then queues <count> entries for the job in the settings store named by
// CORVANE_HKCU. Exit code 0 when every entry was queued, 1 when one was
// refused, 2 on bad arguments or a store that cannot be opened.
#include "jobmodel/spooler.h"
#include "support/foundation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int count = args.size() == 5 ? args.at(2).toInt(&ok) : 0;
    const int trigger = ok ? args.at(4).toInt(&ok) : 0;
    if (!ok || count < 0) {
        std::fputs("usage: jobmodel_spoolwriter <go-file> <count> <job name> <trigger>\n", stderr);
        return 2;
    }

    cv::TFoundation core;
    core.SetAppSuiteName(QStringLiteral("Corvane Backup v5"));
    core.SetAppShortName(QStringLiteral("corvane"));
    core.SetAppUID(cv::kProductAppUID);
    if (!core.Open())
        return 2;

    const QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(args.at(1))) {
        if (deadline.hasExpired())
            return 2;
        QThread::msleep(2);
    }

    int refused = 0;
    for (int i = 0; i < count; ++i) {
        if (!cv::AddSpoolerEntry(core, args.at(3), trigger, cv::AllTargetsMask, QDateTime::currentDateTime()))
            ++refused;
    }
    if (refused)
        std::fprintf(stderr, "%d entries refused\n", refused);
    return refused ? 1 : 0;
}
