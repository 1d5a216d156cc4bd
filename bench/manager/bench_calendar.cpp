// The backup calendar with 40 jobs of five scheduled targets each:
// (1) the rows of every middle day of a year over jobs read once, as the
// page does; with "files" also over the job files read for every day;
// (2) one step of the calendar page with its repaint at 1024 x 768,
// offscreen. Run by hand: bench_calendar [jobs] [runs] [files].
#include "bench/manager/benchjobs.h"
#include "bench/manager/quietservices.h"
#include "manager/model/backupcalendar.h"
#include "manager/pagebackupcalendar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Characters of all rows, so that nothing is optimised away.
template <class Jobs> qsizetype yearOfRows(const Jobs& jobs)
{
    const TTargetSelection enabled{true, true, true, true, true};
    qsizetype characters = 0;
    for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1))
        for (const TCalendarDay& d : BuildCalendar(jobs, enabled, day))
            for (const QString& row : CalendarDayRows(d))
                characters += row.size();
    return characters;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir world;
    const QString jobFolder = UseManagerBenchWorld(world.path());
    QApplication app(argc, argv);
    const int jobCount = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const bool files = argc > 3 && QByteArray(argv[3]) == "files";
    const QStringList paths = WriteScheduledJobs(jobFolder, jobCount);
    EnableAllMediaSets();
    QTextStream out(stdout);

    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        QList<TJobSchedule> jobs;
        for (const QString& path : paths)
            jobs.append(ReadJobSchedule(TIniFile(path)));
        const qsizetype characters = yearOfRows(jobs);
        out << "run " << r + 1 << ": 365 middle days, " << jobCount << " jobs read once: " << t.elapsed()
            << " ms (" << characters << " characters)\n";
    }
    if (files) {
        QElapsedTimer t;
        t.start();
        const qsizetype characters = yearOfRows(paths);
        out << "365 middle days, " << jobCount << " jobs read for every day: " << t.elapsed() << " ms ("
            << characters << " characters)\n";
    }
    out.flush();

    QuietServices services;
    TManagerProgram program(services, {}, TPageRegistry::Product());
    TfCVUI5& form = program.Form();
    ShowAtMenu(form);
    form.OpenPage(TPageId::BackupCalendar);
    QCoreApplication::processEvents();
    auto* page = dynamic_cast<TPageBackupCalendar*>(form.Page(TPageId::BackupCalendar));
    if (!page || page->RowText(1, 0).isEmpty()) {
        out << "the calendar shows no jobs\n";
        return 1;
    }
    QList<qint64> steps;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        page->Step(i < 30 ? 1 : -1);
        form.repaint();
        steps.append(t.nsecsElapsed() / 1000);
    }
    std::sort(steps.begin(), steps.end());
    out << "calendar step with repaint at 1024x768, " << jobCount << " jobs, 60 steps: median "
        << steps[steps.size() / 2] / 1000.0 << " ms, max " << steps.last() / 1000.0 << " ms\n";
    return 0;
}
