/*
 * Checks the job file layer against a sandbox whose T: drive serves as the job folder. Job paths
 * are built and validated in Windows form, and files are created, listed, copied, renamed and
 * given notes. Target settings, run results and captions are read back as well. Each test writes
 * through CreateJobFile or TIniFile, then either compares raw bytes through the sandbox path or
 * reads again through a fresh TIniFile. The copy and round-trip tests call UpdateFile before
 * another reader opens the same file.
 */
#include "jobmodel/jobenums.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"

#include "testsupport/sandbox.h"
#include "testsupport/files.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace cv;

namespace {

using cvtest::readFile;

// The sandbox's T: drive as the job folder.
struct JobFolder
{
    cvtest::Sandbox box;
    // Windows-form folder handed to the code under test; it ends in a backslash, and JobFilePath
    // appends the job name straight onto it, as the expected path in the first test shows.
    QString folder = u"T:\\Config\\"_s;
    // The Config directory must exist before any job or notes file can be created in it.
    JobFolder() { box.makeDir(u"T/Config"_s); }
    // Sandbox path of a file in the same folder, used to check bytes and existence without going
    // through the code under test.
    QString native(const QString& name) const { return box.path(u"T/Config/"_s + name); }
};

} // namespace

TEST(JobFile, NewJobFileHoldsOnlyTheGeneralHeader)
{
    JobFolder jf;
    const QString path = JobFilePath(jf.folder, u"Fotos"_s);
    EXPECT_EQ(path, u"T:\\Config\\Fotos.cvj"_s);
    ASSERT_TRUE(CreateJobFile(path));
    // The new file holds exactly 24 bytes: the General header line with its CRLF, in two-byte
    // characters, and no keys at all.
    EXPECT_EQ(readFile(jf.native(u"Fotos.cvj"_s)), QByteArray("\xFF\xFE[\0G\0e\0n\0e\0r\0a\0l\0]\0\r\0\n\0", 24));

    // Listed elements, targets and category of a header-only job.
    const TIniFile job(path);
    EXPECT_TRUE(job.ReadSection(jobsec::Files).isEmpty());
    // A header-only job has no target section, so target 1 is not switched on even with a default
    // media set.
    EXPECT_FALSE(ReadTargetSettings(job, 1, TMediaSet{}).switchedOn);
    // No Category key is stored, so ReadInteger returns the CategoryOther default passed in, whose
    // caption is Sonstige.
    EXPECT_EQ(CategoryName(job.ReadInteger(jobsec::General, jobkey::Category, CategoryOther)), u"Sonstige"_s);
    // With no Executed key, the run time stays an invalid QDateTime.
    EXPECT_FALSE(ReadRunResult(job, jobsec::General).executed.isValid());
}

TEST(JobFile, PathCheck)
{
    cvtest::Sandbox box;
    struct Case
    {
        QString path;
        bool valid;
    };
    const Case cases[] = {
        {u"C:\\Config\\Fotos.cvj"_s, true},
        {u"ab.cv"_s, true},
        {u"a.cv"_s, false}, // fewer than 5 characters
        {u"C:\\Config\\.cvj"_s, false},
        {u"C:\\Config\\a|b.cvj"_s, false},
        {u"C:\\Config\\a?.cvj"_s, false},
        {u"C:\\Config\\a\"b.cvj"_s, false},
        {u"C:/Config/a.cvj"_s, false},
        {u"C:\\Config\\a\tb.cvj"_s, false},
        {u"C:\\.hidden\\a.cvj"_s, true}, // only the file name part may not start with "."
        {u"C:\\"_s + QString(253, u'x') + u".cvj"_s, false}, // 260 characters
        {u"C:\\"_s + QString(252, u'x') + u".cvj"_s, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidJobPath(c.path), c.valid) << qPrintable(c.path);
}

TEST(JobFile, ListingTakesOnlyJobFilesDirectlyInTheFolder)
{
    JobFolder jf;
    for (const QString& n : {u"b.cvj"_s, u"A.cvj"_s, u"c.CVJ"_s, u"GlobalExclusion.dat"_s, u"x.cvj.bak"_s,
                             u"sub/d.cvj"_s, u"n.cvn"_s})
        jf.box.writeFile(u"T/Config/"_s + n, "x");
    // A directory with a job-file name must not be listed as a job.
    jf.box.makeDir(u"T/Config/dir.cvj"_s);
    // Only plain files ending in lower-case .cvj directly in the folder are listed. c.CVJ,
    // x.cvj.bak, the .dat and .cvn files, sub/d.cvj and the directory dir.cvj are all left out.
    // Results come back in Windows form, with A before b.
    EXPECT_EQ(ListJobFiles(jf.folder), (QStringList{u"T:\\Config\\A.cvj"_s, u"T:\\Config\\b.cvj"_s}));
}

TEST(JobFile, CopyDropsRunStateOfEverySection)
{
    JobFolder jf;
    const QString src = JobFilePath(jf.folder, u"Quelle"_s);
    {
        TIniFile job(src);
        job.WriteInteger(jobsec::General, jobkey::Category, 4);
        job.WriteString(jobsec::General, jobkey::Executed, u"52D39D00"_s);
        job.WriteBool(jobsec::General, jobkey::DisableAutoCleanup, true);
        job.WriteString(jobsec::Files, u"C:\\a.txt", u"1"_s);
        job.WriteBool(TargetSection(5), jobkey::Enabled, true);
        job.WriteInteger(TargetSection(5), jobkey::ExecCounter, 7);
        job.WriteString(TargetSection(5), jobkey::ExecDuration, u"0102030FA"_s);
        job.WriteString(TargetSection(5), u"ExecutedOld", u"1"_s); // begins with a run-state name
        job.WriteBool(TargetSection(5), jobkey::ForceExecution, true);
        ASSERT_TRUE(job.UpdateFile());
    }
    // A notes file beside the source, so the test can show that copying leaves notes behind.
    jf.box.writeFile(u"T/Config/Quelle.cvn"_s, "\xEF\xBB\xBFnotes");
    const QString dst = JobFilePath(jf.folder, u"Kopie"_s);
    ASSERT_TRUE(CopyJobFile(src, dst));

    const TIniFile copy(dst);
    // Of the General keys only Category survives, because Executed and DisableAutoCleanup count as
    // run state. Target 5 keeps only Enabled: the counter, duration and force flag are dropped,
    // and so is ExecutedOld, whose name merely begins with a run-state key.
    EXPECT_EQ(copy.ReadSection(jobsec::General), QStringList{u"Category"_s});
    EXPECT_EQ(copy.ReadSection(jobsec::Files), QStringList{u"C:\\a.txt"_s});
    EXPECT_EQ(copy.ReadSection(TargetSection(5)), QStringList{u"Enabled"_s});
    EXPECT_FALSE(QFileInfo::exists(jf.native(u"Kopie.cvn"_s)));
    // A second copy onto the same name is refused, not written over.
    EXPECT_FALSE(CopyJobFile(JobFilePath(jf.folder, u"Quelle"_s), dst).ok);

    // Importing settings leaves run state out as well.
    TIniFile other(JobFilePath(jf.folder, u"Other"_s));
    // Only the listed section is taken from src, and its run-state keys are filtered out just as
    // in a copy.
    ImportJobSections(src, other, {TargetSection(5)});
    EXPECT_EQ(other.ReadSection(TargetSection(5)), QStringList{u"Enabled"_s});
}

TEST(JobFile, TargetSettingsFallBackToTheMediaSet)
{
    JobFolder jf;
    const QString path = JobFilePath(jf.folder, u"Job"_s);
    TIniFile job(path);
    job.WriteBool(TargetSection(3), jobkey::Enabled, true);
    job.WriteBool(TargetSection(1), jobkey::Enabled, true);
    job.WriteInteger(TargetSection(1), jobkey::Mode, 3);
    job.WriteString(TargetSection(1), jobkey::Compression, u"viel"_s);

    TMediaSet set;
    set.enabled = false;
    set.format = 4;
    set.mode = 2;
    set.compression = 3;
    // Target 3 is switched on by its own Enabled key, but takesPart also needs the media set
    // enabled, and here it is not.
    const TTargetSettings three = ReadTargetSettings(job, 3, set);
    EXPECT_TRUE(three.switchedOn);
    EXPECT_FALSE(three.takesPart); // media set 3 not set up / not enabled

    set.enabled = true;
    // With the set enabled, target 1 takes part. Each setting comes from the job where the job
    // stores a number, and from the set otherwise.
    TTargetSettings one = ReadTargetSettings(job, 1, set);
    EXPECT_TRUE(one.takesPart);
    EXPECT_EQ(one.format, 4);
    EXPECT_EQ(one.mode, 3);        // the job's own value
    EXPECT_EQ(one.compression, 3); // not a number: the set's
    // No extension is stored in the job, and it reads as 0.
    EXPECT_EQ(one.extension, 0);
    set.format = 2; // a later change of the set is followed
    // Values are taken from the set on each call, so changing set.format changes the next result.
    EXPECT_EQ(ReadTargetSettings(job, 1, set).format, 2);
}

TEST(JobFile, RunResultsRoundTrip)
{
    JobFolder jf;
    TIniFile job(JobFilePath(jf.folder, u"Job"_s));
    TRunResult r;
    r.executed = QDateTime(QDate(2014, 1, 13), QTime(8, 0));
    r.fileScanTime = QDateTime(QDate(2014, 1, 13), QTime(7, 59, 30));
    r.fileCount = 12;
    r.errorCount = 1;
    r.pathToRestore = u"T:\\Backups\\Job\\"_s;
    r.durationMs = 30500;
    // Written into target section 2 rather than General; the same keys serve any section.
    WriteRunResult(job, TargetSection(2), r);
    ASSERT_TRUE(job.UpdateFile());
    const TIniFile again(JobFilePath(jf.folder, u"Job"_s));
    // Stored text forms: the date above becomes 52D39D00 and 30500 ms becomes 00001E1F4.
    // ReadRunResult must turn both back into exactly the values written.
    EXPECT_EQ(again.ReadString(TargetSection(2), jobkey::Executed), u"52D39D00"_s);
    EXPECT_EQ(again.ReadString(TargetSection(2), jobkey::ExecDuration), u"00001E1F4"_s);
    const TRunResult back = ReadRunResult(again, TargetSection(2));
    EXPECT_EQ(back.executed, r.executed);
    EXPECT_EQ(back.fileScanTime, r.fileScanTime);
    EXPECT_EQ(back.fileCount, 12);
    EXPECT_EQ(back.errorCount, 1);
    EXPECT_EQ(back.pathToRestore, r.pathToRestore);
    EXPECT_EQ(back.durationMs, r.durationMs);
}

TEST(JobFile, NotesFollowTheJob)
{
    JobFolder jf;
    const QString job = JobFilePath(jf.folder, u"Alt"_s);
    ASSERT_TRUE(CreateJobFile(job));
    // The notes file sits beside the job, with .cvn in place of .cvj.
    EXPECT_EQ(NotesFilePath(job), u"T:\\Config\\Alt.cvn"_s);
    // A missing notes file reads as a null string, not as an error.
    EXPECT_EQ(ReadJobNotes(job), QString());

    ASSERT_TRUE(WriteJobNotes(job, u"Zeile 1\nZeile ä"_s));
    // Notes are written as UTF-8 with a byte-order mark, and each \n becomes CRLF. Reading returns
    // the CRLF form, so the text does not come back unchanged.
    EXPECT_EQ(readFile(jf.native(u"Alt.cvn"_s)), QByteArray("\xEF\xBB\xBFZeile 1\r\nZeile \xC3\xA4"));
    EXPECT_EQ(ReadJobNotes(job), u"Zeile 1\r\nZeile ä"_s);

    // Renamed together; an orphaned notes file of the new name gives way.
    jf.box.writeFile(u"T/Config/Neu.cvn"_s, "orphan");
    const QString renamed = JobFilePath(jf.folder, u"Neu"_s);
    // After the rename both Alt files are gone, and the notes read under Neu are Alt's, not the
    // orphan's.
    ASSERT_TRUE(RenameJobFile(job, renamed));
    EXPECT_FALSE(QFileInfo::exists(jf.native(u"Alt.cvj"_s)));
    EXPECT_FALSE(QFileInfo::exists(jf.native(u"Alt.cvn"_s)));
    EXPECT_EQ(ReadJobNotes(renamed), u"Zeile 1\r\nZeile ä"_s);

    // Never onto another job.
    ASSERT_TRUE(CreateJobFile(job));
    // Renaming Neu onto the recreated Alt job is refused, and Neu.cvj stays in place.
    EXPECT_FALSE(RenameJobFile(renamed, job).ok);
    EXPECT_TRUE(QFileInfo::exists(jf.native(u"Neu.cvj"_s)));

    // Writing empty notes deletes the notes file instead of leaving an empty one.
    ASSERT_TRUE(WriteJobNotes(renamed, QString()));
    EXPECT_FALSE(QFileInfo::exists(jf.native(u"Neu.cvn"_s)));
}

TEST(JobFile, Captions)
{
    cvtest::Sandbox box;
    // Eleven categories, indexed 0 to 10; index 11 gives an empty string. Extensions run from 0 to
    // 14, and 15 is empty too.
    EXPECT_EQ(CategoryNames().size(), 11);
    EXPECT_EQ(CategoryName(0), u"Bilder"_s);
    EXPECT_EQ(CategoryName(8), u"Datenbanken"_s);
    EXPECT_EQ(CategoryName(11), QString());
    EXPECT_EQ(ExtensionName(0), u"Ohne Namenszusatz"_s);
    EXPECT_EQ(ExtensionName(6), u"Datum ohne Uhrzeit"_s);
    EXPECT_EQ(ExtensionName(7), u"Index 2fach-Rotation"_s);
    EXPECT_EQ(ExtensionName(14), u"Index 75fach-Rotation"_s);
    EXPECT_EQ(ExtensionName(15), QString());
    EXPECT_EQ(SchedulePresetName(2), u"Zum Wochenende"_s);
    EXPECT_EQ(SchedulePresetName(10), u"Sonntag"_s);
    EXPECT_EQ(RunStateKeys().size(), 9);
}
