// Nothing lost across a crash: the real cvexec is killed right after each
// commit point of a run (every rename, through a preloaded shim), then a
// normal run follows, and cvrestore must verify and restore every file with
// its newest content. Also full file systems, a damaged version store and a
// run request after a kill.
#include "jobmodel/inifile.h"
#include "jobmodel/spooler.h"
#include "support/foundation.h"
#include "testsupport/backupworld.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::ProgramResult;
using cvtest::programPath;
using cvtest::readFile;
using cvtest::runProgram;

struct Source
{
    QString job;
    QString relative;
    QByteArray data;
};

class CrashSafety : public cvtest::BackupWorld
{
protected:
    CrashSafety()
    {
        sandbox.setDrives(u"C=/;B=%R/B"_s);
        sandbox.makeDir(u"B"_s);
        core.WriteInteger(u"Options"_s, u"MirrorCleanupDelay"_s, -1);
    }

    // Job `name` over src/<name> with three files, on media set 1.
    void addJob(const QString& name)
    {
        put(name, u"a.txt"_s, "alpha " + name.toUtf8());
        put(name, u"sub/b.bin"_s, cvtest::noise(70000, 3));
        put(name, u"sub/deep/c.txt"_s, QByteArray(3000, 'c'));
        TIniFile job(sandbox.jobFile(name));
        job.WriteString(u"Folder"_s, win(sandbox.path(u"src/"_s + name)) + u'\\', u";2"_s);
        job.WriteBool(TargetSection(1), u"Enabled"_s, true);
        ASSERT_TRUE(job.UpdateFile());
        jobs.append(name);
    }
    void put(const QString& job, const QString& relative, const QByteArray& data)
    {
        sandbox.writeFile(u"src/"_s + job + u'/' + relative, data);
        for (Source& s : sources) {
            if (s.job == job && s.relative == relative) {
                s.data = data;
                return;
            }
        }
        sources.append({job, relative, data});
    }
    // Changes one file and adds one in every job, after the scan second
    // of the run before.
    void changeSources()
    {
        QThread::msleep(1100);
        for (const QString& job : std::as_const(jobs)) {
            put(job, u"a.txt"_s, "changed " + job.toUtf8());
            put(job, u"neu.txt"_s, "new file of " + job.toUtf8());
        }
    }
    void useFormat(int format)
    {
        useMediaSet({.caption = u"Platte"_s, .letter = u"B"_s, .mode = 1, .folder = u"Sicherung"_s}, format);
    }

    // What a run may change: the medium and the data folder.
    QStringList stateFolders() const { return {sandbox.path(u"B"_s), sandbox.dataDir()}; }
    void saveState(const QString& name)
    {
        for (const QString& folder : stateFolders()) {
            const QString copy = sandbox.path(u"state-"_s + name) + folder;
            QDir().mkpath(QFileInfo(copy).absolutePath());
            QDir(copy).removeRecursively();
            ASSERT_EQ(runProgram(u"/bin/cp"_s, {u"-a"_s, folder, copy}).exitCode, 0);
        }
    }
    void loadState(const QString& name)
    {
        for (const QString& folder : stateFolders()) {
            QDir(folder).removeRecursively();
            ASSERT_EQ(runProgram(u"/bin/cp"_s, {u"-a"_s, sandbox.path(u"state-"_s + name) + folder, folder}).exitCode,
                      0);
        }
        ClearSpoolerList(core);
        SetSpoolerPresent(core, false);
        ClearLastActivity(core);
    }

    void queueJobs()
    {
        for (const QString& job : std::as_const(jobs)) {
            if (!IsJobQueued(core, job))
                ASSERT_TRUE(AddSpoolerEntry(core, job, 4, u"11111"_s, QDateTime::currentDateTime()));
        }
    }
    // "cvexec /11" with the shim preloaded and the given settings of it.
    ProgramResult runSpooler(const QList<std::pair<const char*, QString>>& shim = {})
    {
        qputenv("LD_PRELOAD", QFile::encodeName(programPath(u"executor_killshim.so"_s)));
        qputenv("CV_KILL_UNDER", QFile::encodeName(sandbox.root() + u'/'));
        for (const auto& [name, value] : shim)
            qputenv(name, value.toUtf8());
        ProgramResult r = runProgram(programPath(u"cvexec"_s), {u"/11"_s}, {}, 120000);
        for (const char* name : {"LD_PRELOAD", "CV_KILL_UNDER", "CV_KILL_LOG", "CV_KILL_AT"})
            qunsetenv(name);
        return r;
    }
    // The commit points of one run from the state `name`: the new name of
    // each rename, in order.
    QStringList commitPoints(const QString& name)
    {
        loadState(name);
        queueJobs();
        const QString log = sandbox.path(u"renames.log"_s);
        QFile::remove(log);
        const ProgramResult r = runSpooler({{"CV_KILL_LOG", log}});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        QStringList points;
        for (const QString& line : QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts))
            points.append(line.section(u' ', 1).mid(sandbox.root().size()));
        return points;
    }
    // A normal run, then every job's backup verifies and restores with the
    // sources' newest content. The number of failed checks.
    int expectWholeAfterNormalRun(const QString& trace)
    {
        SCOPED_TRACE(trace.toStdString());
        const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_result()->total_part_count();
        queueJobs();
        const ProgramResult r = runSpooler();
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(ReadSpoolerEntries(core).isEmpty());
        for (const QString& job : std::as_const(jobs)) {
            const ProgramResult v = cvrestore({u"--verify"_s, sandbox.path(u"B/Sicherung/"_s + job)});
            EXPECT_EQ(v.exitCode, 0) << v.out.constData() << v.err.constData() << protocol().toStdString();
            const QString out = sandbox.path(u"restored/"_s + job);
            QDir(out).removeRecursively();
            const ProgramResult x =
                cvrestore({u"--restore"_s, u"B:\\Sicherung\\"_s + job + u"\\Restore.egg"_s, u"--to"_s, out});
            EXPECT_EQ(x.exitCode, 0) << x.out.constData() << x.err.constData();
            for (const Source& s : std::as_const(sources)) {
                if (s.job == job)
                    EXPECT_EQ(readFile(out + sandbox.path(u"src/"_s + job + u'/' + s.relative)), s.data)
                        << qPrintable(s.relative);
            }
        }
        return ::testing::UnitTest::GetInstance()->current_test_result()->total_part_count() - failuresBefore;
    }

    // Kills the run right after each of its commit points in turn; each
    // time the normal run after it must leave everything restorable.
    void killAtEveryCommitPoint()
    {
        ASSERT_TRUE(runJobs());
        changeSources();
        saveState(u"changed"_s);
        const QStringList points = commitPoints(u"changed"_s);
        ASSERT_GE(points.size(), 5) << points.join(u'\n').toStdString();
        int failedPoints = 0;
        for (int k = 1; k <= points.size(); ++k) {
            loadState(u"changed"_s);
            queueJobs();
            const ProgramResult killed = runSpooler({{"CV_KILL_AT", QString::number(k)}});
            EXPECT_FALSE(killed.finished) << "not killed at " << k;
            SetSpoolerPresent(core, false);
            ClearLastActivity(core);
            if (expectWholeAfterNormalRun(u"killed after commit %1 of %2: %3"_s.arg(k).arg(points.size()).arg(points[k - 1]))
                > 0)
                ++failedPoints;
        }
        std::printf("commit points: %lld, failed: %d\n", qlonglong(points.size()), failedPoints);
    }
    bool runJobs()
    {
        queueJobs();
        const ProgramResult r = runSpooler();
        return r.exitCode == 0 && ReadSpoolerEntries(core).isEmpty();
    }

    QStringList jobs;
    QList<Source> sources;
};

TEST_F(CrashSafety, CopyTreeUpdateRunKilledAtEveryCommitPoint)
{
    addJob(u"J"_s);
    useFormat(2);
    killAtEveryCommitPoint();
}

TEST_F(CrashSafety, ZipUpdateRunKilledAtEveryCommitPoint)
{
    addJob(u"J"_s);
    useFormat(1);
    killAtEveryCommitPoint();
}

TEST_F(CrashSafety, TwoQueuedJobsKilledAtEveryCommitPoint)
{
    addJob(u"J"_s);
    addJob(u"K"_s);
    useFormat(2);
    killAtEveryCommitPoint();
}

} // namespace
