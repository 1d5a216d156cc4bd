// Target runs of copy-tree jobs end to end, in-process: job file and media
// set on disk, the collection as the spooler does it, RunTarget, then the
// tree, the restore files, the index, the protocol and the job's keys.
#include "archive/safecopy.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/targetrun.h"
#include "jobmodel/filecollection.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "records/archiveindex.h"
#include "records/restoremetadata.h"
#include "records/versionrecord.h"
#include "support/crypts.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "support/quickdatabase.h"
#include "testsupport/engine.h"
#include "testsupport/files.h"
#include "testsupport/sandbox.h"
#include "testsupport/world.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::RecordingNotifier;
using cvtest::SpoolerBody;
using cvtest::readFile;

// Sets both access and modification time to the whole second of t. Tests use it to move a source
// or a copy ahead of or behind the other.
void setMTime(const QString& native, const QDateTime& t)
{
    struct utimbuf b{};
    b.actime = b.modtime = time_t(t.toSecsSinceEpoch());
    ASSERT_EQ(::utime(QFile::encodeName(native).constData(), &b), 0);
}

// One sandbox per test. S: is the source folder src and T: is tgt. Media set 1 on T: uses the
// folder Backups, and with user and category grouping off, job Job's archive is tgt/Backups/Job.
struct Fixture
{
    Fixture()
    {
        box.setDrives(u"C=/;S=%R/src;T=%R/tgt"_s);
        box.makeDir(u"tgt"_s);
        ConfigureFoundation(core);
        core.Open();
        cvtest::writeMediaSet(core, 1, {.caption = u"Platte"_s, .letter = u"T"_s, .mode = 1, .folder = u"Backups"_s});
        core.WriteBool(u"Options"_s, u"UserGrouping"_s, false);
        core.WriteBool(u"Options"_s, u"CategoryGrouping"_s, false);
        // Mirror cleanup is off here; the MirrorCleanup test turns it on per run through the
        // executor's options.
        core.WriteBool(u"Options"_s, u"MirrorCleanup"_s, false);
        jobNative = box.jobFile(u"Job"_s);
        writeJob({{u"Folder"_s, u"S:\\data\\"_s, u";2"_s}, {u"Target#1"_s, u"Enabled"_s, u"1"_s}});
    }

    void writeJob(const QList<std::array<QString, 3>>& entries) { ASSERT_TRUE(cvtest::writeJobKeys(jobNative, entries)); }
    QString job(const QString& section, const QString& key) const { return TIniFile(jobNative).ReadString(section, key); }
    // Writes below src/data, which S: shows as S:\data\, and returns the written file's path.
    QString src(const QString& rel, const QByteArray& content) { return box.writeFile(u"src/data/"_s + rel, content); }
    QString tgt(const QString& rel) const { return box.path(u"tgt/Backups/"_s + rel); }

    // Collects like the spooler and runs target 1.
    TTargetOutcome run(const QDateTime& jobStart, std::function<void(TExecutor&)> tweak = {})
    {
        // Builds an executor whose notifier, power, progress and message parts are the fixture's
        // recording or silent ones, and whose spooler body is the only work it does.
        TTargetOutcome out;
        TExecutorServices services;
        services.notifier = &notifier;
        services.power = &power;
        services.progress = &progress;
        services.messages = &messages;
        TModeRoutines routines;
        // The body first collects files from the job file as the spooler does. The tweak runs only
        // after that, so it can change options or delete sources between collection and copying.
        routines.spooler = std::make_unique<SpoolerBody>([&](TExecutor& e) {
            cvtest::selectFilesForTargetRun(e, jobNative);
            if (tweak)
                tweak(e);
            // RunTargetEx gets the job path in Windows form and target 1; its outcome leaves the
            // lambda through the captured reference.
            out = RunTargetEx(e, platform::toWindowsPath(jobNative), 1, jobStart);
        });
        TExecutor exec(std::move(services), std::move(routines));
        // Run must return 0 even when the target fails; tests judge the target only by the
        // outcome.
        EXPECT_EQ(exec.Run({u"/11"_s}), 0);
        return out;
    }

    QString protocol() const { return box.protocolText(); }
    // The Restore.dat of the given archive folder, as its lines "source>relative copy".
    QStringList contentLines(const QString& archive) const
    {
        TContentList l;
        l.Load(tgt(archive + u"/Restore.dat"_s));
        return l.Lines();
    }

    cvtest::Sandbox box;
    TFoundation core;
    QString jobNative;
    RecordingNotifier notifier;
    // Power, progress and message output go to lambdas that drop it; the message display gets an
    // empty answer list.
    platform::DryRunPowerControl power{[](const QByteArray&) {}};
    THeadlessProgress progress{[](const QByteArray&) {}, false};
    TAnsweredMessageDisplay messages{{}, [](const QByteArray&) {}};
};

QDateTime soon(int secs = 5)
{
    // Job starts lie a few seconds ahead. Later runs in one test pass larger offsets, so each
    // start follows the one before.
    return QDateTime::currentDateTime().addSecs(secs);
}

// The scan time a run starting at `start` stores: its start second.
QString scanText(const QDateTime& start)
{
    // Drops the milliseconds, e.g. 12:00:05.600 becomes 12:00:05.
    return EncodeHexTimeStamp(start.addMSecs(-start.time().msec()));
}

} // namespace

TEST(TargetRun, UpdateModeTwiceThenAChangedFile)
{
    Fixture f;
    f.src(u"a.txt"_s, "alpha");
    f.src(u"B.txt"_s, "beta");
    const QString deep = f.src(u"sub/c.txt"_s, "gamma");

    const QDateTime start1 = soon();
    TTargetOutcome o = f.run(start1);
    EXPECT_TRUE(o.success);
    // In the first run all three files count as saved.
    EXPECT_EQ(o.savedCount, 3);
    EXPECT_EQ(readFile(f.tgt(u"Job/data/sub/c.txt"_s)), "gamma");
    // The copy takes the source's modification time.
    EXPECT_EQ(QFileInfo(f.tgt(u"Job/data/sub/c.txt"_s)).lastModified(), QFileInfo(deep).lastModified());
    // Each line maps a source to its copy path relative to the drive, in this order: a.txt, B.txt,
    // sub\c.txt.
    EXPECT_EQ(f.contentLines(u"Job"_s),
              QStringList({u"S:\\data\\a.txt>Backups\\Job\\data\\a.txt"_s, u"S:\\data\\B.txt>Backups\\Job\\data\\B.txt"_s,
                           u"S:\\data\\sub\\c.txt>Backups\\Job\\data\\sub\\c.txt"_s}));
    // The list starts with the UTF-8 byte-order mark.
    EXPECT_TRUE(readFile(f.tgt(u"Job/Restore.dat"_s)).startsWith("\xEF\xBB\xBF"));

    // Restore header: keys in their order, values of this run.
    const IniDocument egg = IniDocument::parse(readFile(f.tgt(u"Job/Restore.egg"_s)));
    // The header's Info keys must appear in exactly this order.
    EXPECT_EQ(egg.keys(u"Info"_s),
              QStringList({u"CreatorID"_s, u"CreatorName"_s, u"Version"_s, u"Date"_s, u"JobName"_s, u"Category"_s,
                           u"Format"_s, u"MediaName"_s, u"MediaType"_s, u"ArchiveName"_s, u"Multipart"_s,
                           u"RestorePath"_s, u"FileIndex"_s, u"ComputerName"_s, u"UserName"_s, u"SystemID"_s,
                           u"Validation"_s, u"%USERPROFILE%"_s, u"%APPDATA%"_s, u"%LOCALAPPDATA%"_s}));
    EXPECT_EQ(egg.value(u"Info"_s, u"RestorePath"_s), u"T:\\Backups\\Job\\"_s);
    // The header Date keeps start1 in full, while the scan time is cut to the second.
    EXPECT_EQ(egg.value(u"Info"_s, u"Date"_s), EncodeHexTimeStamp(start1));
    EXPECT_EQ(egg.value(u"Info"_s, u"FileIndex"_s), u"Restore.dat"_s);
    // Validation stays empty because this job has no encryption.
    EXPECT_TRUE(egg.value(u"Info"_s, u"Validation"_s).isEmpty());

    // Restore link: md5 of the archive folder, in the media set's folder.
    const QString link = f.tgt(RestoreLinkName(u"T:\\Backups\\Job\\"_s));
    // The link's file name comes from RestoreLinkName of the archive folder and has 36 characters;
    // reading the link gives the folder back.
    EXPECT_EQ(RestoreLinkName(u"T:\\Backups\\Job\\"_s).size(), 36);
    EXPECT_EQ(ReadRestoreLink(link), u"T:\\Backups\\Job\\"_s);

    // Index, job keys, protocol.
    const QList<TArchiveRecord> index =
        ReadArchiveIndex(f.box.dataDir() + u"/Log/Archives/Index.dat"_s);
    // There is one index record for the one archive folder, with this run's counts in both last
    // and lastFull.
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index[0].folder, u"T:\\Backups\\Job\\"_s);
    EXPECT_EQ(index[0].jobName, u"Job"_s);
    EXPECT_EQ(index[0].format, 2);
    EXPECT_EQ(index[0].last.processedCount, 3);
    EXPECT_EQ(index[0].last.fileCount, 3);
    EXPECT_EQ(index[0].lastFull.processedCount, 3) << "a full run writes the C keys";
    // The target's scan time is this run's start second.
    EXPECT_EQ(f.job(u"Target#1"_s, u"FileScanTime"_s), scanText(start1));
    EXPECT_EQ(f.job(u"General"_s, u"PathToRestore"_s), u"T:\\Backups\\Job\\"_s);
    EXPECT_EQ(f.job(u"Target#1"_s, u"FileCount"_s), u"3"_s);
    EXPECT_EQ(f.job(u"Target#1"_s, u"ForceExecution"_s), u"0"_s);
    EXPECT_FALSE(f.core.ReadString(u"MediaSet\\1"_s, u"LastUsage"_s, QString()).isEmpty());
    QString p = f.protocol();
    EXPECT_TRUE(p.contains(u"Vollständige Datensicherung forciert"_s));
    // Later runs compare their execution codes against this one, and only some fields change.
    EXPECT_TRUE(p.contains(u"Execution Code: ax01-bx02-cx02-dx00-ex3\r\n"_s)) << p.toStdString();
    EXPECT_TRUE(p.contains(u"-Zielmedium: "_s));

    // Second run: nothing changed, nothing copied, the list still complete.
    o = f.run(soon(10));
    // In the second run nothing changed, so no file is copied, yet the list still has all three
    // lines.
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.savedCount, 0);
    EXPECT_EQ(f.contentLines(u"Job"_s).size(), 3);
    EXPECT_TRUE(f.protocol().contains(u"Execution Code: ax01-bx01-cx02-dx00-ex3\r\n"_s));

    // Third: a file whose last write moved is copied again.
    QFile::remove(f.src(u"a.txt"_s, "ALPHA!"));
    f.src(u"a.txt"_s, "ALPHA!");
    setMTime(f.box.path(u"src/data/a.txt"_s), QDateTime::currentDateTime().addSecs(-3600));
    o = f.run(soon(15));
    // Only a.txt is copied, and the list still holds all three files.
    EXPECT_EQ(o.savedCount, 1);
    EXPECT_EQ(readFile(f.tgt(u"Job/data/a.txt"_s)), "ALPHA!");
    EXPECT_EQ(f.contentLines(u"Job"_s).size(), 3);

    // Fourth: a list that exists but cannot be read (here a link to a
    // folder) is kept; this run's lines alone would drop the unchanged copies.
    const QString list = f.tgt(u"Job/Restore.dat"_s);
    // The readable list is moved aside and a symbolic link to a folder is put in its place, so the
    // list exists but cannot be read.
    ASSERT_TRUE(QFile::rename(list, f.box.path(u"kept.dat"_s)));
    ASSERT_TRUE(QFile::link(f.box.makeDir(u"folder"_s), list));
    // a.txt's time moves again, so this run has one file to save.
    setMTime(f.box.path(u"src/data/a.txt"_s), QDateTime::currentDateTime().addSecs(-60));
    o = f.run(soon(20));
    EXPECT_EQ(o.savedCount, 1);
    // The link is still in place after the run, and the protocol names the unreadable list.
    EXPECT_TRUE(QFileInfo(list).isSymLink()) << "the list was replaced";
    EXPECT_TRUE(f.protocol().contains(u"Inhaltsverzeichnis konnte nicht gelesen werden: T:\\Backups\\Job\\Restore.dat"_s));
}

// Long lists have their copies looked up on two threads: a changed copy in
// either half is found.
TEST(TargetRun, UpdateRunOverALongListFindsChangedCopiesInBothHalves)
{
    Fixture f;
    // 5000 files in folders of 100: i / 100 picks d00 to d49, and i names f0000 to f4999. For
    // example, i = 4871 gives d48/f4871.txt.
    for (int i = 0; i < 5000; ++i)
        f.src(u"d%1/f%2.txt"_s.arg(i / 100, 2, 10, QChar(u'0')).arg(i, 4, 10, QChar(u'0')), QByteArray::number(i));
    TTargetOutcome o = f.run(soon());
    ASSERT_EQ(o.savedCount, 5000);
    // One copy is deleted in the second half (d48), and one in the first half (d01) is aged three
    // days. Both must be found, so the next run saves exactly 2.
    ASSERT_TRUE(QFile::remove(f.tgt(u"Job/data/d48/f4871.txt"_s)));
    setMTime(f.tgt(u"Job/data/d01/f0123.txt"_s), QDateTime::currentDateTime().addDays(-3));
    o = f.run(soon(10));
    EXPECT_EQ(o.savedCount, 2);
    EXPECT_EQ(readFile(f.tgt(u"Job/data/d48/f4871.txt"_s)), "4871");
    // The list still has all 5000 lines.
    EXPECT_EQ(f.contentLines(u"Job"_s).size(), 5000);
}

TEST(TargetRun, IncrementalCounterGoesBackWhenNothingWasSaved)
{
    Fixture f;
    // Mode 3 with Extension 0; the archive folder still gets the counter, as " (1)".
    f.writeJob({{u"Target#1"_s, u"Mode"_s, u"3"_s}, {u"Target#1"_s, u"Extension"_s, u"0"_s}});
    f.src(u"a.txt"_s, "a");
    EXPECT_TRUE(f.run(soon()).success);
    EXPECT_TRUE(QFileInfo::exists(f.tgt(u"Job (1)/data/a.txt"_s)));
    EXPECT_EQ(f.job(u"Target#1"_s, u"ExecCounter"_s), u"1"_s);
    // Nothing newer: the number is reused next time.
    const TTargetOutcome o = f.run(soon(10));
    // Nothing is newer, so nothing is saved, ExecCounter stays at 1, and no "Job (2)" archive is
    // written.
    EXPECT_EQ(o.savedCount, 0);
    EXPECT_EQ(f.job(u"Target#1"_s, u"ExecCounter"_s), u"1"_s);
    EXPECT_FALSE(QFileInfo::exists(f.tgt(u"Job (2)/Restore.dat"_s)));
    EXPECT_TRUE(f.protocol().contains(u"Execution Code: ax01-bx03-cx02-dx02-ex1\r\n"_s));
}

TEST(TargetRun, RotationOverFourGenerations)
{
    Fixture f;
    // Extension 9 gives four generations, named " (#1)" to " (#4)".
    f.writeJob({{u"Target#1"_s, u"Mode"_s, u"2"_s}, {u"Target#1"_s, u"Extension"_s, u"9"_s}});
    f.src(u"a.txt"_s, "a");
    // The first four runs fill the generations in order, each taking the first missing one.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_TRUE(f.run(soon()).success);
        EXPECT_TRUE(QFileInfo::exists(f.tgt(u"Job (#%1)/Restore.dat"_s.arg(k)))) << k;
    }
    // Generation 3 holds the oldest list (1 s apart would not count: DOS
    // times have 2-second steps).
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int k = 1; k <= 4; ++k)
        setMTime(f.tgt(u"Job (#%1)/Restore.dat"_s.arg(k)), base.addSecs(k == 3 ? -10 : 100 * k));
    f.src(u"a.txt"_s, "new");
    EXPECT_TRUE(f.run(soon()).success);
    // The fifth run rewrites only generation 3; #1 keeps the old content and no fifth generation
    // appears.
    EXPECT_EQ(readFile(f.tgt(u"Job (#3)/data/a.txt"_s)), "new");
    EXPECT_EQ(readFile(f.tgt(u"Job (#1)/data/a.txt"_s)), "a");
    EXPECT_FALSE(QFileInfo::exists(f.tgt(u"Job (#5)"_s)));
}

TEST(TargetRun, MirrorCleanup)
{
    Fixture f;
    f.src(u"keep.txt"_s, "k");
    f.src(u"young.txt"_s, "y");
    f.src(u"old/old.txt"_s, "o");
    // A 14-day cleanup delay, set per run through the executor's options.
    const auto cleanupOn = [](TExecutor& e) { e.State().options.mirrorCleanupDelay = 14; };
    ASSERT_EQ(f.run(soon(), cleanupOn).savedCount, 3);
    const QDateTime now = QDateTime::currentDateTime();
    // The copies are aged 10 and 20 days, one below and one above the delay.
    setMTime(f.tgt(u"Job/data/young.txt"_s), now.addDays(-10));
    setMTime(f.tgt(u"Job/data/old/old.txt"_s), now.addDays(-20));

    // The source volume's top folder is gone (an unmounted disk looks like
    // this): nothing is cleaned up.
    ASSERT_TRUE(QDir().rename(f.box.path(u"src/data"_s), f.box.path(u"src/data.away"_s)));
    f.run(soon(10), cleanupOn);
    EXPECT_TRUE(QFileInfo::exists(f.tgt(u"Job/data/old/old.txt"_s)));
    EXPECT_EQ(f.contentLines(u"Job"_s).size(), 3);
    ASSERT_TRUE(QDir().rename(f.box.path(u"src/data.away"_s), f.box.path(u"src/data"_s)));

    // Sources deleted: the 20-day-old copy goes to the trash, the 10-day-old one stays.
    QFile::remove(f.box.path(u"src/data/young.txt"_s));
    QFile::remove(f.box.path(u"src/data/old/old.txt"_s));
    EXPECT_TRUE(f.run(soon(15), cleanupOn).success);
    // The 20-day copy is removed, and its folder, now empty, goes too; the 10-day copy is younger
    // than 14 days and stays.
    EXPECT_FALSE(QFileInfo::exists(f.tgt(u"Job/data/old/old.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(f.tgt(u"Job/data/old"_s))) << "emptied folder removed";
    EXPECT_TRUE(QFileInfo::exists(f.tgt(u"Job/data/young.txt"_s)));
    // The removed copy ends up in the trash below the sandbox's home.
    EXPECT_TRUE(QFileInfo::exists(f.box.path(u"home/.local/share/Trash/files/old.txt"_s)));
    // The list drops the removed copy's line and keeps young.txt's.
    EXPECT_EQ(f.contentLines(u"Job"_s),
              QStringList({u"S:\\data\\keep.txt>Backups\\Job\\data\\keep.txt"_s,
                           u"S:\\data\\young.txt>Backups\\Job\\data\\young.txt"_s}));
    EXPECT_TRUE(f.protocol().contains(u"AutoCleanup: T:\\Backups\\Job\\data\\old\\old.txt\r\n"_s));
    EXPECT_TRUE(f.protocol().contains(u"AutoCleanup: T:\\Backups\\Job\\data\\old\\\r\n"_s));
}

TEST(TargetRun, ErrorLimitWithVanishedFilesKeepsTheScanTimeAndWritesNoKeys)
{
    Fixture f;
    // Four sources; a1 and a2 sort before b and c.
    for (const char* n : {"a1.txt", "a2.txt", "b.txt", "c.txt"})
        f.src(QString::fromLatin1(n), "x");
    // Limit 50 % of 4 = 2: both vanished files are read first.
    const TTargetOutcome o = f.run(soon(), [&](TExecutor&) {
        // Deleted after collection, so both are on the selected list but cannot be read.
        QFile::remove(f.box.path(u"src/data/a1.txt"_s));
        QFile::remove(f.box.path(u"src/data/a2.txt"_s));
    });
    // The limit is 50 % of 4, which is 2. The second failed copy reaches it, and the loop stops
    // before b.txt.
    EXPECT_FALSE(o.success);
    EXPECT_EQ(o.errorCount, 2);
    const QString p = f.protocol();
    EXPECT_TRUE(p.contains(u"Dateikopie konnte nicht erstellt werden:\u00A0S:\\data\\a1.txt"_s));
    EXPECT_TRUE(p.contains(u"Maximale Anzahl Fehler erreicht, Vorgang wird abgebrochen"_s));
    EXPECT_FALSE(QFileInfo::exists(f.tgt(u"Job/data/b.txt"_s))) << "the loop stopped";
    EXPECT_TRUE(f.job(u"Target#1"_s, u"Executed"_s).isEmpty());
    // No Executed key is written, and the notifier got ncTargetFailed.
    EXPECT_TRUE(f.notifier.codes.contains(ncTargetFailed));
}

TEST(TargetRun, FailedFilesDoNotAdvanceTheScanTime)
{
    Fixture f;
    for (int i = 0; i < 10; ++i)
        f.src(u"f%1.txt"_s.arg(i), "x");
    const QDateTime start1 = soon();
    // The first run sets the scan time to start1's second.
    ASSERT_TRUE(f.run(start1).success);
    // One of ten fails (limit 5): the run ends, keys are written, but the
    // scan time stays so the file counts as newer next time.
    const TTargetOutcome o = f.run(soon(60), [&](TExecutor& e) {
        // A selected file that does not exist, dated 30 s ahead, newer than any scan time; the ten
        // real files are unchanged.
        e.State().selectedFiles.append({u"S:\\data\\gone.txt"_s, qint64(soon(30).toSecsSinceEpoch())});
    });
    // One error stays below the limit of 5, yet the run counts as failed and ErrorCount is
    // written.
    EXPECT_FALSE(o.success);
    EXPECT_EQ(o.errorCount, 1);
    EXPECT_EQ(f.job(u"Target#1"_s, u"ErrorCount"_s), u"1"_s);
    // Both scan times stay at start1, so the failed file is still newer at the next run.
    EXPECT_EQ(f.job(u"Target#1"_s, u"FileScanTime"_s), scanText(start1));
    EXPECT_EQ(f.job(u"General"_s, u"FileScanTime"_s), scanText(start1));
}

TEST(TargetRun, Refusals)
{
    struct Case
    {
        const char* name;
        QList<std::array<QString, 3>> job;
        std::function<void(TExecutor&)> tweak;
        QString line;
    };
    // Each case must be refused before anything is written: no Job folder, no Executed key, and
    // its own protocol line.
    const Case cases[] = {
        {"encrypted without password", {{u"Target#1"_s, u"Format"_s, u"5"_s}}, {},
         u"Kennwort für Datenverschlüsselung nicht vorhanden"_s},
        {"category out of range", {{u"General"_s, u"Category"_s, u"11"_s}},
         [](TExecutor& e) { e.State().options.categoryGrouping = true; }, u"Ungültige Kategorie: 11"_s},
        {"unknown format", {{u"Target#1"_s, u"Format"_s, u"7"_s}}, {},
         u"Archivformat in dieser Version nicht unterstützt: "_s},
        {"multi-drive", {{u"Folder"_s, u"R:\\data\\"_s, u";2"_s}}, {},
         u"Multiple Datei-Ressource:\u00A0S:\\data\\a.txt"_s},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.box.setDrives(u"C=/;S=%R/src;R=%R/src2;T=%R/tgt"_s);
        f.box.writeFile(u"src2/data/a.txt"_s, "r");
        f.src(u"a.txt"_s, "s");
        // The case's keys are written over the default job before the run.
        f.writeJob(c.job);
        const TTargetOutcome o = f.run(soon(), c.tweak);
        EXPECT_FALSE(o.success) << c.name;
        EXPECT_TRUE(f.protocol().contains(c.line)) << c.name << f.protocol().toStdString();
        EXPECT_FALSE(QFileInfo::exists(f.tgt(u"Job"_s))) << c.name;
        EXPECT_TRUE(f.job(u"Target#1"_s, u"Executed"_s).isEmpty()) << c.name;
    }
    // Drive "?": the media set has no drive.
    Fixture f;
    // The drive letter "?" leaves media set 1 without a drive.
    f.core.WriteString(u"MediaSet\\1"_s, u"DriveLetter"_s, u"?"_s);
    f.src(u"a.txt"_s, "s");
    EXPECT_FALSE(f.run(soon()).success);
    EXPECT_TRUE(f.protocol().contains(u"Ungültige Datenträgerzuordnung"_s));
}

TEST(TargetRun, EncryptedCopiesDecryptAndAPasswordChangeRewritesThem)
{
    Fixture f;
    f.writeJob({{u"Target#1"_s, u"Format"_s, u"5"_s}});
    QByteArray big(300000, 'z');
    // Bytes i*7 mod 251, e.g. 0, 7, 14, so the content has no long runs of a single value.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    f.src(u"big.bin"_s, big);
    f.src(u"small.txt"_s, "s");
    // pw builds a tweak that sets the encryption password for one run.
    const auto pw = [](const QString& p) { return [p](TExecutor& e) { e.State().options.encryptionPassword = p; }; };
    ASSERT_TRUE(f.run(soon(), pw(u"geheim"_s)).success);
    // With format 5 the copy gets the .pca extension, and its bytes differ from the source.
    const QString pca = f.tgt(u"Job/data/big.bin.pca"_s);
    ASSERT_TRUE(QFileInfo::exists(pca));
    EXPECT_NE(readFile(pca), big);
    const QString out = f.box.path(u"out.bin"_s);
    // Decrypting with the same password and FileCipherConstant gives the source back.
    ASSERT_TRUE(DecryptFileWithPassword(pca, out, FileCipherConstant(), u"geheim"_s));
    EXPECT_EQ(readFile(out), big);
    const auto header = ReadRestoreHeader(f.tgt(u"Job/Restore.egg"_s));
    ASSERT_TRUE(header);
    // The header's Validation is the password's 32-character PasswordValidation value.
    EXPECT_EQ(header->validation, PasswordValidation(u"geheim"_s));
    EXPECT_EQ(header->validation.size(), 32);

    // Same password, nothing changed: nothing rewritten.
    EXPECT_EQ(f.run(soon(10), pw(u"geheim"_s)).savedCount, 0);
    // New password: every copy is written again with it.
    EXPECT_EQ(f.run(soon(20), pw(u"neu"_s)).savedCount, 2);
    // out is removed so that the check below reads only this decryption's result; the copy
    // rewritten under the new password must decrypt with it.
    QFile::remove(out);
    ASSERT_TRUE(DecryptFileWithPassword(pca, out, FileCipherConstant(), u"neu"_s));
    EXPECT_EQ(readFile(out), big);
    EXPECT_EQ(ReadRestoreHeader(f.tgt(u"Job/Restore.egg"_s))->validation, PasswordValidation(u"neu"_s));
}

TEST(TargetRun, AFailedCopyKeepsThePreviousCopy)
{
    Fixture f;
    // Three chunks of CopyChunkSize, so a copy can be stopped after the first one.
    const QByteArray v1(3 * CopyChunkSize, 'a');
    f.src(u"big.bin"_s, v1);
    ASSERT_TRUE(f.run(soon()).success);
    f.src(u"big.bin"_s, QByteArray(3 * CopyChunkSize, 'b'));
    // New content dated two hours back, so its time differs from the copy's and the file is copied
    // again.
    setMTime(f.box.path(u"src/data/big.bin"_s), QDateTime::currentDateTime().addSecs(-7200));
    // The hook returns true only until one full chunk is done; from then on, this copy stops
    // partway.
    SetCopyFaultHook([](const QString&, qint64 done) { return done < CopyChunkSize; });
    const TTargetOutcome o = f.run(soon(10));
    // The hook is global, so it is cleared right after the run, before any assertion can end the
    // test.
    SetCopyFaultHook({});
    EXPECT_FALSE(o.success);
    // The earlier copy is intact, and no temporary .cvpart file is left beside it.
    EXPECT_EQ(readFile(f.tgt(u"Job/data/big.bin"_s)), v1);
    EXPECT_FALSE(QFileInfo::exists(f.tgt(u"Job/data/.big.bin.cvpart"_s)));
    EXPECT_TRUE(f.protocol().contains(u"Dateikopie konnte nicht erstellt werden:\u00A0S:\\data\\big.bin"_s));
}

TEST(TargetRunDeathTest, ACopyKilledHalfwayKeepsThePreviousCopy)
{
    // The fast style forks without starting the test binary again, so the child works in this
    // process's sandbox.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must see this sandbox
    cvtest::Sandbox box;
    const QString src = box.writeFile(u"s/big.bin"_s, QByteArray(3 * CopyChunkSize, 'n'));
    const QString dst = box.writeFile(u"t/big.bin"_s, "previous good copy");
    // The child kills itself with SIGKILL once a full chunk is written, leaving it no chance to
    // clean up.
    EXPECT_EXIT(
        {
            SetCopyFaultHook([](const QString&, qint64 done) {
                if (done >= CopyChunkSize)
                    ::raise(SIGKILL);
                return true;
            });
            CopyFileSafely(src, dst, nullptr);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // The old copy is untouched, and the half copy stays under TemporaryCopyName.
    EXPECT_EQ(readFile(dst), "previous good copy");
    EXPECT_TRUE(QFileInfo::exists(TemporaryCopyName(dst))) << "the half copy stayed under its temporary name";
    // The next copy takes over the temporary name and finishes.
    EXPECT_EQ(CopyFileSafely(src, dst, nullptr).result, TCopyResult::Ok);
    // The next CopyFileSafely completes the copy, and the temporary name is gone afterwards.
    EXPECT_EQ(readFile(dst), QByteArray(3 * CopyChunkSize, 'n'));
    EXPECT_FALSE(QFileInfo::exists(TemporaryCopyName(dst)));
}

TEST(TargetRun, CancelledCopyKeepsThePreviousCopyAndWritesNoKeys)
{
    Fixture f;
    const QByteArray v1(3 * CopyChunkSize, 'a');
    f.src(u"big.bin"_s, v1);
    ASSERT_TRUE(f.run(soon()).success);
    const QString executed = f.job(u"Target#1"_s, u"Executed"_s);
    f.src(u"big.bin"_s, QByteArray(3 * CopyChunkSize, 'b'));
    setMTime(f.box.path(u"src/data/big.bin"_s), QDateTime::currentDateTime().addSecs(-7200));
    // Stays null until the tweak stores the executor's abort flag; the hook is called only while
    // copying, which starts after the tweak.
    std::atomic_bool* abortFlag = nullptr;
    SetCopyFaultHook([&](const QString&, qint64) {
        // Setting the flag on the first hook call stops the copy of big.bin.
        abortFlag->store(true); // as SIGTERM would
        return true;
    });
    const TTargetOutcome o = f.run(soon(10), [&](TExecutor& e) { abortFlag = &e.State().abortRequested; });
    SetCopyFaultHook({});
    EXPECT_FALSE(o.success);
    EXPECT_EQ(o.savedCount, 0);
    EXPECT_EQ(readFile(f.tgt(u"Job/data/big.bin"_s)), v1);
    // Executed keeps the value from the first run.
    EXPECT_EQ(f.job(u"Target#1"_s, u"Executed"_s), executed);
}

// Stopped after one copy was replaced: that copy's version is recorded (a
// restore compares it), the other keeps its old record, the run state stays.
TEST(TargetRun, ACancelledRunRecordsTheCopiesItReplaced)
{
    Fixture f;
    // A version store opened in the sandbox and handed to each run through the executor state.
    TQuickDatabase store(TQDBCollation::ExactCase);
    store.SetDatabaseDir(f.box.path(u"store"_s));
    store.SetDatabaseName(u"Storage"_s);
    ASSERT_TRUE(store.Open());
    f.src(u"a.bin"_s, "a1");
    f.src(u"b.bin"_s, "b1");
    std::atomic_bool* abortFlag = nullptr;
    const auto withStore = [&](TExecutor& e) {
        e.State().versionStore = &store;
        abortFlag = &e.State().abortRequested;
    };
    ASSERT_TRUE(f.run(soon(), withStore).success);
    const QString scan = f.job(u"Target#1"_s, u"FileScanTime"_s);
    f.src(u"a.bin"_s, "a-second");
    f.src(u"b.bin"_s, "b-second");
    // Both sources are changed and dated two hours back, so both are due.
    for (const QString& name : {u"a.bin"_s, u"b.bin"_s})
        setMTime(f.box.path(u"src/data/"_s + name), QDateTime::currentDateTime().addSecs(-7200));
    // The flag is set when b.bin's copy starts, after a.bin's copy has finished.
    SetCopyFaultHook([&](const QString& source, qint64) {
        if (source.endsWith(u"b.bin"_s))
            abortFlag->store(true); // as SIGTERM would
        return true;
    });
    const TTargetOutcome o = f.run(soon(10), withStore);
    SetCopyFaultHook({});
    EXPECT_FALSE(o.success);
    EXPECT_EQ(readFile(f.tgt(u"Job/data/a.bin"_s)), "a-second");
    // a.bin holds the new content, b.bin the old.
    EXPECT_EQ(readFile(f.tgt(u"Job/data/b.bin"_s)), "b1");
    // Reads the size from the first entry of a path's version chain, or gives -1 when there is
    // none.
    const auto sizeOf = [&](const QString& path) {
        const QList<TVersionEntry> chain = ParseVersionChain(store.Get(path));
        const auto record = chain.isEmpty() ? std::nullopt : DecodeVersionRecord(chain.first().record);
        return record ? record->size : -1;
    };
    // a.bin's record says 8 bytes ("a-second"), b.bin's keeps 2 ("b1"), and the scan time stays
    // the first run's.
    EXPECT_EQ(sizeOf(u"S:\\data\\a.bin"_s), 8);
    EXPECT_EQ(sizeOf(u"S:\\data\\b.bin"_s), 2);
    EXPECT_EQ(f.job(u"Target#1"_s, u"FileScanTime"_s), scan);
}

TEST(TargetRun, EmptyJobAndDisabledTarget)
{
    {
        Fixture f; // no source files at all
        // The source folder exists but is empty. The run succeeds, yet writes no header and no
        // Executed key.
        f.box.makeDir(u"src/data"_s);
        const TTargetOutcome o = f.run(soon());
        EXPECT_TRUE(o.success);
        EXPECT_FALSE(QFileInfo::exists(f.tgt(u"Job/Restore.egg"_s)));
        EXPECT_TRUE(f.job(u"Target#1"_s, u"Executed"_s).isEmpty());
        EXPECT_TRUE(f.protocol().contains(u"Kein überwachtes Element musste archiviert werden"_s));
    }
    {
        Fixture f;
        f.src(u"a.txt"_s, "a");
        // With target 1 disabled, the run is reported as skipped and nothing is created.
        f.writeJob({{u"Target#1"_s, u"Enabled"_s, u"0"_s}});
        const TTargetOutcome o = f.run(soon());
        EXPECT_TRUE(o.skipped);
        EXPECT_FALSE(QFileInfo::exists(f.tgt(u"Job"_s)));
        EXPECT_TRUE(f.job(u"Target#1"_s, u"Executed"_s).isEmpty());
    }
}

TEST(TargetRun, MissingSingleFileAndBatchCommands)
{
    Fixture f;
    f.src(u"a.txt"_s, "a");
    const QString marker = f.box.path(u"started"_s);
    // A missing single file, a start command that creates a marker, a Wait key and HandleOutlook.
    f.writeJob({{u"Files"_s, u"S:\\data\\missing.txt"_s, u"1"_s},
                {u"Batch"_s, u"StartCommand"_s, u"touch '"_s + marker + u"'"_s},
                {u"Batch"_s, u"Wait"_s, u"1"_s},
                {u"General"_s, u"HandleOutlook"_s, u"1"_s}});
    EXPECT_TRUE(f.run(soon()).success);
    const QString p = f.protocol();
    // The missing file is reported by name in the protocol.
    EXPECT_TRUE(p.contains(u"Beauftragte Datei nicht vorhanden:\u00A0S:\\data\\missing.txt"_s));
    EXPECT_TRUE(p.contains(u"Execution Code: ax01-bx02-cx02-dx00-ex1\r\n"_s)) << "the missing file left the list";
    EXPECT_TRUE(p.contains(u"Batch: touch"_s));
    EXPECT_TRUE(p.contains(u"Zugriff auf Microsoft Outlook-Datenbanken wurde erfolgreich geprüft"_s));
    // The marker exists only if the start command really ran.
    EXPECT_TRUE(QFileInfo::exists(marker)) << "the start command ran";
}

// A file changed within the start second, after it was read, is newer than
// the scan time at the next run; the version record keeps the file's time
// to the 100 ns.
TEST(TargetRun, AChangeInTheStartSecondIsSavedNextTimeAndVersionTimesKeepFullPrecision)
{
    Fixture f;
    TQuickDatabase store(TQDBCollation::ExactCase);
    store.SetDatabaseDir(f.box.path(u"store"_s));
    store.SetDatabaseName(u"Storage"_s);
    ASSERT_TRUE(store.Open());
    const auto withStore = [&](TExecutor& e) { e.State().versionStore = &store; };
    // Twenty seconds back, so the whole second lies in the past.
    const QDateTime now = QDateTime::currentDateTime().addSecs(-20);
    const qint64 second = now.toSecsSinceEpoch();
    // Writes the content, then sets the access and modification time to `second` plus ns
    // nanoseconds with utimensat.
    const auto write = [&](const QByteArray& data, long ns) {
        const QString a = f.src(u"a.txt"_s, data);
        const struct timespec times[2] = {{time_t(second), ns}, {time_t(second), ns}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0), 0);
    };

    // Read at .000, the run started at .600, changed at .723456789: the
    // copy's time is within 2 s of the source's, only the scan time tells.
    write("first", 0);
    // start1 is .600 within the same second, so its scan time is that second's .000, when the file
    // was last written.
    const QDateTime start1 = QDateTime::fromMSecsSinceEpoch(second * 1000 + 600);
    ASSERT_TRUE(f.run(start1, withStore).success);
    EXPECT_EQ(f.job(u"Target#1"_s, u"FileScanTime"_s), scanText(start1));
    // The change lands at .723456789 in that second. Copy time and source time are less than 2 s
    // apart, so only the scan time shows that the file changed.
    write("second", 723456789);
    // The next run, 30 s later, saves exactly that one file.
    const TTargetOutcome o = f.run(start1.addSecs(30), withStore);
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.savedCount, 1);
    EXPECT_EQ(readFile(f.tgt(u"Job/data/a.txt"_s)), "second");

    const QList<TVersionEntry> chain = ParseVersionChain(store.Get(u"S:\\data\\a.txt"_s));
    ASSERT_EQ(chain.size(), 1);
    const auto record = DecodeVersionRecord(chain.first().record);
    ASSERT_TRUE(record);
    // The record holds the time in 100 ns units: 723456789 ns is 7234567 units, so the last four
    // digits are 4567, finer than a millisecond.
    EXPECT_EQ(record->fileTime, FileTimeFromUnixNs(second * 1000000000 + 723456789));
    EXPECT_EQ(record->fileTime % 10000, 4567u) << "cut to milliseconds";
    // Size 6 is the length of "second".
    EXPECT_EQ(record->size, 6);
    // Records of older stores (whole milliseconds) still read.
    EXPECT_EQ(DecodeVersionRecord(EncodeVersionRecord(FileTimeFromDateTime(start1), 6))->lastWriteLocal(), start1);
}
