// The job monitor while it waits: 200 scheduled targets (40 jobs of five
// targets), six of them due within the window at three moments, on the real
// clock. Counts the monitor's wake-ups and the process's voluntary context
// switches, and measures CPU time and resident memory of the waiting.
// Usage: bench_tray [seconds [moments]]   (default 600 s, 3 moments; with 0
// moments every target is planned outside the window)
#include "bench/benchworld.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/launch.h"
#include "jobmodel/mediaset.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "tray/executorstarter.h"
#include "tray/jobmonitor.h"
#include "tray/loginmanager.h"
#include "tray/monitorclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kJobs = 40;

void useWorld(const QString& root)
{
    UseBenchWorld(root);
    // An executor that does nothing: the benchmark measures the monitor.
    QDir().mkpath(root + QStringLiteral("/prog"));
    QFile exec(root + QStringLiteral("/prog/cvexec"));
    exec.open(QIODevice::WriteOnly);
    exec.write("#!/bin/sh\nexit 0\n");
    exec.close();
    exec.setPermissions(exec.permissions() | QFile::ExeOwner);
    cv::SetProgramFolderOverride(root + QStringLiteral("/prog/"));
}

// Targets 1 and 2 of the first `moments` jobs fall due in the window (at +2,
// +4, +6 ... minutes); all others are planned at times of day outside it.
void writeJobs(const QString& jobFolder, const QDateTime& start, int moments)
{
    QDir().mkpath(jobFolder);
    for (int j = 0; j < kJobs; ++j) {
        const QString path = jobFolder + QStringLiteral("/Auftrag%1.cvj").arg(j, 2, 10, QLatin1Char('0'));
        cv::CreateJobFile(path);
        cv::TIniFile job(path);
        for (int n = 1; n <= 5; ++n) {
            const QString s = cv::TargetSection(n);
            QTime t;
            const bool inWindow = j < moments && n <= 2;
            if (inWindow)
                t = start.addSecs(120 * (j + 1)).time();
            else
                t = start.addSecs(3600 * (1 + (j * 5 + n) % 20)).time(); // at least an hour away
            job.WriteBool(s, cv::jobkey::Enabled, true);
            job.WriteInteger(s, cv::jobkey::SchedulePreset, 1 + (j + n) % 10);
            if (inWindow)
                job.WriteInteger(s, cv::jobkey::SchedulePreset, 1);
            job.WriteBool(s, cv::jobkey::ScheduleOnTime, true);
            job.WriteString(s, cv::jobkey::ScheduleTimeValue,
                            cv::EncodeHexTimeOfDay(QTime(t.hour(), t.minute())));
            job.WriteBool(s, cv::jobkey::ScheduleShutdown, n == 5);
        }
        job.UpdateFile();
    }
}

struct Usage
{
    double cpuMs = 0;
    long voluntarySwitches = 0;
};

Usage usageNow()
{
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    const double ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
                      (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
    return {ms, ru.ru_nvcsw};
}

QByteArray statusLine(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.simplified();
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    const int moments = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, kJobs) : 3;
    QTemporaryDir dir;
    useWorld(dir.path());

    cv::TFoundation core;
    cv::ConfigureFoundation(core);
    core.Open();
    for (int n = 1; n <= 5; ++n) {
        core.WriteBool(cv::MediaSetSection(n), QStringLiteral("SetupDone"), true);
        core.WriteBool(cv::MediaSetSection(n), QStringLiteral("MediaEnabled"), true);
    }
    const QDateTime start = QDateTime::currentDateTime();
    writeJobs(dir.path() + QStringLiteral("/home/.local/share/KAVRENT/Corvane Backup/Config"), start,
              moments);

    cv::tray::TSystemMonitorClock clock;
    cv::tray::TLogindLoginManager login;
    cv::tray::TLaunchingExecutorStarter starter(core);
    cv::tray::TJobMonitor monitor(core, clock, login, starter);
    const Usage beforeStart = usageNow();
    monitor.start();
    const Usage afterStart = usageNow();
    std::printf("targets watched: %d\n", monitor.watchedTargets());
    std::printf("start (read 40 job files, plan 200 targets): %.1f ms CPU\n",
                afterStart.cpuMs - beforeStart.cpuMs);

    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const Usage end = usageNow();

    using cv::tray::TWakeReason;
    std::printf("waited %d s\n", seconds);
    std::printf("wake-ups: %d (alarm %d, job folder %d, notices %d, clock %d)\n", monitor.wakeUps(),
                monitor.wakeUps(TWakeReason::Alarm), monitor.wakeUps(TWakeReason::JobFolder),
                monitor.wakeUps(TWakeReason::Notice), monitor.wakeUps(TWakeReason::ClockChanged));
    std::printf("planned moments in the window: %d (%d targets)\n", moments, 2 * moments);
    std::printf("voluntary context switches while waiting: %ld\n",
                end.voluntarySwitches - afterStart.voluntarySwitches);
    std::printf("CPU while waiting: %.1f ms\n", end.cpuMs - afterStart.cpuMs);
    std::printf("%s\n%s\n", statusLine("VmRSS").constData(), statusLine("VmHWM").constData());
    return 0;
}
