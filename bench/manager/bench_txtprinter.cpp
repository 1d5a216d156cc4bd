// Layout and rendering of long text documents into PDF: 2,500 to 10,000
// lines, each run timed, to see that time grows linearly with the lines.
// Usage: bench_txtprinter [runs]
#include "manager/txtprinter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace cv::manager;

namespace {

// Returns the milliseconds from BeginBlock through Print; building the printer and setting it up
// are not timed.
qint64 printOnce(const QString& path, int lines)
{
    TTxtPrinter printer;
    SetUpManagerTxtPrinter(printer);
    QElapsedTimer clock;
    clock.start();
    printer.BeginBlock();
    for (int i = 0; i < lines; ++i) {
        // The four kinds rotate, so each size has the same mix: 2,500 lines give 625 of each.
        switch (i % 4) {
        case 0:
            printer.AddLine(
                QStringLiteral("Zeile %1: ein gewöhnlicher Satz, der auf eine Zeile passt.").arg(i));
            break;
        case 1:
            printer.AddBullet(QStringLiteral("Punkt %1 mit einem längeren Text, der bei schmaler Seite "
                                             "umbrechen muss, weil er über die Breite hinausgeht, "
                                             "und danach weiterläuft.")
                                  .arg(i));
            break;
        case 2:
            printer.AddFixed(QStringLiteral("   Zugang %1 : ftp.example.org").arg(i));
            break;
        default:
            printer.AddBold(QStringLiteral("Abschnitt %1").arg(i));
        }
    }
    printer.EndBlock();
    QPdfWriter writer(path);
    const TTxtPrintResult result = printer.Print(QStringLiteral("Benchmark"), 1, writer);
    const qint64 ms = clock.elapsed();
    // A failed print still returns its time, so the run counts in the best-of figure.
    if (!result.printed)
        std::fprintf(stderr, "not printed: %s\n", qPrintable(result.error));
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // atoi gives 0 for a non-number, which std::max raises to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    for (int lines : {2500, 5000, 10000}) {
        // -1 marks that no run is done yet; after that the smallest time is kept.
        qint64 best = -1;
        for (int run = 0; run < runs; ++run) {
            // Every run writes the same file name, replacing the previous PDF.
            const qint64 ms = printOnce(dir.filePath(QStringLiteral("bench.pdf")), lines);
            best = best < 0 ? ms : std::min(best, ms);
        }
        std::printf("%6d lines: %5lld ms (best of %d)\n", lines, static_cast<long long>(best), runs);
    }
    return 0;
}
