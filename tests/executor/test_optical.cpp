// Optical target runs end to end, in-process: the disc engine writes libburn
// pseudo-drive images, which xorriso extracts again for the checks.
#include "disc/burnengine.h"
#include "executor/media/opticalmedium.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/targetrun.h"
#include "jobmodel/filecollection.h"
#include "jobmodel/inifile.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "records/restoremetadata.h"
#include "support/comnutil.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "testsupport/engine.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"
#include "testsupport/world.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTimer>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::RecordingNotifier;
using cvtest::SpoolerBody;
using cvtest::readFile;

QByteArray noise(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator g(seed);
    g.fillRange(reinterpret_cast<quint32*>(b.data()), size / 4);
    return b;
}

struct Fixture
{
    // capacity: the emulated disc, e.g. "1M".
    explicit Fixture(const QString& capacity, const QString& jobName = u"Job"_s, int format = 2)
    {
        box.setDrives(u"C=/;S=%R/src;O=stdio:%R/disc/disc.iso,optical,"_s + capacity);
        box.makeDir(u"disc"_s);
        ConfigureFoundation(core);
        core.Open();
        cvtest::writeMediaSet(core, 1,
                              {.type = mtOptical, .caption = u"Brenner"_s, .letter = u"O"_s, .format = format,
                               .folder = u"Backups"_s});
        core.WriteBool(u"Options"_s, u"UserGrouping"_s, false);
        core.WriteBool(u"Options"_s, u"CategoryGrouping"_s, false);
        core.WriteBool(u"Options"_s, u"AddFolderIcons"_s, false);
        jobNative = box.jobFile(jobName);
        TIniFile job(jobNative);
        job.WriteString(u"Folder"_s, u"S:\\data\\"_s, u";2"_s);
        job.WriteString(u"Target#1"_s, u"Enabled"_s, u"1"_s);
        EXPECT_TRUE(job.UpdateFile());
    }

    QString src(const QString& rel, const QByteArray& content)
    {
        return box.writeFile(u"src/data/"_s + rel, content);
    }
    QString image(int disc) const
    {
        return box.path(disc == 1 ? u"disc/disc.iso"_s : u"disc/disc-%1.iso"_s.arg(disc));
    }

    // Collects like the spooler and runs target 1.
    TTargetOutcome run(QStringList answers = {})
    {
        TTargetOutcome out;
        TAnsweredMessageDisplay messages(std::move(answers), [this](const QByteArray& b) { shown += b; });
        TExecutorServices services;
        services.notifier = &notifier;
        services.power = &power;
        services.progress = &progress;
        services.messages = &messages;
        TModeRoutines routines;
        routines.spooler = std::make_unique<SpoolerBody>([&](TExecutor& e) {
            cvtest::selectFilesForTargetRun(e, jobNative);
            out = RunTargetEx(e, platform::toWindowsPath(jobNative), 1,
                              QDateTime::currentDateTime().addSecs(5));
            abortAfterRun = e.State().abortRequested.load();
        });
        TExecutor exec(std::move(services), std::move(routines));
        EXPECT_EQ(exec.Run({u"/11"_s}), 0);
        return out;
    }

    QString protocol() const { return box.protocolText(); }

    // The whole image extracted by xorriso; the folder (native).
    QString extract(int disc)
    {
        const QString out = box.path(u"x%1"_s.arg(disc));
        QDir(out).removeRecursively();
        const cvtest::ProgramResult r = cvtest::runProgram(
            u"xorriso"_s, {u"-osirrox"_s, u"on"_s, u"-indev"_s, image(disc), u"-extract"_s, u"/"_s, out});
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.toStdString();
        return out;
    }
    QString volumeId(int disc) const
    {
        const cvtest::ProgramResult r =
            cvtest::runProgram(u"xorriso"_s, {u"-indev"_s, image(disc), u"-pvd_info"_s});
        for (const QString& line : QString::fromUtf8(r.out + r.err).split(u'\n'))
            if (line.startsWith(u"Volume Id    : "_s))
                return line.mid(15).trimmed();
        return {};
    }
    // Files below an extracted image, relative, sorted.
    static QStringList files(const QString& root)
    {
        QStringList list;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            list.append(it.next().mid(root.size() + 1));
        list.sort();
        return list;
    }
    static QString header(const QString& eggNative, const QString& key)
    {
        return IniDocument::parse(readFile(eggNative)).value(u"Info"_s, key);
    }

    cvtest::Sandbox box;
    TFoundation core;
    QString jobNative;
    RecordingNotifier notifier;
    platform::DryRunPowerControl power{[](const QByteArray&) {}};
    THeadlessProgress progress{[](const QByteArray&) {}, false};
    QByteArray shown; // MESSAGE lines of the message box
    bool abortAfterRun = false;
};

TEST(Optical, CopyTreeOnOneDisc)
{
    Fixture f(u"4M"_s);
    f.src(u"a.txt"_s, "alpha");
    f.src(u"sub/ü b.txt"_s, "beta");
    // Pool folder + this source path reach 240 characters: a short name.
    const QString deep = u"tief/"_s + QString(200, u'x') + u"/lang.dat"_s;
    f.src(deep, "deep");

    const TTargetOutcome o = f.run();
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.savedCount, 3);
    const QString p = f.protocol();
    EXPECT_TRUE(p.contains(u"Ermittelte Medienpool-Größe: "_s + FormatSize(4 * 1024 * 1024)))
        << p.toStdString();
    EXPECT_TRUE(p.contains(u"Erstellung des Zielmediums wird gestartet: \"Job\""_s));
    EXPECT_FALSE(QFile::exists(f.image(2)));

    const QString x = f.extract(1);
    const QString arch = x + u"/Backups/Job/"_s;
    EXPECT_EQ(readFile(arch + u"data/a.txt"_s), "alpha");
    EXPECT_EQ(readFile(arch + u"data/sub/ü b.txt"_s), "beta");
    EXPECT_EQ(readFile(arch + u"data/tief/"_s + QString(200, u'x') + u"/0001.dat"_s), "deep");
    EXPECT_EQ(Fixture::header(arch + u"Restore.egg"_s, u"Multipart"_s), u"-1"_s);
    EXPECT_EQ(Fixture::header(arch + u"Restore.egg"_s, u"RestorePath"_s), u"O:\\Backups\\Job\\"_s);
    TContentList content;
    content.Load(arch + u"Restore.dat"_s);
    EXPECT_TRUE(content.Lines().contains(u"S:\\data\\tief\\"_s + QString(200, u'x') +
                                         u"\\lang.dat>Backups\\Job\\data\\tief\\"_s + QString(200, u'x') +
                                         u"\\0001.dat"_s));
    // The pool index: disc, source and place of every file on the disc.
    const QByteArray index = readFile(arch + u"Restore.idx"_s);
    EXPECT_TRUE(index.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(index.contains("1\tS:\\data\\a.txt>Backups\\Job\\data\\a.txt\r\n")) << index.toStdString();
    EXPECT_EQ(index.count("\r\n"), 3);
    // The restore link lies in the media set's folder of the disc.
    EXPECT_EQ(ReadRestoreLink(x + u"/Backups/"_s + RestoreLinkName(u"O:\\Backups\\Job\\"_s)),
              u"O:\\Backups\\Job\\"_s);
    // Nothing of the pool is left behind.
    EXPECT_TRUE(QDir(f.box.path(u"tmp"_s)).entryList({u"$*"_s}, QDir::Dirs).isEmpty());
}

TEST(Optical, ZipFormatsOnOneDisc)
{
    for (const int format : {1, 3}) {
        SCOPED_TRACE(format);
        Fixture f(u"4M"_s, u"Job"_s, format);
        f.src(u"a.txt"_s, "alpha");
        f.src(u"sub/b.txt"_s, "beta");
        const TTargetOutcome o = f.run();
        EXPECT_TRUE(o.success);
        const QString x = f.extract(1);
        const QString arch = x + u"/Backups/Job/"_s;
        const QString zip = format == 1 ? arch + u"Job.zip"_s : arch + u"data/sub/_content.zip"_s;
        ASSERT_TRUE(QFileInfo(zip).isFile()) << Fixture::files(x).join(u' ').toStdString();
        const cvtest::ProgramResult t = cvtest::runProgram(u"unzip"_s, {u"-tq"_s, zip});
        EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
        EXPECT_EQ(Fixture::header(arch + u"Restore.egg"_s, u"Multipart"_s), u"-1"_s);
    }
}

TEST(Optical, CopyTreeOverThreeDiscs)
{
    // 1 MiB discs: the pool takes two of the 200 kB files, the third starts
    // the next disc.
    Fixture f(u"1M"_s, u"Sicherung aller Dokumente von Anna"_s);
    for (int i = 1; i <= 6; ++i)
        f.src(u"f%1.bin"_s.arg(i), noise(200000, quint32(i)));

    const TTargetOutcome o = f.run();
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.savedCount, 6);
    const QString p = f.protocol();
    EXPECT_EQ(p.count(u"Medienpool-Transfer: "_s + FormatSize(400000)), 2) << p.toStdString();
    EXPECT_EQ(
        QString::fromUtf8(f.shown).count(u"MESSAGE: Bitte legen Sie jetzt den nächsten Datenträger ein."_s),
        2);
    EXPECT_TRUE(
        p.contains(u"Erstellung des Zielmediums wird gestartet: \"Sicherung aller Dokumente von Anna\""_s));
    EXPECT_TRUE(
        p.contains(u"Erstellung des Zielmediums wird gestartet: \"Sicherung aller Dokumente v #3\""_s));
    EXPECT_FALSE(QFile::exists(f.image(4)));

    const QString archive = u"/Backups/Sicherung aller Dokumente von Anna/"_s;
    QStringList allData;
    for (int disc = 1; disc <= 3; ++disc) {
        SCOPED_TRACE(disc);
        const QString x = f.extract(disc);
        const QString arch = x + archive;
        const QStringList data = QDir(arch + u"data"_s).entryList(QDir::Files);
        EXPECT_EQ(data.size(), 2);
        for (const QString& name : data)
            EXPECT_EQ(readFile(arch + u"data/"_s + name), noise(200000, name.mid(1, 1).toUInt()));
        allData += data;
        // Each disc's header says which disc of the set it is; the last is negative.
        EXPECT_EQ(Fixture::header(arch + u"Restore.egg"_s, u"Multipart"_s),
                  QString::number(disc == 3 ? -3 : disc));
        // The content list goes onto the last disc only.
        EXPECT_EQ(QFileInfo::exists(arch + u"Restore.dat"_s), disc == 3);
        // The pool index names the disc of every file written so far.
        const QStringList lines =
            QString::fromUtf8(readFile(arch + u"Restore.idx"_s).mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), 2 * disc);
        for (const QString& name : data)
            EXPECT_TRUE(lines.contains(QString::number(disc) + u"\tS:\\data\\"_s + name + u">Backups\\"_s +
                                       u"Sicherung aller Dokumente von Anna\\data\\"_s + name));
    }
    allData.sort();
    EXPECT_EQ(allData,
              QStringList({u"f1.bin"_s, u"f2.bin"_s, u"f3.bin"_s, u"f4.bin"_s, u"f5.bin"_s, u"f6.bin"_s}));
    EXPECT_EQ(f.volumeId(1), u"Sicherung aller Dokumente von An"_s); // ISO 9660: 32 bytes
    EXPECT_EQ(f.volumeId(2), u"Sicherung aller Dokumente v #2"_s);
    EXPECT_EQ(f.volumeId(3), u"Sicherung aller Dokumente v #3"_s);
}

TEST(Optical, OverflowingArchiveGoesWholeToTheNextDisc)
{
    // Per-folder archives of incompressible data: the second does not fit
    // beside the first. It is admitted before it enters the pool, so disc 1
    // is burnt without it and it lands whole on disc 2.
    Fixture f(u"1M"_s, u"Job"_s, 3);
    f.src(u"one/a.bin"_s, noise(300000, 1));
    f.src(u"two/b.bin"_s, noise(300000, 2));
    const TTargetOutcome o = f.run();
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.savedCount, 2);
    EXPECT_TRUE(f.protocol().contains(u"Medienpool-Transfer: "_s));

    const QString x1 = f.extract(1);
    const QString x2 = f.extract(2);
    EXPECT_EQ(Fixture::files(x1 + u"/Backups/Job/data"_s), QStringList{u"one/_content.zip"_s});
    EXPECT_EQ(Fixture::files(x2 + u"/Backups/Job/data"_s), QStringList{u"two/_content.zip"_s});
    for (const QString& zip :
         {x1 + u"/Backups/Job/data/one/_content.zip"_s, x2 + u"/Backups/Job/data/two/_content.zip"_s}) {
        const cvtest::ProgramResult t = cvtest::runProgram(u"unzip"_s, {u"-tq"_s, zip});
        EXPECT_EQ(t.exitCode, 0) << zip.toStdString() << t.out.toStdString();
    }
    EXPECT_EQ(Fixture::header(x1 + u"/Backups/Job/Restore.egg"_s, u"Multipart"_s), u"1"_s);
    EXPECT_EQ(Fixture::header(x2 + u"/Backups/Job/Restore.egg"_s, u"Multipart"_s), u"-2"_s);
    TContentList content;
    content.Load(x2 + u"/Backups/Job/Restore.dat"_s);
    EXPECT_EQ(content.Lines(),
              QStringList({u"S:\\data\\one\\a.bin>Backups\\Job\\data\\one\\_content.zip"_s,
                           u"S:\\data\\two\\b.bin>Backups\\Job\\data\\two\\_content.zip"_s}));
}

TEST(Optical, RefusedSizes)
{
    // A file of more than 2 GiB (sparse) on a disc that could hold it.
    {
        Fixture f(u"3G"_s);
        if (QStorageInfo(f.box.root()).bytesAvailable() < 3LL * 1024 * 1024 * 1024)
            GTEST_SKIP() << "the emulated disc needs 3 GiB of free space";
        f.src(u"a.txt"_s, "alpha");
        QFile big(f.box.path(u"src/data/z.big"_s));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(2LL * 1024 * 1024 * 1024 + 1));
        big.close();
        const TTargetOutcome o = f.run();
        EXPECT_FALSE(o.success);
        const QString p = f.protocol();
        EXPECT_TRUE(p.contains(u"Dateigröße übersteigt Clustergröße"_s)) << p.toStdString();
        EXPECT_FALSE(p.contains(u"Dateigröße übersteigt Medienkapazität"_s));
        EXPECT_FALSE(QFile::exists(f.image(1))); // the stopped run burns nothing
    }
    // A file larger than the whole pool.
    {
        Fixture f(u"1M"_s);
        f.src(u"big.bin"_s, noise(700000, 7));
        const TTargetOutcome o = f.run();
        EXPECT_FALSE(o.success);
        EXPECT_TRUE(f.protocol().contains(u"Dateigröße übersteigt Medienkapazität"_s));
        EXPECT_FALSE(QFile::exists(f.image(1)));
    }
    // A disc too small even for the file list.
    {
        Fixture f(u"512K"_s);
        f.src(u"a.txt"_s, "alpha");
        const TTargetOutcome o = f.run();
        EXPECT_FALSE(o.success);
        const QString p = f.protocol();
        EXPECT_TRUE(p.contains(u"Ermittelte Medienpool-Größe: "_s + FormatSize(512 * 1024)))
            << p.toStdString();
        EXPECT_TRUE(p.contains(u"Datenträgerpool konnte nicht errichtet werden"_s));
        EXPECT_FALSE(QFile::exists(f.image(1)));
    }
}

// The real engine with two things changed that libburn cannot emulate on an
// image file: a rewritable disc with data (until it was erased), and a
// disc that claims more free space than it has.
class ChangedDisc final : public disc::DiscEngine
{
public:
    bool rewritable = false;
    qint64 claimedFreeBlocks = -1; // -1: the real figure
    int erases = 0;
    int eraseModeUsed = 0;

    ChangedDisc()
    {
        connect(&m_inner, &DiscEngine::writeStatus, this, &DiscEngine::writeStatus);
        connect(&m_inner, &DiscEngine::writeError, this, &DiscEngine::writeError);
        connect(&m_inner, &DiscEngine::itemAdded, this, &DiscEngine::itemAdded);
    }
    void initialise(int flags) override { m_inner.initialise(flags); }
    int deviceCount() const override { return m_inner.deviceCount(); }
    disc::DiscDevice* device(int index) override { return m_inner.device(index); }
    disc::WriteProject& writeProject() override { return m_inner.writeProject(); }
    void readMedium(disc::DiscDevice& d, int i) override { m_inner.readMedium(d, i); }
    disc::MediumInfo mediumInformation(disc::DiscDevice& d) override
    {
        disc::MediumInfo info = m_inner.mediumInformation(d);
        info.erasable = info.mediumPresent && rewritable && !m_erased;
        return info;
    }
    qint64 freeBlocks(disc::DiscDevice& d, int s) override
    {
        if (rewritable && !m_erased)
            return 0; // full of old data
        return claimedFreeBlocks >= 0 ? claimedFreeBlocks : m_inner.freeBlocks(d, s);
    }
    int eraseMode(disc::DiscDevice&) override { return 7; }
    void erase(disc::DiscDevice&, int, int mode) override
    {
        ++erases;
        eraseModeUsed = mode;
        QTimer::singleShot(10, this, [this] {
            m_erased = true;
            Q_EMIT eraseStatus(0, disc::kEraseEndedWell, 100);
        });
    }
    bool startWrite(disc::WriteProject& p, disc::DiscDevice& d) override { return m_inner.startWrite(p, d); }
    void cancelWrite(disc::WriteProject& p, disc::DiscDevice& d) override { m_inner.cancelWrite(p, d); }
    void afterWrite(disc::DiscDevice& d) override { m_inner.afterWrite(d); }
    void beforeNextDisc(disc::DiscDevice& d) override { m_inner.beforeNextDisc(d); }

private:
    disc::BurnEngine m_inner;
    bool m_erased = false;
};

// Gives each optical target run of the test a ChangedDisc made by `setup`.
struct EngineSwap
{
    explicit EngineSwap(std::function<void(ChangedDisc&)> setup)
    {
        SetDiscEngineFactory([this, setup] {
            auto engine = std::make_unique<ChangedDisc>();
            engine->rewritable = rewritable;
            setup(*engine);
            made.append(engine.get());
            return engine;
        });
    }
    ~EngineSwap() { SetDiscEngineFactory({}); }
    bool rewritable = false;
    QList<ChangedDisc*> made; // valid only during the run
};

TEST(Optical, EraseAuthorisationRefusedThenGranted)
{
    Fixture f(u"4M"_s);
    f.src(u"a.txt"_s, "alpha");
    int erases = 0, mode = 0;
    EngineSwap swap([&](ChangedDisc& d) {
        d.rewritable = true;
        QObject::connect(&d, &disc::DiscEngine::eraseStatus, [&d, &erases, &mode] {
            erases = d.erases;
            mode = d.eraseModeUsed;
        });
    });
    // Refused: not ready; "Ja" to checking again; granted.
    TTargetOutcome o = f.run({u"nein"_s, u"ja"_s, u"ja"_s});
    EXPECT_TRUE(o.success);
    const QString shown = QString::fromUtf8(f.shown);
    EXPECT_EQ(
        shown.count(u"MESSAGE: Alle vorhandenen Daten auf optischen RW-Medien werden vor jeder Speicherung "
                    "von Backup-Archiven vollständig gelöscht und der Datenträger wird neu formatiert."_s),
        2)
        << shown.toStdString();
    const QString p = f.protocol();
    EXPECT_TRUE(p.contains(u"Autorisation zum Formatieren von optischen RW-Medien verweigert"_s));
    EXPECT_TRUE(p.contains(u"Autorisation zum Formatieren von optischen RW-Medien erteilt"_s));
    EXPECT_LT(p.indexOf(u"verweigert"_s), p.indexOf(u"erteilt"_s));
    EXPECT_EQ(erases, 1);
    EXPECT_EQ(mode, 7); // the mode the device reported
    EXPECT_EQ(f.core.ReadString(u"Info"_s, u"EraseRWConfirmation"_s, QString()).size(), 8);
    EXPECT_EQ(readFile(f.extract(1) + u"/Backups/Job/data/a.txt"_s), "alpha");

    // A later run erases without asking.
    f.shown.clear();
    erases = 0;
    o = f.run();
    EXPECT_TRUE(o.success);
    EXPECT_FALSE(QString::fromUtf8(f.shown).contains(u"RW-Medien"_s));
    EXPECT_EQ(erases, 1);
}

TEST(Optical, ManySmallFilesFitEachDisc)
{
    // 450 files of 1000 bytes: 440 kB of data, but on a disc each takes a
    // block of 2048 bytes and its directory records. Counted in bytes they
    // would all go into one pool whose image does not fit the 1 MiB disc.
    Fixture f(u"1M"_s);
    for (int i = 0; i < 450; ++i)
        f.src(u"d%1/f%2.txt"_s.arg(i / 100).arg(QString::number(i).rightJustified(3, u'0')),
              QByteArray(1000, char('a' + i % 26)));
    const TTargetOutcome o = f.run();
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.savedCount, 450);
    EXPECT_FALSE(f.protocol().contains(u"Fehler bei Medienerstellung"_s));
    QStringList all;
    int disc = 1;
    for (; QFile::exists(f.image(disc)); ++disc) {
        EXPECT_LE(QFileInfo(f.image(disc)).size(), 1024 * 1024);
        const QString data = f.extract(disc) + u"/Backups/Job/data"_s;
        for (const QString& file : Fixture::files(data))
            all.append(file);
    }
    EXPECT_GE(disc - 1, 2);
    all.sort();
    EXPECT_EQ(all.size(), 450);
    EXPECT_EQ(all.removeDuplicates(), 0);
}

TEST(Optical, WriteErrorStopsTheRun)
{
    // The drive claims more room than the image file may take: the engine's
    // write fails, the run stops and no image is left.
    Fixture f(u"1M"_s);
    f.src(u"a.bin"_s, noise(1200000, 3));
    EngineSwap swap([](ChangedDisc& d) { d.claimedFreeBlocks = 2048; });
    const TTargetOutcome o = f.run();
    EXPECT_FALSE(o.success);
    EXPECT_TRUE(f.abortAfterRun); // the whole spooler run is cancelled
    const QString p = f.protocol();
    EXPECT_TRUE(p.contains(u"Fehler bei Medienerstellung: # 2, # 0 (Abbild ("_s)) << p.toStdString();
    EXPECT_FALSE(QFile::exists(f.image(1)));
}

} // namespace
