// A day protocol of about 50 MB (500,000 lines): reading it, and a change
// of category, job or search text. Usage: bench_protocol [lines]
#include "bench/manager/benchclock.h"
#include "manager/model/protocolview.h"
#include "records/protocolformat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // No lower bound: 0 lines gives an empty file, and the division by lines inside the loop never
    // runs.
    const int lines = argc > 1 ? std::atoi(argv[1]) : 500000;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"2026-05-02.csl"_s);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QDateTime start(QDate(2026, 5, 2), QTime(0, 0));
        QByteArray chunk;
        for (int i = 0; i < lines; ++i) {
            // Times spread evenly over 86,000,000 ms; e.g. 500,000 lines give a step of 172 ms,
            // and the qint64 product avoids int overflow.
            const QDateTime t = start.addMSecs(qint64(i) * 86000000 / lines);
            // A job-begin line every 5,000 lines, naming one of 20 jobs in turn; e.g. i = 105,000
            // gives job 1.
            if (i % 5000 == 0)
                chunk += FormatProtocolLine(t, TProtocolLevel::JobBegin, u"Auftrag %1"_s.arg(i / 5000 % 20));
            // Levels cycle through the values 1 to 5.
            const auto level = TProtocolLevel(1 + i % 5);
            chunk +=
                FormatProtocolLine(t, level,
                                   u"Datei gesichert:\u00A0C:\\home\\anna\\Dokumente\\Projekte\\Ordner %1\\"
                                   "Bericht über das Vorhaben Nummer %2.odt"_s.arg(i % 97)
                                       .arg(i));
            // Written in chunks of just over 1 MiB to keep memory low; the rest is written after
            // the loop.
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
        std::printf("day file: %d lines, %.1f MB\n", lines, double(f.size()) / 1e6);
    }
    TBenchClock t;
    TProtocolDay day;
    // Load and the default filter are timed together as the opening figure.
    day.Load(path);
    QList<int> shown = day.Filter({});
    std::printf("open (read, parse, default filter): %lld ms (CPU %lld ms), %lld rows\n", t.wallMs(),
                t.cpuMsSinceStart(), qlonglong(shown.size()));
    // All four filters set the five flags to true, so only the last two fields, a job name and a
    // search text, vary.
    const struct
    {
        const char* what;
        TProtocolFilter filter;
    } changes[] = {
        {"all categories", {true, true, true, true, true, {}, {}}},
        {"job filter", {true, true, true, true, true, u"Auftrag 7"_s, {}}},
        {"first search of the day", {true, true, true, true, true, {}, u"nummer 4711"_s}},
        {"second search", {true, true, true, true, true, {}, u"12:00"_s}},
    };
    for (const auto& c : changes) {
        t.restart();
        shown = day.Filter(c.filter);
        std::printf("%s: %lld ms (CPU %lld ms), %lld rows\n", c.what, t.wallMs(), t.cpuMsSinceStart(),
                    qlonglong(shown.size()));
    }
    return 0;
}
