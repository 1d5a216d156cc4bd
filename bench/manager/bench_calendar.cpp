// The backup calendar's rows for every middle day of a year: 40 jobs with
// five scheduled targets each. Run by hand: bench_calendar [jobs] [runs].
#include "../benchworld.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "manager/model/backupcalendar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace cv;
using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int jobCount = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir root;
    UseBenchWorld(root.path());
    QStringList jobs;
    for (int j = 0; j < jobCount; ++j) {
        const QString path = root.path() + u"/Job%1.cvj"_s.arg(j);
        TIniFile job(path);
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
        jobs.append(path);
    }
    const TTargetSelection enabled{true, true, true, true, true};
    QTextStream out(stdout);
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        qsizetype characters = 0;
        for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1))
            for (const TCalendarDay& d : BuildCalendar(jobs, enabled, day))
                for (const QString& row : manager::CalendarDayRows(d))
                    characters += row.size();
        out << "run " << r + 1 << ": 365 middle days, " << jobCount << " jobs: " << t.elapsed() << " ms ("
            << characters << " characters)\n";
    }
    return 0;
}
