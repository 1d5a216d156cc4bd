// The job statistics of 5,000 archives: reading the index and building
// the groups and rows, then the statistics page opened and painted at
// 1024 x 768, offscreen. Usage: bench_history [archives]
#include "bench/manager/benchclock.h"
#include "bench/manager/benchjobs.h"
#include "bench/manager/quietservices.h"
#include "manager/model/jobhistory.h"
#include "manager/pagehistory.h"
#include "records/archiveindex.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QTemporaryDir removes the folder and everything written below it when dir goes out of scope
    // at the end of main.
    QTemporaryDir dir;
    // The index where the page reads it: below the data folder beside the job folder.
    const QString logFolder = UseManagerBenchWorld(dir.path()) + u"/../Log/Archives"_s;
    QApplication app(argc, argv);
    // No lower bound: 0 or a non-number writes an empty index, and the size check below still
    // passes; a negative count writes nothing and fails it.
    const int archives = argc > 1 ? std::atoi(argv[1]) : 5000;
    QDir().mkpath(logFolder);
    const QString index = QDir::cleanPath(logFolder + u"/Index.dat"_s);
    {
        // One write of the whole file: the index as the executor leaves it after many runs.
        QString text = u"[*]\r\n"_s;
        QString sections;
        for (int i = 0; i < archives; ++i) {
            // Upper-case hex ids counting up from a fixed base, one per archive, so each id is
            // unique.
            const QString id = QString::number(0x60000000 + i, 16).toUpper();
            // The [*] section maps each id to its archive folder; the per-archive sections are
            // gathered apart and appended after it.
            text += id + u"=O:\\Backups\\Archiv"_s + QString::number(i) + u"\\\r\n"_s;
            // Job names cycle through 50 values, and DateC is the same for each pair of archives;
            // e.g. i = 4 and i = 5 both get 10004.
            sections += u'[' + id + u"]\r\nJobName=Auftrag "_s + QString::number(i % 50) +
                        u"\r\nMediaType=2\r\nMediaName=DVD\r\nFormat=2\r\nDate=6A0"_s +
                        QString::number(10000 + i) + u"\r\nDateC=6A0"_s + QString::number(10000 + i - i % 2) +
                        u"\r\nProcessedCount=12\r\nProcessedSize=4096\r\nExecDuration=00020A000\r\n"
                        "ProcessedCountC=20\r\nProcessedSizeC=8192\r\nExecDurationC=000A1F000\r\n"_s;
        }
        QFile f(index);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // UTF-16 little endian with a byte-order mark, for the whole text in one write.
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        f.write(encoder.encode(text + sections));
    }
    // Started after writing, so only reading and building are timed; wallMs is taken from this
    // start both times, so the second figure includes the read.
    TBenchClock t;
    const QList<TArchiveRecord> records = ReadArchiveIndex(index);
    const qint64 read = t.wallMs();
    const qint64 readCpu = t.cpuMsSinceStart();
    // A fixed German locale keeps the cell texts independent of the machine's locale.
    const QLocale locale(QLocale::German, QLocale::Germany);
    const QList<THistoryGroup> groups = BuildJobHistory(records, locale);
    int cells = 0;
    // Every row's cells are built and counted, so the row formatting is really done and shows in
    // the time.
    for (const THistoryGroup& g : groups)
        for (const THistoryRow& row : g.rows)
            cells += int(row.Cells(locale).size());
    std::printf(
        "%d archives: index read %lld ms (CPU %lld ms), groups, rows and cells %lld ms in all (CPU %lld "
        "ms; %d groups, %d cells)\n",
        archives, read, readCpu, t.wallMs(), t.cpuMsSinceStart(), int(groups.size()), cells);
    // Fewer or more records than written fail the run, after the figures are printed.
    if (records.size() != archives)
        return 1;

    QuietServices services;
    TManagerProgram program(services, {}, TPageRegistry::Product());
    TfCVUI5& form = program.Form();
    ShowAtMenu(form);
    TBenchClock page;
    // Opening and repaint are timed together, from the menu.
    form.OpenPage(TPageId::History);
    form.repaint();
    const qint64 pageMs = page.wallMs();
    const auto* history = dynamic_cast<const TPageHistory*>(form.Page(TPageId::History));
    // -1 when the page is missing; it never equals a group count, so the exit status is then 1.
    const int shownGroups = history ? int(history->Groups().size()) : -1;
    std::printf("statistics page opened and painted: %lld ms (%d groups)\n", pageMs, shownGroups);
    return shownGroups == int(groups.size()) ? 0 : 1;
}
