#pragma once

#include "bench/benchworld.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/launch.h"
#include "jobmodel/mediaset.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "support/foundation.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

// A throw-away world for the management program below `root`; returns its job folder.
inline QString UseManagerBenchWorld(const QString& root)
{
    UseBenchWorld(root);
    cv::SetProgramFolderOverride(root + QStringLiteral("/prog/"));
    return root + QStringLiteral("/home/.local/share/KAVRENT/Corvane Backup/Config");
}

// Shows the window at 1024 x 768 and waits until the menu is up.
inline void ShowAtMenu(cv::manager::TfCVUI5& form)
{
    using cv::manager::TPageId;
    form.resize(1024, 768);
    form.show();
    while (form.CurrentPage() != TPageId::Menu || !form.Page(TPageId::Menu))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
}

// Jobs whose five targets are all scheduled (presets, start-up, shutdown,
// hourly repeats spread over the jobs), for the plan and calendar benchmarks.
inline QStringList WriteScheduledJobs(const QString& folder, int count)
{
    using namespace cv;
    QDir().mkpath(folder);
    QStringList paths;
    for (int j = 0; j < count; ++j) {
        const QString path = folder + QStringLiteral("/Auftrag %1.cvj").arg(j, 4, 10, QLatin1Char('0'));
        TIniFile job(path);
        job.WriteInteger(jobsec::General, jobkey::Category, j % 11);
        for (int n = 1; n <= TargetCount; ++n) {
            const QString s = TargetSection(n);
            job.WriteInteger(s, jobkey::Enabled, 1);
            job.WriteInteger(s, jobkey::SchedulePreset, 1 + (j + n) % 10);
            job.WriteInteger(s, jobkey::ScheduleStartup, n == 1);
            job.WriteInteger(s, jobkey::ScheduleShutdown, n == 2);
            job.WriteInteger(s, jobkey::ScheduleOnTime, 1);
            job.WriteInteger(s, jobkey::ScheduleTimeRepeat, (j + n) % 3 == 0);
            job.WriteString(s, jobkey::ScheduleTimeValue,
                            EncodeHexTimeOfDay(QTime((j * 7 + n) % 24, (n * 15) % 60)));
        }
        job.UpdateFile();
        paths.append(path);
    }
    return paths;
}

// All five media sets set up and enabled, in the management program's store.
inline void EnableAllMediaSets()
{
    cv::TFoundation core;
    cv::manager::ConfigureCore(core);
    core.Open();
    for (int n = 1; n <= 5; ++n) {
        const QString s = cv::MediaSetSection(n);
        core.WriteBool(s, QStringLiteral("SetupDone"), true);
        core.WriteBool(s, QStringLiteral("MediaEnabled"), true);
        core.WriteInteger(s, QStringLiteral("MediaType"), n == 5 ? 1 : n);
        core.WriteString(s, QStringLiteral("Caption"), QStringLiteral("Medium %1").arg(n));
        core.WriteString(s, QStringLiteral("DriveLetter"), QString(QChar(u'K' + n)));
    }
    core.WriteString(QStringLiteral("Info"), QStringLiteral("FirstRunDone"), QStringLiteral("6A000000"));
}
