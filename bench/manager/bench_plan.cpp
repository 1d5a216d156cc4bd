// Time until the backup plan with 200 jobs is open and painted at
// 1024 x 768, offscreen, from the job list. Run by hand: bench_plan [jobs] [runs].
#include "bench/manager/benchjobs.h"
#include "bench/manager/quietservices.h"
#include "manager/pagebackupplan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir world;
    const QString jobFolder = UseManagerBenchWorld(world.path());
    QApplication app(argc, argv);
    const int jobCount = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    // All jobs are on disk before the program starts, so every opening sees jobCount jobs.
    WriteScheduledJobs(jobFolder, jobCount);
    EnableAllMediaSets();

    QuietServices services;
    TManagerProgram program(services, {}, TPageRegistry::Product());
    TfCVUI5& form = program.Form();
    ShowAtMenu(form);
    // Each timed opening starts from the job list; Back returns there between runs.
    form.OpenPage(TPageId::JobList);
    QCoreApplication::processEvents();

    QTextStream out(stdout);
    QList<qint64> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // Open and repaint are timed together; the first opening also pays for whatever is built
        // the first time.
        form.OpenPage(TPageId::BackupPlan);
        form.repaint();
        times.append(t.elapsed());
        const auto* page = dynamic_cast<const TPageBackupPlan*>(form.Page(TPageId::BackupPlan));
        // One card per job is required in every run; otherwise the count (-1 without a page) is
        // printed and the exit status is 1.
        if (!page || page->Cards().size() != qsizetype(jobCount)) {
            out << "the plan holds " << (page ? page->Cards().size() : -1) << " cards instead of " << jobCount
                << "\n";
            return 1;
        }
        // Outside the timed span, as is the event processing after it.
        form.Back();
        QCoreApplication::processEvents();
    }
    // For an even count the upper middle is taken; e.g. 10 runs give index 5.
    std::sort(times.begin(), times.end());
    out << "plan with " << jobCount << " jobs, " << runs << " openings: median " << times[times.size() / 2]
        << " ms, max " << times.last() << " ms (first opening included)\n";
    return 0;
}
