// bench_zipwriter <level> <source folder> <archive> [password]
// Writes every file below the folder into one archive the way format 1
// (no password) or 4 (password) does; prints the time taken.
// BENCH_THREADS: deflate threads (-1 one per core, the default; 0 none).
#include "archive/zipwriter.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/executorsink.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Each progress call returns at once, so the timed write pays only for the calls themselves.
class NoProgress final : public cv::TProgressDisplay
{
public:
    void ShowProgress() override {}
    void HideProgress() override {}
    void SetJobText(const QString&, const QString&) override {}
    void SetFileProgress(const QString&, qint64, qint64) override {}
    void SetTotalProgress(int) override {}
    void SetBusy(bool) override {}
};

} // namespace

int main(int argc, char** argv)
{
    // C is mapped to / only when no drive table is set in the environment.
    if (qEnvironmentVariableIsEmpty("CORVANE_DRIVES"))
        qputenv("CORVANE_DRIVES", "C=/");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fputs("usage: bench_zipwriter <level> <source folder> <archive> [password]\n", stderr);
        return 2;
    }
    QStringList files;
    // Walks every subfolder and lists files, hidden ones included; folders themselves are not
    // listed.
    QDirIterator it(args.at(2), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(cv::platform::toWindowsPath(it.next()));
    // Sorted Windows paths give the archive the same file order on every run.
    files.sort();

    NoProgress progress;
    cv::TExecutorServices services;
    services.progress = &progress;
    services.settingsStore = QDir::temp().filePath(u"bench_zipwriter.sqlite"_s);
    cv::TExecutor exec(std::move(services), cv::TModeRoutines{});
    cv::TZipWriteSettings settings;
    settings.level = args.at(1).toInt();
    settings.password = args.size() > 4 ? args.at(4) : QString();
    bool threadsGiven = false;
    // threadsGiven is set only when BENCH_THREADS exists and parses as a number; otherwise
    // deflateThreads keeps its default.
    const int threads = qEnvironmentVariableIntValue("BENCH_THREADS", &threadsGiven);
    if (threadsGiven)
        settings.deflateThreads = threads;
    // Any archive left from an earlier run is removed first, so each run writes a new file.
    QFile::remove(args.at(3));
    cv::TExecutorArchiveSink sink(exec);
    QElapsedTimer timer;
    // Only the write itself is timed; listing and sorting the files happened before.
    timer.start();
    const cv::TZipWriteResult r =
        cv::WriteZipArchiveEx(sink, files, cv::platform::toWindowsPath(args.at(3)), settings);
    std::printf("files=%lld saved=%d failed=%d ms=%lld\n", qlonglong(files.size()), r.savedFiles, r.failedFiles,
                qlonglong(timer.elapsed()));
    // Exits with 1 when the writer reports failure, while the printed counts still show how far it
    // got.
    return r.ok ? 0 : 1;
}
