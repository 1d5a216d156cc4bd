// Nothing lost across a crash: the real cvexec is killed right after each
// commit point of a run (every rename, through a preloaded shim), then a
// normal run follows, and cvrestore must verify and restore every file with
// its newest content. Also full file systems, a damaged version store and a
// run request after a kill.
#include "jobmodel/inifile.h"
#include "jobmodel/spooler.h"
#include "support/foundation.h"
#include "testsupport/backupworld.h"

#include <QDeadlineTimer>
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

using cvtest::programPath;
using cvtest::ProgramResult;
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
    // A source file. The files a job starts with carry an old time, so that
    // only later changes are newer than a run's start second.
    void put(const QString& job, const QString& relative, const QByteArray& data)
    {
        const QString native = sandbox.writeFile(u"src/"_s + job + u'/' + relative, data);
        if (!jobs.contains(job))
            cvtest::setFileTime(native);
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
            ASSERT_EQ(runProgram(u"/bin/cp"_s, {u"-a"_s, sandbox.path(u"state-"_s + name) + folder, folder})
                          .exitCode,
                      0);
        }
        ClearSpoolerList(core);
        SetSpoolerPresent(core, false);
        ClearLastActivity(core);
    }

    void queueJobs()
    {
        for (const QString& job : std::as_const(jobs)) {
            if (!IsJobQueued(core, job)) {
                ASSERT_TRUE(AddSpoolerEntry(core, job, 4, u"11111"_s, QDateTime::currentDateTime()));
            }
        }
    }
    // "cvexec /11" with the shim preloaded and the given settings of it.
    ProgramResult runSpooler(const QList<std::pair<const char*, QString>>& shim = {})
    {
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        qputenv("LD_PRELOAD", QFile::encodeName(programPath(u"executor_killshim.so"_s)));
        qputenv("CV_KILL_UNDER", QFile::encodeName(sandbox.root() + u'/'));
        // A sanitized cvexec would refuse a library loaded ahead of its runtime.
        qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
        for (const auto& [name, value] : shim)
            qputenv(name, value.toUtf8());
        ProgramResult r = runProgram(programPath(u"cvexec"_s), {u"/11"_s}, {}, 120000);
        for (const char* name : {"LD_PRELOAD", "CV_KILL_UNDER", "CV_KILL_LOG", "CV_KILL_AT"})
            qunsetenv(name);
        if (asan.isEmpty())
            qunsetenv("ASAN_OPTIONS");
        else
            qputenv("ASAN_OPTIONS", asan);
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
        int failed = 0;
        const auto check = [&](bool ok, const QByteArray& detail) {
            if (!ok) {
                ++failed;
                ADD_FAILURE() << trace.toStdString() << ": " << detail.constData();
            }
        };
        queueJobs();
        const ProgramResult r = runSpooler();
        check(r.exitCode == 0, "normal run: " + r.err);
        check(ReadSpoolerEntries(core).isEmpty(), "entries left");
        for (const QString& job : std::as_const(jobs)) {
            const ProgramResult v = cvrestore({u"--verify"_s, sandbox.path(u"B/Sicherung/"_s + job)});
            check(v.exitCode == 0, "verify " + job.toUtf8() + ": " + v.out + v.err);
            const QString out = sandbox.path(u"restored/"_s + job);
            QDir(out).removeRecursively();
            const ProgramResult x =
                cvrestore({u"--restore"_s, u"B:\\Sicherung\\"_s + job + u"\\Restore.egg"_s, u"--to"_s, out});
            check(x.exitCode == 0, "restore " + job.toUtf8() + ": " + x.out + x.err);
            for (const Source& s : std::as_const(sources)) {
                if (s.job == job)
                    check(readFile(out + sandbox.path(u"src/"_s + job + u'/' + s.relative)) == s.data,
                          "restored content of " + s.relative.toUtf8());
            }
        }
        return failed;
    }

    // Kills the run right after each of its commit points in turn; each
    // time the normal run after it must leave everything restorable.
    // Commit points `first`, `first + step`, ...: a long table split in
    // parts runs side by side under ctest.
    void killAtEveryCommitPoint(int first = 1, int step = 1)
    {
        // The collection takes the change time as well, which setting the old
        // time made now: a run starting in that second would save the files
        // again next time, and the number of commit points would vary.
        QThread::msleep(1100);
        ASSERT_TRUE(runJobs());
        changeSources();
        saveState(u"changed"_s);
        const QStringList points = commitPoints(u"changed"_s);
        ASSERT_GE(points.size(), 5) << points.join(u'\n').toStdString();
        int failedPoints = 0;
        for (int k = first; k <= points.size(); k += step) {
            loadState(u"changed"_s);
            queueJobs();
            const ProgramResult killed = runSpooler({{"CV_KILL_AT", QString::number(k)}});
            EXPECT_FALSE(killed.finished) << "not killed at " << k;
            SetSpoolerPresent(core, false);
            ClearLastActivity(core);
            if (expectWholeAfterNormalRun(
                    u"killed after commit %1 of %2: %3"_s.arg(k).arg(points.size()).arg(points[k - 1])) > 0)
                ++failedPoints;
        }
        std::printf("commit points: %lld, failed: %d\n%s\n", qlonglong(points.size()), failedPoints,
                    qPrintable(points.join(u'\n')));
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

// Odd and even commit points as two tests.
class TwoQueuedJobs : public CrashSafety, public ::testing::WithParamInterface<int>
{
};

TEST_P(TwoQueuedJobs, KilledAtEveryCommitPoint)
{
    addJob(u"J"_s);
    addJob(u"K"_s);
    useFormat(2);
    killAtEveryCommitPoint(GetParam(), 2);
}

INSTANTIATE_TEST_SUITE_P(OddAndEven, TwoQueuedJobs, ::testing::Values(1, 2));

TEST_F(CrashSafety, ADamagedVersionStoreFallsBackToItsCopyOrStartsAgain)
{
    addJob(u"J"_s);
    useFormat(2);
    ASSERT_TRUE(runJobs());
    changeSources();
    ASSERT_TRUE(runJobs()); // now both files have a .~bak copy
    const QString store = sandbox.dataDir() + u"/Log/Archives/Storage"_s;
    const auto damage = [](const QString& path, int lines) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("\xEF\xBB\xBF");
        for (int i = 0; i < lines; ++i)
            f.write("kaputt\x01\r\n");
    };

    // The key file damaged: the backup copies serve, and every job saves
    // all its files once (the copies may be one save old).
    damage(store + u".key"_s, 1);
    put(u"J"_s, u"a.txt"_s, "third");
    QThread::msleep(1100);
    ASSERT_TRUE(runJobs()) << protocol().toStdString();
    QString p = protocol();
    EXPECT_TRUE(p.contains(u"Protokolldaten waren beschädigt, die Sicherungskopie wird verwendet"_s));
    EXPECT_TRUE(p.contains(u"Vollständige Datensicherung forciert"_s));
    EXPECT_FALSE(p.contains(u"Ausführung anstehender Aufträge abgebrochen"_s));
    EXPECT_EQ(expectWholeAfterNormalRun(u"after the fallback"_s), 0);

    // Nothing readable: a new store, with errors in the protocol, and the
    // backup goes on.
    damage(store + u".key"_s, 1);
    damage(store + u".key.~bak"_s, 2);
    damage(store + u".dat"_s, 3);
    damage(store + u".dat.~bak"_s, 4);
    ASSERT_TRUE(runJobs()) << protocol().toStdString();
    p = protocol();
    EXPECT_TRUE(p.contains(u"Beim Lesen der Protokolldaten ist ein Fehler aufgetreten (7)"_s));
    EXPECT_TRUE(p.contains(u"Protokolldaten werden neu angelegt"_s));
    EXPECT_EQ(expectWholeAfterNormalRun(u"after a new store"_s), 0);
}

// After a killed spooler its entry stays queued: once the flags are stale,
// a run request starts a spooler for it.
TEST_F(CrashSafety, ARunRequestAfterAKillStartsTheSpooler)
{
    addJob(u"J"_s);
    useFormat(2);
    ASSERT_TRUE(runJobs());
    changeSources();
    queueJobs();
    ASSERT_FALSE(runSpooler({{"CV_KILL_AT", u"1"_s}}).finished);
    ASSERT_TRUE(IsJobQueued(core, u"J"_s));
    ASSERT_TRUE(SpoolerPresent(core));
    WriteLastActivity(core, QDateTime::currentDateTime().addSecs(-600));

    const ProgramResult r = runProgram(programPath(u"cvexec"_s), {u"/EXECJOB"_s, u"J"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The spooler it started runs on its own.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && (IsJobQueued(core, u"J"_s) || SpoolerPresent(core)))
        QThread::msleep(100);
    EXPECT_FALSE(IsJobQueued(core, u"J"_s));
    EXPECT_FALSE(SpoolerPresent(core));
    const ProgramResult v = cvrestore({u"--verify"_s, sandbox.path(u"B/Sicherung/J"_s)});
    EXPECT_EQ(v.exitCode, 0) << v.out.constData();
    EXPECT_TRUE(v.out.contains("4 ok, 0 geändert, 0 fehlend, 0 beschädigt")) << v.out.constData();
}

// A small file system of its own, where the test may mount one.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString& folder, const QByteArray& size) : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, ("size=" + size).constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool resize(const QByteArray& size)
    {
        return ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_REMOUNT, ("size=" + size).constData()) == 0;
    }
    // Fills the file system up to the last byte.
    void fill(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.write(block.left(1));
        f.flush();
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

TEST_F(CrashSafety, AFullTargetListsOnlyWhatIsThereAndTheNextRunCompletes)
{
    SmallFileSystem fs(sandbox.path(u"B"_s), "256k");
    if (!fs.mounted())
        GTEST_SKIP() << "no permission to mount a small file system";
    addJob(u"J"_s);
    useFormat(2);
    ASSERT_TRUE(runJobs());
    changeSources();
    put(u"J"_s, u"gross.bin"_s, cvtest::noise(400000, 9));

    queueJobs();
    const ProgramResult full = runSpooler();
    EXPECT_EQ(full.exitCode, 0);
    const QString p = protocol();
    EXPECT_TRUE(p.contains(u"Dateikopie konnte nicht erstellt werden:"_s)) << p.toStdString();
    EXPECT_TRUE(p.contains(u"fehlerhaft oder unvollständig ausgeführt"_s));
    EXPECT_FALSE(readFile(sandbox.path(u"B/Sicherung/J/Restore.dat"_s)).contains("gross.bin"));
    const ProgramResult v = cvrestore({u"--verify"_s, sandbox.path(u"B/Sicherung/J"_s)});
    EXPECT_EQ(v.exitCode, 0) << v.out.constData();
    EXPECT_TRUE(v.out.contains(" 0 fehlend, 0 beschädigt")) << v.out.constData();

    ASSERT_TRUE(fs.resize("4m"));
    EXPECT_EQ(expectWholeAfterNormalRun(u"with space again"_s), 0);
}

TEST_F(CrashSafety, AFullTargetKeepsThePreviousArchiveAndTheNextRunCompletes)
{
    SmallFileSystem fs(sandbox.path(u"B"_s), "256k");
    if (!fs.mounted())
        GTEST_SKIP() << "no permission to mount a small file system";
    addJob(u"J"_s);
    useFormat(1);
    ASSERT_TRUE(runJobs());
    const QByteArray before = readFile(sandbox.path(u"B/Sicherung/J/J.zip"_s));
    changeSources();
    put(u"J"_s, u"gross.bin"_s, cvtest::noise(400000, 9));

    queueJobs();
    EXPECT_EQ(runSpooler().exitCode, 0);
    EXPECT_TRUE(protocol().contains(u"fehlerhaft oder unvollständig ausgeführt"_s)) << protocol().toStdString();
    EXPECT_EQ(readFile(sandbox.path(u"B/Sicherung/J/J.zip"_s)), before);
    const ProgramResult v = cvrestore({u"--verify"_s, sandbox.path(u"B/Sicherung/J"_s)});
    EXPECT_EQ(v.exitCode, 0) << v.out.constData();

    ASSERT_TRUE(fs.resize("4m"));
    EXPECT_EQ(expectWholeAfterNormalRun(u"with space again"_s), 0);
}

TEST_F(CrashSafety, AFullDataFolderKeepsTheScanTimeAndTheProtocolGoesToStandardError)
{
    addJob(u"J"_s);
    useFormat(2);
    ASSERT_TRUE(runJobs());
    // The data folder moves onto a small file system of its own.
    const QString data = sandbox.dataDir();
    const QString aside = sandbox.path(u"data-aside"_s);
    ASSERT_EQ(runProgram(u"/bin/cp"_s, {u"-a"_s, data, aside}).exitCode, 0);
    SmallFileSystem fs(data, "1m");
    if (!fs.mounted())
        GTEST_SKIP() << "no permission to mount a small file system";
    ASSERT_EQ(runProgram(u"/bin/sh"_s, {u"-c"_s, u"cp -a \"$0\"/. \"$1\""_s, aside, data}).exitCode, 0);
    const QString scanBefore = TIniFile(sandbox.jobFile(u"J"_s)).ReadString(u"Target#1"_s, u"FileScanTime"_s);
    changeSources();
    // A new day file needs space of its own (an old one may have some left
    // in its last page).
    for (const QFileInfo& day : QDir(data + u"/Log/SysLog"_s).entryInfoList({u"*.csl"_s}, QDir::Files))
        QFile::remove(day.absoluteFilePath());
    fs.fill(data + u"/fill"_s);

    queueJobs();
    const ProgramResult full = runSpooler();
    EXPECT_TRUE(full.err.contains("Protokoll konnte nicht geschrieben werden")) << full.err.constData();
    EXPECT_TRUE(full.err.contains("Beim Schreiben der Protokolldaten ist ein Fehler aufgetreten"))
        << full.err.constData();
    EXPECT_EQ(TIniFile(sandbox.jobFile(u"J"_s)).ReadString(u"Target#1"_s, u"FileScanTime"_s), scanBefore);

    QFile::remove(data + u"/fill"_s);
    EXPECT_EQ(expectWholeAfterNormalRun(u"with space again"_s), 0);
}

// Temporary files of killed runs go at the next run; only our own names,
// only older than the last finished run.
TEST_F(CrashSafety, LeftoversOfKilledRunsAreRemoved)
{
    addJob(u"J"_s);
    useFormat(1);
    ASSERT_TRUE(runJobs());
    const QString data = sandbox.dataDir();
    const QString archives = data + u"/Log/Archives/"_s;
    const QStringList leftovers = {
        sandbox.path(u"B/Sicherung/J/J.zip.Ab12Cd"_s),
        sandbox.path(u"B/Sicherung/J (3)/J (3).zip.x9Y8z7"_s),
        sandbox.path(u"B/Sicherung/J/Restore.egg.xY12zz"_s),
        sandbox.path(u"B/Sicherung/J/Restore.dat.Qw34er"_s),
        data + u"/Config/J.cvj.Zz99aa"_s,
        archives + u"Index.dat.Aa11bb"_s,
        archives + u"Storage.key.~tmp"_s,
        archives + u"Storage.dat.~bak.~tmp"_s,
    };
    const QStringList kept = {
        sandbox.path(u"B/Sicherung/J/fremd.txt.Ab12Cd"_s),         // not our name
        sandbox.path(u"B/Sicherung/J/Restore.egg.xY12zz1"_s),      // not our pattern
        sandbox.path(u"B/Sicherung/Anderer/Anderer.zip.Ab12Cd"_s), // another job's folder
        data + u"/Config/J.cvj.Neu123"_s,                          // newer than the last run
    };
    for (const QString& file : leftovers + kept) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
        f.close();
        if (file != kept.last())
            cvtest::setFileTime(file);
    }
    cvtest::setFileTime(kept.last(), QDateTime::currentSecsSinceEpoch() + 3600);
    changeSources();
    ASSERT_TRUE(runJobs()) << protocol().toStdString();
    for (const QString& file : leftovers)
        EXPECT_FALSE(QFileInfo::exists(file)) << qPrintable(file);
    for (const QString& file : kept)
        EXPECT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
}

// A ZIP tree's partial "_content" archives lie in the folders below.
TEST_F(CrashSafety, ZipTreeLeftoversBelowTheTopAreRemoved)
{
    addJob(u"J"_s);
    useFormat(3);
    ASSERT_TRUE(runJobs());
    const QString removed = sandbox.path(u"B/Sicherung/J/a/b/_content.zip.Ab12Cd"_s);
    const QString kept = sandbox.path(u"B/Sicherung/J/a/b/fremd.zip.Ab12Cd"_s);
    for (const QString& file : {removed, kept}) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
        f.close();
        cvtest::setFileTime(file);
    }
    changeSources();
    ASSERT_TRUE(runJobs()) << protocol().toStdString();
    EXPECT_FALSE(QFileInfo::exists(removed));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

} // namespace
