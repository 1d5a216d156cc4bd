// Time until the job list with 500 jobs is filled: the page opened from the
// menu (file listing, 500 job files read, sorted, pictures and texts) and
// the model alone. Offscreen platform. Usage: bench_joblist [jobs] [runs]
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/launch.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "manager/model/joblist.h"
#include "manager/pagejoblist.h"
#include "bench/benchworld.h"
#include "bench/manager/quietservices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace cv;
using namespace cv::manager;

namespace {

// main calls this before the QApplication is constructed. It sets up the bench world under the
// temporary folder and sets the program folder to its "prog" subfolder, with the trailing slash.
void useWorld(const QTemporaryDir& dir)
{
    const QString root = dir.path();
    UseBenchWorld(root);
    SetProgramFolderOverride(root + QStringLiteral("/prog/"));
}

// Jobs as a user keeps them: elements, two targets with schedules, a run.
void writeJobs(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        // Names count down with four-digit zero padding: with 500 jobs, i = 0 writes "Auftrag
        // 0500.cvj" and i = 499 writes "Auftrag 0001.cvj". Up to 9999 jobs, the names sort like
        // their numbers.
        TIniFile job(folder + QStringLiteral("/Auftrag %1.cvj").arg(count - i, 4, 10, QLatin1Char('0')));
        job.WriteInteger(jobsec::General, jobkey::Category, i % 11);
        // Every job runs on the same day at hour 8, and the minute is i % 60, so the times repeat
        // every 60 jobs.
        job.WriteString(jobsec::General, jobkey::Executed, EncodeHexTimeStamp(QDateTime(QDate(2026, 11, 1), QTime(8, i % 60))));
        // The file count grows by 37 per job: job 3 stores 111.
        job.WriteInteger(jobsec::General, jobkey::FileCount, i * 37);
        for (int f = 0; f < 10; ++f)
            job.WriteString(jobsec::Folder, QStringLiteral("C:\\home\\anna\\Ordner %1\\").arg(f), QStringLiteral(";2"));
        // Both targets are enabled with preset 1 and on-time scheduling. The header comment calls
        // these the two targets with schedules.
        for (int t = 1; t <= 2; ++t) {
            job.WriteBool(TargetSection(t), jobkey::Enabled, true);
            job.WriteInteger(TargetSection(t), jobkey::SchedulePreset, 1);
            job.WriteBool(TargetSection(t), jobkey::ScheduleOnTime, true);
        }
        job.UpdateFile();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // This must be set before the QApplication exists, because the platform plugin is chosen when
    // it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir world;
    useWorld(world);
    QApplication app(argc, argv);
    // Both arguments are at least 1, and a non-numeric argument (atoi gives 0) also becomes 1.
    // This keeps the sorted time lists non-empty for the median and last() below.
    const int jobs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    writeJobs(world.path() + QStringLiteral("/home/.local/share/KAVRENT/Corvane Backup/Config"), jobs);

    QuietServices services;
    TManagerProgram program(services, {}, TPageRegistry::Product());
    TfCVUI5& form = program.Form();
    form.show();
    // This polls in steps of at most 5 ms until the menu is both the current page and built. The
    // measurement always starts from the menu.
    while (form.CurrentPage() != TPageId::Menu || !form.Page(TPageId::Menu))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();

    QList<qint64> pageTimes;
    QList<qint64> modelTimes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        form.OpenPage(TPageId::JobList);
        QCoreApplication::processEvents(); // painted
        pageTimes.append(clock.elapsed());
        // The list must hold exactly one row per job file written; otherwise the run stops with
        // exit code 1, and a missing list is reported as -1.
        const auto* list = form.findChild<QListWidget*>(QStringLiteral("lvJobs"));
        if (!list || list->count() != jobs) {
            std::fprintf(stderr, "the list holds %d jobs instead of %d\n", list ? list->count() : -1, jobs);
            return 1;
        }
        // Going back to the menu makes the next run open the job list page anew.
        form.Back();
        QCoreApplication::processEvents();

        clock.restart();
        // This times only FillJobList on the same folder and media table, without the page; only
        // its duration is kept.
        const auto items = FillJobList(form.Startup().jobFolder, form.MediaTable(), {});
        modelTimes.append(clock.elapsed());
    }
    // After sorting, index size/2 is the median: with 10 runs, index 5 is the upper of the two
    // middle values. last() is the maximum.
    std::sort(pageTimes.begin(), pageTimes.end());
    std::sort(modelTimes.begin(), modelTimes.end());
    std::printf("job list with %d jobs, %d runs: page opened and filled median %lld ms, max %lld ms "
                "(first opening included); model alone median %lld ms\n",
                jobs, runs, static_cast<long long>(pageTimes[pageTimes.size() / 2]),
                static_cast<long long>(pageTimes.last()),
                static_cast<long long>(modelTimes[modelTimes.size() / 2]));
    return 0;
}
