// FTP targets end to end against a real FTP server on loopback: the target
// run in-process (all formats, failures on the server) and cvexec /EXECJOB
// as a black box.
#include "archive/zipreader.h"
#include "executor/media/ftpmedium.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/targetrun.h"
#include "jobmodel/filecollection.h"
#include "jobmodel/inifile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "records/archiveindex.h"
#include "records/restoremetadata.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "support/quickdatabase.h"
#include "testsupport/engine.h"
#include "testsupport/files.h"
#include "testsupport/ftpserver.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"
#include "testsupport/world.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::RecordingNotifier;
using cvtest::SpoolerBody;
using cvtest::readFile;

// Files below a folder, relative, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList list;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        list.append(it.next().mid(root.size() + 1));
    list.sort();
    return list;
}

struct Fixture
{
    explicit Fixture(const cvtest::FtpServerOptions& options = {})
    {
        box.setDrives(u"C=/;S=%R/src"_s);
        server = std::make_unique<cvtest::FtpServer>(box.path(u"ftp"_s), box.makeDir(u"ftpwork"_s), options);
        ConfigureFoundation(core);
        core.Open();
        cvtest::writeMediaSet(core, 1, {.type = mtFtp, .caption = u"Server"_s, .folder = u"Backups"_s});
        setAccount(server->port(), options.user, options.password);
        core.WriteSecureValue(MediaSetSection(1), u"FtpPath"_s, u"store/sub"_s);
        core.WriteBool(u"Options"_s, u"UserGrouping"_s, false);
        core.WriteBool(u"Options"_s, u"CategoryGrouping"_s, false);
        jobNative = box.jobFile(u"Job"_s);
        writeJob({{u"Folder"_s, u"S:\\data\\"_s, u";2"_s}, {u"Target#1"_s, u"Enabled"_s, u"1"_s}});
    }

    void setAccount(quint16 port, const QString& user, const QString& password)
    {
        const QString ms = u"MediaSet\\1"_s;
        core.WriteSecureValue(ms, u"FtpAdress"_s, u"127.0.0.1:"_s + QString::number(port));
        core.WriteSecureValue(ms, u"FtpUsername"_s, user);
        core.WriteSecureValue(ms, u"FtpPassword"_s, password);
    }
    void writeJob(const QList<std::array<QString, 3>>& entries) { ASSERT_TRUE(cvtest::writeJobKeys(jobNative, entries)); }
    QString src(const QString& rel, const QByteArray& content) { return box.writeFile(u"src/data/"_s + rel, content); }
    // Native path on the server below the FTP path.
    QString remote(const QString& rel) const { return box.path(u"ftp/store/sub/Backups/"_s + rel); }
    QString address() const { return u"127.0.0.1:"_s + QString::number(server->port()); }

    // Collects like the spooler, runs target 1 with the version store open;
    // `check` sees the store after the run.
    TTargetOutcome run(std::function<void(TExecutor&)> tweak = {},
                       std::function<void(TQuickDatabase&)> check = {})
    {
        TTargetOutcome out;
        TExecutorServices services;
        services.notifier = &notifier;
        services.power = &power;
        services.progress = &progress;
        TAnsweredMessageDisplay messages(answers, [this](const QByteArray& m) { shown.append(QString::fromUtf8(m)); });
        services.messages = &messages;
        TModeRoutines routines;
        routines.spooler = std::make_unique<SpoolerBody>([&](TExecutor& e) {
            cvtest::selectFilesForTargetRun(e, jobNative);
            TQuickDatabase store(TQDBCollation::ExactCase);
            store.SetDatabaseDir(e.ArchivesFolderNative());
            store.SetDatabaseName(u"Storage"_s);
            EXPECT_TRUE(store.Open());
            e.State().versionStore = &store;
            if (tweak)
                tweak(e);
            out = RunTargetEx(e, platform::toWindowsPath(jobNative), 1, QDateTime::currentDateTime().addSecs(5));
            if (check)
                check(store);
            e.State().versionStore = nullptr;
            poolLeft = filesBelow(box.path(u"tmp"_s));
        });
        TExecutor exec(std::move(services), std::move(routines));
        EXPECT_EQ(exec.Run({u"/11"_s}), 0);
        return out;
    }

    QString protocol() const { return box.protocolText(); }
    QList<TArchiveRecord> index() const
    {
        return ReadArchiveIndex(box.dataDir() + u"/Log/Archives/Index.dat"_s);
    }

    cvtest::Sandbox box;
    std::unique_ptr<cvtest::FtpServer> server;
    TFoundation core;
    QString jobNative;
    QStringList poolLeft; // files below TMPDIR right after the run
    RecordingNotifier notifier;
    platform::DryRunPowerControl power{[](const QByteArray&) {}};
    THeadlessProgress progress{[](const QByteArray&) {}, false};
    QStringList answers; // of the message box, in order
    QStringList shown;   // what the message box would have shown
};

QList<int> g_percents;
void recordPercent(TExecutor&, int percent)
{
    g_percents.append(percent);
}

} // namespace

// Every format reaches the server below the FTP path, with its restore
// header naming "@:\server\..." and the restore link beside the backups;
// nothing stays in the pool.
TEST(FtpTarget, AllFormatsUploadedBelowTheFtpPath)
{
    struct Case
    {
        int format;
        bool passive;
        QStringList files; // below the archive folder on the server
        QString fileIndex;
    };
    const Case cases[] = {
        {1, true, {u"Job.zip"_s, u"Restore.egg"_s}, u"Job.zip"_s},
        {2, false, {u"Restore.dat"_s, u"Restore.egg"_s, u"data/a.txt"_s, u"data/sub/b.txt"_s}, u"Restore.dat"_s},
        {3, true, {u"Restore.dat"_s, u"Restore.egg"_s, u"data/_content.zip"_s, u"data/sub/_content.zip"_s},
         u"Restore.dat"_s},
        {4, true, {u"Job.zep"_s, u"Restore.egg"_s}, u"Job.zep"_s},
        {5, true, {u"Restore.dat"_s, u"Restore.egg"_s, u"data/a.txt.pca"_s, u"data/sub/b.txt.pca"_s},
         u"Restore.dat"_s},
        {6, false, {u"Restore.dat"_s, u"Restore.egg"_s, u"data/_content.zep"_s, u"data/sub/_content.zep"_s},
         u"Restore.dat"_s},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.format);
        Fixture f;
        ASSERT_TRUE(f.server->isRunning()) << f.server->startError().toStdString();
        f.core.WriteBool(u"MediaSet\\1"_s, u"FtpPassive"_s, t.passive);
        f.writeJob({{u"Target#1"_s, u"Format"_s, QString::number(t.format)}});
        f.src(u"a.txt"_s, "alpha");
        f.src(u"sub/b.txt"_s, QByteArray(70000, 'b'));
        const TTargetOutcome o = f.run([](TExecutor& e) { e.State().options.encryptionPassword = u"pw"_s; });
        const QString log = f.protocol();
        EXPECT_TRUE(o.success) << log.toStdString();
        EXPECT_EQ(o.savedCount, 2);

        EXPECT_EQ(filesBelow(f.remote(u"Job"_s)), t.files);
        if (t.format == 2) {
            EXPECT_EQ(readFile(f.remote(u"Job/data/sub/b.txt"_s)), QByteArray(70000, 'b'));
        }
        if (t.format == 1) {
            TZipReader zip;
            ASSERT_EQ(zip.Open(f.remote(u"Job/Job.zip"_s)), TZipStatus::Ok);
            EXPECT_EQ(zip.Entries().size(), 2);
            EXPECT_EQ(zip.Test({}), TZipStatus::Ok);
        }
        const QString archiveFolder = u"@:\\"_s + f.address() + u"\\store\\sub\\Backups\\Job\\"_s;
        const auto header = ReadRestoreHeader(f.remote(u"Job/Restore.egg"_s));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->restorePath, archiveFolder);
        EXPECT_EQ(header->mediaType, mtFtp);
        EXPECT_EQ(header->fileIndex, t.fileIndex);
        // The link lies beside the backups, where the restore searches.
        EXPECT_EQ(ReadRestoreLink(f.remote(RestoreLinkName(archiveFolder))), archiveFolder);
        if (t.format == 2 || t.format == 3) {
            TContentList list;
            ASSERT_TRUE(list.Load(f.remote(u"Job/Restore.dat"_s)));
            const QString ext = t.format == 2 ? u"\\data\\a.txt"_s : u"\\data\\_content.zip"_s;
            EXPECT_TRUE(list.Lines().contains(u"S:\\data\\a.txt>store\\sub\\Backups\\Job"_s + ext))
                << list.Lines().join(u'|').toStdString();
        }
        // No temporary names left on the server, nothing left in the pool.
        EXPECT_TRUE(filesBelow(f.box.path(u"ftp"_s)).filter(u".~part"_s).isEmpty());
        EXPECT_TRUE(f.poolLeft.isEmpty()) << f.poolLeft.join(u' ').toStdString();

        const QList<TArchiveRecord> idx = f.index();
        ASSERT_EQ(idx.size(), 1);
        EXPECT_EQ(idx[0].folder, archiveFolder);
        EXPECT_TRUE(log.contains(u"Verbindungstest FTP-Medium erfolgreich durchgeführt"_s));
        EXPECT_TRUE(log.contains(u"FTP-Datentransfer wurde ausgeführt"_s));
        EXPECT_TRUE(log.contains(u"FTP-Zugangsdaten wurden unverschlüsselt übertragen"_s));
        // The set's passive setting decides the data connections.
        EXPECT_EQ(f.server->commands(u"EPRT"_s).isEmpty(), t.passive);
        EXPECT_FALSE(log.contains(u"Freier Speicher"_s));
    }
}

// A server that offers TLS gets the account data under TLS only. (Uploads
// and downloads under TLS: tests/restore/test_ftprestore.cpp.)
TEST(FtpTarget, TlsOfferedLogsInEncrypted)
{
    cvtest::FtpServerOptions options;
    options.tls = true;
    Fixture f(options);
    ASSERT_TRUE(f.server->isRunning()) << f.server->startError().toStdString();
    f.box.makeDir(u"src/data"_s);
    const TTargetOutcome o = f.run();
    const QString log = f.protocol();
    EXPECT_TRUE(o.success) << log.toStdString();
    EXPECT_EQ(o.savedCount, 0);
    EXPECT_TRUE(log.contains(u"Verbindungstest FTP-Medium erfolgreich durchgeführt"_s));
    EXPECT_FALSE(log.contains(u"unverschlüsselt"_s));
    EXPECT_FALSE(f.server->commands(u"AUTH"_s).isEmpty());
    EXPECT_FALSE(log.contains(u"FTP-Datentransfer"_s)) << "nothing saved, nothing uploaded";
}

// The pool is a "$" folder of TempPath named by the DOS date-time and the
// milliseconds; writing fills the first half of the bar, the upload the
// second, and the bar never goes back (a single archive included).
TEST(FtpTarget, PoolFolderAndProgressInHalves)
{
    for (const int format : {2, 1, 3}) {
        SCOPED_TRACE(format);
        Fixture f;
        f.core.WriteInteger(MediaSetSection(1), u"Format"_s, format);
        for (int i = 0; i < 6; ++i)
            f.src(u"f"_s + QString::number(i) + u".txt"_s, "x");
        QStringList pools;
        SetFtpUploadHook([&](const QString&, qint64, qint64) {
            pools = QDir(f.box.path(u"tmp"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return true;
        });
        g_percents.clear();
        SetTargetProgressFunction(&recordPercent);
        const TTargetOutcome o = f.run();
        SetTargetProgressFunction(nullptr);
        SetFtpUploadHook({});
        EXPECT_TRUE(o.success) << f.protocol().toStdString();
        ASSERT_EQ(pools.size(), 1);
        EXPECT_TRUE(QRegularExpression(u"^\\$[0-9A-F]{8}[0-9]{3}$"_s).match(pools[0]).hasMatch())
            << pools[0].toStdString();
        ASSERT_FALSE(g_percents.isEmpty());
        const qsizetype firstUpload = g_percents.indexOf(50) + 1;
        ASSERT_GT(firstUpload, 0) << "writing ends at half the bar";
        for (qsizetype i = 0; i < firstUpload; ++i)
            EXPECT_LE(g_percents[i], 50);
        EXPECT_GT(g_percents.size(), firstUpload);
        for (qsizetype i = firstUpload; i < g_percents.size(); ++i)
            EXPECT_GT(g_percents[i], 50);
        EXPECT_EQ(g_percents.last(), 100);
        EXPECT_TRUE(std::is_sorted(g_percents.begin(), g_percents.end()));
    }
}

// Every second run finds its folders on the server: they count as created.
TEST(FtpTarget, SecondRunIntoExistingFolders)
{
    for (const int format : {2, 3}) {
        SCOPED_TRACE(format);
        Fixture f;
        f.writeJob({{u"Target#1"_s, u"Format"_s, QString::number(format)}});
        f.src(u"a.txt"_s, "one");
        f.src(u"deep/er/c.txt"_s, "deep");
        ASSERT_TRUE(f.run().success) << f.protocol().toStdString();
        f.src(u"a.txt"_s, "two");
        const TTargetOutcome o = f.run();
        EXPECT_TRUE(o.success) << f.protocol().toStdString();
        EXPECT_EQ(o.savedCount, 2);
        EXPECT_EQ(o.errorCount, 0);
        EXPECT_FALSE(f.protocol().contains(u"Verzeichnis konnte nicht erstellt werden"_s));
        if (format == 2) {
            EXPECT_EQ(readFile(f.remote(u"Job/data/a.txt"_s)), "two");
        }
        EXPECT_EQ(f.protocol().count(u"FTP-Datentransfer wurde ausgeführt"_s), 2);
    }
}

// A file the server refuses (its name is taken by a folder there) counts as
// an error and leaves the saved files: no Duplication line, no version

// Rotating name suffixes find the earlier generations on the server (the
// pool is empty at every start): a missing generation first, then the one
// whose file index is oldest.
TEST(FtpTarget, RotationFindsEarlierGenerationsOnTheServer)
{
    Fixture f;
    f.writeJob({{u"Target#1"_s, u"Extension"_s, u"7"_s}}); // two generations
    auto runWith = [&](const QByteArray& content) {
        f.src(u"a.txt"_s, content);
        const TTargetOutcome out = f.run();
        EXPECT_TRUE(out.success) << f.protocol().toStdString();
    };
    auto copyIn = [&](int generation) {
        return readFile(f.remote(u"Job (#"_s + QString::number(generation) + u")/data/a.txt"_s));
    };
    auto age = [&](int generation, int seconds) {
        QFile index(f.remote(u"Job (#"_s + QString::number(generation) + u")/Restore.dat"_s));
        ASSERT_TRUE(index.open(QIODevice::ReadWrite));
        ASSERT_TRUE(index.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                                      QFileDevice::FileModificationTime));
    };

    runWith("eins");
    runWith("zwei");
    EXPECT_EQ(copyIn(1), "eins");
    EXPECT_EQ(copyIn(2), "zwei");

    age(1, 7200);
    age(2, 3600);
    runWith("drei");
    EXPECT_EQ(copyIn(1), "drei");
    EXPECT_EQ(copyIn(2), "zwei");

    age(2, 7200);
    runWith("vier");
    EXPECT_EQ(copyIn(1), "drei");
    EXPECT_EQ(copyIn(2), "vier");
}
// entry, not counted in the index. For a ZIP archive, all its sources go.
TEST(FtpTarget, RefusedFileIsNotSaved)
{
    struct Case
    {
        int format;
        QString blocked; // below the archive folder on the server
        int saved;
    };
    const Case cases[] = {
        {2, u"data/bad.txt"_s, 2},
        {1, u"Job.zip"_s, 0},
        {3, u"data/_content.zip"_s, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.format);
        Fixture f;
        f.writeJob({{u"Target#1"_s, u"Format"_s, QString::number(t.format)}});
        const QString good = u"S:\\data\\a.txt"_s;
        const QString bad = u"S:\\data\\bad.txt"_s;
        const QString other = u"S:\\data\\z\\ok.txt"_s;
        f.src(u"a.txt"_s, "good");
        f.src(u"bad.txt"_s, "bad");
        f.src(u"z/ok.txt"_s, "ok");
        QDir().mkpath(f.remote(u"Job/"_s + t.blocked));
        const auto noLimit = [](TExecutor& e) { e.State().options.maxErrorFiles = 100; };
        const TTargetOutcome o = f.run(noLimit, [&](TQuickDatabase& store) {
            EXPECT_TRUE(store.Get(bad).isEmpty());
            EXPECT_EQ(store.Get(good).isEmpty(), t.format != 2);
            EXPECT_EQ(store.Get(other).isEmpty(), t.format == 1);
        });
        const QString log = f.protocol();
        EXPECT_FALSE(o.success);
        EXPECT_EQ(o.savedCount, t.saved);
        EXPECT_EQ(o.errorCount, 1);
        EXPECT_TRUE(log.contains(u"Datei konnte nicht transferiert werden:\u00A0"_s)) << log.toStdString();
        EXPECT_TRUE(log.contains(u"\\store\\sub\\Backups\\Job\\"_s + QString(t.blocked).replace(u'/', u'\\')));
        EXPECT_FALSE(log.contains(u"3"_s + bad + u"\r\n"_s));
        EXPECT_EQ(log.contains(u"3"_s + other + u"\r\n"_s), t.format != 1);
        const QList<TArchiveRecord> idx = f.index();
        if (t.saved == 0) {
            EXPECT_TRUE(idx.isEmpty());
        } else {
            ASSERT_EQ(idx.size(), 1);
            EXPECT_EQ(idx[0].last.processedCount, t.saved);
        }
        EXPECT_TRUE(f.poolLeft.isEmpty());
    }
}

// The server goes away in the middle of a large file: that file is not
// on the server under its name and not claimed as saved.
TEST(FtpTarget, ServerKilledMidUpload)
{
    Fixture f;
    f.src(u"a.txt"_s, "small");
    f.src(u"big.bin"_s, QByteArray(48 * 1024 * 1024, 'x'));
    bool killed = false;
    SetFtpUploadHook([&](const QString& remote, qint64 done, qint64) {
        if (!killed && remote.endsWith(u"big.bin"_s) && done > 0) {
            killed = true;
            f.server.reset();
        }
        return true;
    });
    const TTargetOutcome o = f.run({}, [](TQuickDatabase& store) {
        EXPECT_TRUE(store.Get(u"S:\\data\\big.bin"_s).isEmpty());
    });
    SetFtpUploadHook({});
    ASSERT_TRUE(killed);
    EXPECT_FALSE(o.success);
    const QString log = f.protocol();
    EXPECT_TRUE(log.contains(u"Datei konnte nicht transferiert werden:\u00A0"_s)) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(f.remote(u"Job/data/big.bin"_s)));
    EXPECT_FALSE(log.contains(u"3S:\\data\\big.bin\r\n"_s));
    EXPECT_TRUE(f.poolLeft.isEmpty());
}

// Wrong password, no server: the medium is not ready; after "Ja" it is
// checked again, then the question times out, the target fails and nothing
// is written.
TEST(FtpTarget, NotReady)
{
    for (const bool serverDown : {false, true}) {
        SCOPED_TRACE(serverDown);
        Fixture f;
        f.answers = {u"ja"_s};
        f.src(u"a.txt"_s, "a");
        if (serverDown)
            f.setAccount(cvtest::unusedPort(), u"anna"_s, u"geheim"_s);
        else
            f.setAccount(f.server->port(), u"anna"_s, u"falsch"_s);
        const TTargetOutcome o = f.run();
        const QString log = f.protocol();
        EXPECT_FALSE(o.success);
        EXPECT_TRUE(log.contains(u"Zielmedium \"Server\" nicht bereit"_s)) << log.toStdString();
        EXPECT_EQ(log.count(u"FTP-Verbindung fehlgeschlagen: "_s), 2);
        ASSERT_EQ(f.shown.size(), 2);
        // No drive letter for an FTP set.
        EXPECT_TRUE(f.shown[0].contains(u"Das Backup-Medium \"Server\"  ist nicht bereit. "_s)) << f.shown[0].toStdString();
        EXPECT_FALSE(log.contains(u"Verbindungstest FTP-Medium"_s));
        EXPECT_FALSE(QFileInfo::exists(f.box.path(u"ftp/store"_s)));
        EXPECT_TRUE(f.index().isEmpty());
        EXPECT_TRUE(f.notifier.codes.contains(ncTargetFailed));
    }
    // A media type no handler knows is refused before anything happens.
    Fixture f;
    f.core.WriteInteger(u"MediaSet\\1"_s, u"MediaType"_s, 7);
    f.core.WriteString(u"MediaSet\\1"_s, u"DriveLetter"_s, u"O"_s);
    f.src(u"a.txt"_s, "a");
    EXPECT_FALSE(f.run().success);
    EXPECT_TRUE(f.protocol().contains(u"Zielmedium-Typ in dieser Version nicht unterstützt: ?"_s))
        << f.protocol().toStdString();
    EXPECT_EQ(f.server->connectionCount(), 0);
}

// The real program, started the way a desktop shortcut starts a job.
TEST(FtpTarget, CvexecExecJob)
{
    Fixture f;
    f.writeJob({{u"Target#1"_s, u"Format"_s, u"3"_s}});
    f.core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
    f.src(u"a.txt"_s, "alpha");
    f.src(u"sub/b.txt"_s, "beta");
    const QString exe = cvtest::programPath(u"cvexec"_s);
    // /EXECJOB queues the job and starts the spooler detached; the run is
    // over when the queue is empty and no spooler is present any more.
    const cvtest::ProgramResult r = cvtest::runProgram(exe, {u"/EXECJOB"_s, u"Job"_s}, {}, 30000);
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 90000 && (!ReadSpoolerEntries(f.core).isEmpty() || SpoolerPresent(f.core)))
        QThread::msleep(100);
    EXPECT_EQ(filesBelow(f.remote(u"Job"_s)),
              QStringList({u"Restore.dat"_s, u"Restore.egg"_s, u"data/_content.zip"_s, u"data/sub/_content.zip"_s}));
    const QString log = f.protocol();
    EXPECT_TRUE(log.contains(u"FTP-Datentransfer wurde ausgeführt"_s)) << log.toStdString();
    EXPECT_EQ(f.index().size(), 1);
    EXPECT_TRUE(ReadSpoolerEntries(f.core).isEmpty());
    EXPECT_TRUE(filesBelow(f.box.path(u"tmp"_s)).isEmpty()) << filesBelow(f.box.path(u"tmp"_s)).join(u' ').toStdString();
}
