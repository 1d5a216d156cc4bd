// Runs one copy-tree target (format 2, update mode, hard disk) over a source
// folder in-process, the way the spooler does: CollectFiles mode 4 (in
// folder order), RunTarget. Prints the times. The state (settings store, job
// file, backups) lives in <work>, so a second call is an update run.
//
//   bench_copytree <work folder> <source folder>
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/spooler/spooler.h"
#include "executor/target/targetrun.h"
#include "jobmodel/filecollection.h"
#include "jobmodel/inifile.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

// Notifier whose Notify ignores both arguments, so the executor's notifications go nowhere during
// the benchmark.
class Quiet final : public TNotifier
{
public:
    void Notify(int, int) override {}
};

// Spooler routine that hands the executor to a stored callable; main uses it to put the timed
// collection and target run inside the executor's spooler step.
class Body final : public TSpoolerRoutine
{
public:
    explicit Body(std::function<void(TExecutor&)> f) : m_f(std::move(f)) {}
    // The body gets the executor itself, so it can fill the executor's state before calling
    // RunTargetEx with it.
    void SpoolerRun(TExecutor& e) override { m_f(e); }

private:
    std::function<void(TExecutor&)> m_f;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly two arguments; any other count prints the usage and exits with 2, apart from the 1
    // of a failed run.
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_copytree <work folder> <source folder>\n");
        return 2;
    }
    // Made absolute so the environment variables and the drive table below do not depend on the
    // current folder.
    const QString work = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QFileInfo source(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(work + u"/home"_s);
    QDir().mkpath(work + u"/tgt"_s);
    // Unlike UseBenchWorld, the paths go through QFile::encodeName (the file system encoding), and
    // TMPDIR is left as it is.
    qputenv("HOME", QFile::encodeName(work + u"/home"_s));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work + u"/home/.local/share"_s));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work + u"/home/.config"_s));
    qputenv("XDG_STATE_HOME", QFile::encodeName(work + u"/home/.local/state"_s));
    qputenv("CORVANE_HKCU", QFile::encodeName(work + u"/hkcu.sqlite"_s));
    qputenv("CORVANE_POWER", "dryrun");
    // S maps to the folder that holds the source, not the source itself; e.g. source /data/photos
    // gives S=/data, and the job below names S:\photos\.
    qputenv("CORVANE_DRIVES",
            QFile::encodeName(u"C=/;S="_s + source.absolutePath() + u";T="_s + work + u"/tgt"_s));

    {
        // Scoped, so the foundation object is gone before the job file is written and the executor
        // is built.
        TFoundation core;
        ConfigureFoundation(core);
        core.Open();
        // Media set 1 uses the same number as the Target#1 section of the job and the target
        // number passed to RunTargetEx.
        const QString ms = u"MediaSet\\1"_s;
        core.WriteBool(ms, u"SetupDone"_s, true);
        core.WriteBool(ms, u"MediaEnabled"_s, true);
        core.WriteInteger(ms, u"MediaType"_s, 1);
        core.WriteString(ms, u"Caption"_s, u"Bench"_s);
        core.WriteString(ms, u"DriveLetter"_s, u"T"_s);
        core.WriteInteger(ms, u"Format"_s, 2);
        core.WriteInteger(ms, u"Mode"_s, 1);
        core.WriteString(ms, u"Folder"_s, u"Backups"_s);
        core.WriteBool(u"Options"_s, u"UserGrouping"_s, false);
        core.WriteBool(u"Options"_s, u"CategoryGrouping"_s, false);
    }
    // Native path of the job in the configuration folder below the work home; the executor later
    // gets its Windows form through toWindowsPath.
    const QString jobNative = work + u"/home/.local/share/KAVRENT/Corvane Backup/Config/Bench.cvj"_s;
    QDir().mkpath(QFileInfo(jobNative).path());
    {
        TIniFile job(jobNative);
        // One folder entry: the source as seen on drive S, with a trailing backslash, and the same
        // ";2" value the collection benchmark writes.
        job.WriteString(u"Folder"_s, u"S:\\"_s + source.fileName() + u"\\"_s, u";2"_s);
        job.WriteString(u"Target#1"_s, u"Enabled"_s, u"1"_s);
        // Written to disk before CollectFiles reads the job by its native path.
        job.UpdateFile();
    }

    Quiet notifier;
    // Power, progress and message display get sinks that drop every byte array; the message
    // display also gets an empty first argument.
    platform::DryRunPowerControl power{[](const QByteArray&) {}};
    THeadlessProgress progress{[](const QByteArray&) {}, false};
    TAnsweredMessageDisplay messages{{}, [](const QByteArray&) {}};
    TExecutorServices services;
    services.notifier = &notifier;
    services.power = &power;
    services.progress = &progress;
    services.messages = &messages;
    TModeRoutines routines;
    // Set inside the spooler body and read after exec.Run returns, hence captured by reference; if
    // the body never runs they print as zero.
    qint64 collectMs = 0, runMs = 0;
    TTargetOutcome outcome;
    qsizetype files = 0;
    routines.spooler = std::make_unique<Body>([&](TExecutor& e) {
        QElapsedTimer t;
        t.start();
        TCollectResult r;
        // The files found become the executor's selection before the target run starts.
        CollectFiles(jobNative, cmTargetRun, r);
        e.State().selectedFiles = SelectionOf(r.files);
        files = r.files.size();
        // restart returns the collection time and starts timing the run, so the two spans do not
        // overlap.
        collectMs = t.restart();
        outcome = RunTargetEx(e, platform::toWindowsPath(jobNative), 1, QDateTime::currentDateTime());
        runMs = t.elapsed();
    });
    TExecutor exec(std::move(services), std::move(routines));
    // The printed figures come from the spooler body, so they are only meaningful after this call
    // returns.
    exec.Run({u"/11"_s});
    std::printf("files=%lld saved=%d errors=%d bytes=%lld collect_ms=%lld run_ms=%lld total_ms=%lld success=%d\n",
                qlonglong(files), outcome.savedCount, outcome.errorCount, qlonglong(outcome.savedBytes),
                qlonglong(collectMs), qlonglong(runMs), qlonglong(collectMs + runMs), outcome.success ? 1 : 0);
    // 0 on success and 1 otherwise; 2 stays reserved for wrong usage.
    return outcome.success ? 0 : 1;
}
