// Restoring the restore benchmark's copy tree (100,000 files) through the
// restore pages, against `cvrestore --restore --to` on the same archive,
// both timed in this run, alternately. The pages restore into the desktop
// folder (box 3), so that both write every file anew. Run inside the
// benchmark's sandbox by run_restore_pages.sh.
// Usage: bench_restore_pages <archive folder> <cvrestore> [runs]
#include "bench/manager/benchwindow.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "manager/pagerestore.h"
#include "platform/paths.h"
#include "restore/restoreenvironment.h"
#include "support/foundation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Lower middle for an even count; e.g. 4 values give index 1.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at((values.size() - 1) / 2);
}

// Counts files at any depth, not folders; a missing folder gives 0.
qsizetype filesBelow(const QString& folder)
{
    qsizetype n = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++n;
    return n;
}

// Finds the button by object name anywhere below the form; a missing button returns false, so the
// run fails instead of hanging.
bool click(TfCVUI5& form, const QString& name)
{
    auto* button = form.findChild<QAbstractButton*>(name);
    if (!button)
        return false;
    button->click();
    return true;
}

// Open, select all, box 3, Start; true when the restore went back (success).
bool restoreThroughPages(TfCVUI5& form, const QString& archive)
{
    // Each step checks the page it should lead to, so a failure stops at the first page that
    // differs.
    if (!TPageRestore::Of(form)->OpenArchive(archive) || form.CurrentPage() != TPageId::RestoreSelection)
        return false;
    if (!click(form, u"hlStartRestore"_s) || form.CurrentPage() != TPageId::RestoreStart)
        return false;
    auto* box = form.findChild<QAbstractButton*>(u"cbRestoreOption3"_s);
    if (!box)
        return false;
    box->setChecked(true);
    return click(form, u"hlRestoreStart"_s) && form.CurrentPage() == TPageId::RestoreSelection;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_restore_pages <archive folder> <cvrestore> [runs]\n");
        return 2;
    }
    // Windows form with a trailing backslash, the same string cvrestore and OpenArchive get.
    const QString archiveNative = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString archive = platform::toWindowsPath(archiveNative) + u'\\';
    const QString cvrestore = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 3;
    QuietServices services;
    const auto program = StartBenchWindow(services);
    TfCVUI5& form = program->Form();

    // The desktop folder comes from the program's own settings and is made native, so the pages'
    // output can be found and removed between runs.
    const TRestoreEnvironment env = TRestoreEnvironment::FromSettings(form.Core());
    const QString desktop = platform::toNativePath(env.desktopFolder);
    // The restore folder the pages make on the desktop.
    const QString pagesOut = QDir::cleanPath(desktop + u"/Wiederherstellungsordner 'Bench'"_s);
    const QString cliOut = QDir::tempPath() + u"/cvrestore-out"_s;
    QList<qint64> cli, pages;
    qsizetype cliFiles = 0, pagesFiles = 0;
    for (int run = 0; run < runs; ++run) {
        // Both outputs are removed before their timers start, so deleting is never measured.
        QDir(cliOut).removeRecursively();
        QElapsedTimer t;
        t.start();
        QProcess p;
        // cvrestore's errors appear on this program's stderr; its standard output is discarded.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(cvrestore, {u"--restore"_s, archive, u"--to"_s, cliOut});
        // A crash or a nonzero exit code stops the benchmark with status 1.
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "cvrestore failed (%d)\n", p.exitCode());
            return 1;
        }
        cli.append(t.elapsed());

        QDir(pagesOut).removeRecursively();
        t.restart();
        if (!restoreThroughPages(form, archive)) {
            std::fprintf(stderr, "restore through the pages failed (page %d)\n", int(form.CurrentPage()));
            return 1;
        }
        pages.append(t.elapsed());
        std::printf("run %d: cvrestore %lld ms, pages %lld ms\n", run + 1, static_cast<long long>(cli.last()),
                    static_cast<long long>(pages.last()));
        std::fflush(stdout);
    }
    // Counted once, from what the last run left in each folder.
    cliFiles = filesBelow(cliOut);
    pagesFiles = filesBelow(pagesOut);
    // The divisor is at least 1 ms, so a cvrestore median of 0 cannot divide by zero.
    const double ratio = double(median(pages)) / double(std::max<qint64>(median(cli), 1));
    std::printf("files restored: cvrestore %lld, pages %lld\n", static_cast<long long>(cliFiles),
                static_cast<long long>(pagesFiles));
    std::printf("median: cvrestore %lld ms, pages %lld ms, ratio %.2f (target <= 1.10)\n",
                static_cast<long long>(median(cli)), static_cast<long long>(median(pages)), ratio);
    std::printf("restored into: %s\n", qPrintable(pagesOut));
    form.hide();
    // Passes only when both ways restored the same nonzero number of files; the ratio is printed
    // but not checked.
    return cliFiles == pagesFiles && cliFiles > 0 ? 0 : 1;
}
