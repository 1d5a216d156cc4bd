// Saving a job's options (rename, replace, questions) and importing
// another job's settings, on job files in a sandbox.
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "manager/model/jobimportrules.h"
#include "manager/model/joboptions.h"
#include "manager/model/runjob.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "testsupport/files.h"
#include "testsupport/sandbox.h"
#include "testsupport/world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Fixture for the option-saving and import functions, without a window. Each test gets an opened
// TFoundation and a Config folder in the sandbox data dir, where the job and notes files live.
class JobOptionsTest : public ::testing::Test
{
protected:
    // Fatal assertions can't be used in a constructor, so a failed Open is only recorded.
    JobOptionsTest()
    {
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        QDir().mkpath(sandbox.dataDir() + u"/Config"_s);
    }
    // The Windows form of the Config folder with a trailing slash. job() appends the name and
    // ".cvj" to it, and this is the path that SaveJobOptions and TIniFile get.
    QString folder() const { return cvtest::windowsForm(sandbox.dataDir() + u"/Config/"_s); }
    QString job(const QString& name) const { return folder() + name + u".cvj"_s; }
    // The sandbox path of a job, used to write and remove files directly.
    QString native(const QString& name) const { return sandbox.jobFile(name); }
    bool exists(const QString& file) const
    {
        // Checks a plain file name, such as "Alt.cvn", inside Config.
        return QFileInfo::exists(sandbox.dataDir() + u"/Config/"_s + file);
    }
    void writeJob(const QString& name, const QList<std::array<QString, 3>>& entries)
    {
        ASSERT_TRUE(cvtest::writeJobKeys(native(name), entries));
    }
    void writeNotes(const QString& name, const QByteArray& text)
    {
        QFile f(sandbox.dataDir() + u"/Config/"_s + name + u".cvn"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString read(const QString& name, const QString& section, const QString& key)
    {
        // The tests read a null result as a missing key.
        return TIniFile(job(name)).ReadString(section, key);
    }
    TSaveOptionsOutcome save(const QString& from, const TJobOptions& options, QStringList answers,
                             int categoryOnOpening = 10)
    {
        // Answers are consumed in order by the questions asked. Every shown line is appended to
        // shown, which makes the number of questions countable.
        TAnsweredMessageDisplay messages(
            std::move(answers), [this](const QByteArray& line) { shown.append(QString::fromUtf8(line)); });
        // categoryOnOpening is passed through as the category the job had when opened. With 10, a
        // change to 2 on an executed job asks a question.
        return SaveJobOptions(core, job(from), categoryOnOpening, options, messages);
    }
    // Options with only name and category set, all others left at their defaults.
    static TJobOptions named(const QString& name, int category = 10)
    {
        TJobOptions o;
        o.name = name;
        o.category = category;
        return o;
    }

    cvtest::Sandbox sandbox;
    TFoundation core;
    QStringList shown;
};

TEST_F(JobOptionsTest, RenameOverAnExistingJobAsksAndMovesTheNotes)
{
    // Both files and both notes are rewritten on each pass, so "ja" and "nein" start from the same
    // state.
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Ja" : "Nein");
        QFile::remove(native(u"Neu"_s));
        QFile::remove(native(u"Alt"_s));
        writeJob(u"Alt"_s, {{u"Files"_s, u"C:\\a.txt"_s, u"1"_s}});
        writeJob(u"Neu"_s, {{u"Files"_s, u"C:\\other.txt"_s, u"1"_s}});
        writeNotes(u"Alt"_s, "alt notes");
        writeNotes(u"Neu"_s, "neu notes");
        shown.clear();

        // The padded name "  Neu " is trimmed. After "ja" the job path is job("Neu"), not a name
        // with spaces.
        TJobOptions o = named(u"  Neu "_s, 3);
        o.ignoreAdvisor = true;
        const TSaveOptionsOutcome out = save(u"Alt"_s, o, {yes ? u"ja"_s : u"nein"_s});

        // Exactly one question is asked: the replace question.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(u"existiert bereits"_s));
        if (yes) {
            EXPECT_EQ(out.result, TSaveOptionsResult::Saved);
            EXPECT_EQ(out.jobPath, job(u"Neu"_s));
            EXPECT_FALSE(exists(u"Alt.cvj"_s));
            EXPECT_FALSE(exists(u"Alt.cvn"_s));
            // Neu now holds Alt's keys and not its own former other.txt key, so the old file is
            // replaced, not merged. Alt's notes move along with it.
            EXPECT_EQ(read(u"Neu"_s, u"Files"_s, u"C:\\a.txt"_s), u"1"_s);
            EXPECT_TRUE(read(u"Neu"_s, u"Files"_s, u"C:\\other.txt"_s).isNull());
            EXPECT_EQ(read(u"Neu"_s, u"General"_s, u"Category"_s), u"3"_s);
            EXPECT_EQ(read(u"Neu"_s, u"General"_s, u"IgnoreAdvisor"_s), u"1"_s);
            EXPECT_EQ(cvtest::readFile(sandbox.dataDir() + u"/Config/Neu.cvn"_s), QByteArray("alt notes"));
        } else {
            // After "nein" both jobs are unchanged and Alt's new category was never written.
            EXPECT_EQ(out.result, TSaveOptionsResult::Stopped);
            EXPECT_EQ(read(u"Alt"_s, u"Files"_s, u"C:\\a.txt"_s), u"1"_s);
            EXPECT_EQ(read(u"Neu"_s, u"Files"_s, u"C:\\other.txt"_s), u"1"_s);
            EXPECT_TRUE(read(u"Alt"_s, u"General"_s, u"Category"_s).isNull());
        }
    }
}

TEST_F(JobOptionsTest, ReplacedJobWithoutNotesLeavesNoStrangerNotes)
{
    writeJob(u"Alt"_s, {{u"General"_s, u"Category"_s, u"1"_s}});
    writeJob(u"Neu"_s, {{u"General"_s, u"Category"_s, u"2"_s}});
    writeNotes(u"Neu"_s, "neu notes");
    EXPECT_EQ(save(u"Alt"_s, named(u"Neu"_s), {u"ja"_s}).result, TSaveOptionsResult::Saved);
    // Alt has no notes, so replacing Neu also removes Neu's notes instead of leaving them with the
    // renamed job.
    EXPECT_FALSE(exists(u"Neu.cvn"_s));
}

TEST_F(JobOptionsTest, ExecutedJobAsksBeforeRenameAndCategoryChange)
{
    struct Case
    {
        const char* what;
        QString name;
        int category;
        QStringList answers;
        int questions;
        TSaveOptionsResult result;
        QString pathAfter;
    };
    // A case-only rename asks nothing. A new name and a category change each ask once, and a
    // "nein" to either stops the save with the job left as Alt.
    const QList<Case> cases{
        {"case-only rename asks nothing", u"ALT"_s, 10, {}, 0, TSaveOptionsResult::Saved, u"ALT"_s},
        {"other name, Nein", u"Anders"_s, 10, {u"nein"_s}, 1, TSaveOptionsResult::Stopped, u"Alt"_s},
        {"other name, Ja", u"Anders"_s, 10, {u"ja"_s}, 1, TSaveOptionsResult::Saved, u"Anders"_s},
        {"category, Nein", u"Alt"_s, 2, {u"nein"_s}, 1, TSaveOptionsResult::Stopped, u"Alt"_s},
        {"name and category, Ja Ja",
         u"Anders"_s,
         2,
         {u"ja"_s, u"ja"_s},
         2,
         TSaveOptionsResult::Saved,
         u"Anders"_s},
        {"name Ja, category Nein",
         u"Anders"_s,
         2,
         {u"ja"_s, u"nein"_s},
         2,
         TSaveOptionsResult::Stopped,
         u"Alt"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three possible names are removed on each pass, so a file left by an earlier case
        // can't count.
        for (const QString& n : {u"Alt"_s, u"ALT"_s, u"Anders"_s})
            QFile::remove(native(n));
        writeJob(u"Alt"_s,
                 {{u"General"_s, u"Executed"_s, u"6755A3C0"_s}, {u"General"_s, u"Category"_s, u"10"_s}});
        shown.clear();
        const TSaveOptionsOutcome out = save(u"Alt"_s, named(c.name, c.category), c.answers, 10);
        EXPECT_EQ(shown.size(), c.questions) << shown.join(u'|').toStdString();
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.jobPath, job(c.pathAfter));
        EXPECT_TRUE(exists(c.pathAfter + u".cvj"_s));
        // Exactly one .cvj is left after each case, so a rename moves the file and never copies
        // it.
        EXPECT_EQ(QDir(sandbox.dataDir() + u"/Config"_s).entryList({u"*.cvj"_s}).size(), 1);
    }
}

// On Linux "alt" beside "Alt" is another job: replacing it always asks.
TEST_F(JobOptionsTest, CaseOnlyRenameOntoAnotherFileAsksTheReplaceQuestion)
{
    writeJob(u"Alt"_s, {{u"Files"_s, u"C:\\a.txt"_s, u"1"_s}});
    writeJob(u"alt"_s, {{u"Files"_s, u"C:\\b.txt"_s, u"1"_s}});
    // "nein" to the replace question keeps the other file's key.
    EXPECT_EQ(save(u"Alt"_s, named(u"alt"_s), {u"nein"_s}).result, TSaveOptionsResult::Stopped);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(u"existiert bereits"_s));
    EXPECT_EQ(read(u"alt"_s, u"Files"_s, u"C:\\b.txt"_s), u"1"_s);
}

TEST_F(JobOptionsTest, InvalidNamesWriteNothing)
{
    writeJob(u"Alt"_s, {{u"General"_s, u"Category"_s, u"10"_s}});
    const QByteArray before = cvtest::readFile(native(u"Alt"_s));
    // Backslash, slash, pipe, a leading dot, blanks and the empty name are all refused.
    for (const QString& name : {u"a\\b"_s, u".x"_s, u"   "_s, u""_s, u"a/b"_s, u"a|b"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(save(u"Alt"_s, named(name, 4), {}).result, TSaveOptionsResult::InvalidName);
        EXPECT_EQ(cvtest::readFile(native(u"Alt"_s)), before);
        // Config still holds only Alt.cvj, so nothing was created under any of these names.
        EXPECT_EQ(QDir(sandbox.dataDir() + u"/Config"_s).entryList(QDir::Files).size(), 1);
    }
}

TEST_F(JobOptionsTest, QueuedJobIsNotRenamed)
{
    writeJob(u"Alt"_s, {{u"General"_s, u"Category"_s, u"10"_s}});
    writeJob(u"Neu"_s, {{u"General"_s, u"Category"_s, u"10"_s}});
    for (const QString& queued : {u"Alt"_s, u"Neu"_s}) {
        SCOPED_TRACE(queued.toStdString());
        // The spooler is cleared on each pass, so exactly one of the two jobs is queued.
        ClearSpoolerList(core);
        ASSERT_TRUE(AddSpoolerEntry(core, job(queued), stUser, AllTargetsMask, QDateTime::currentDateTime()));
        shown.clear();
        // Whether the source or the target name is queued, the rename stops as Queued before any
        // question, even with "ja" ready.
        EXPECT_EQ(save(u"Alt"_s, named(u"Neu"_s), {u"ja"_s}).result, TSaveOptionsResult::Queued);
        // The display records a message as "MESSAGE: " plus its text and a newline.
        EXPECT_EQ(shown, QStringList{u"MESSAGE: "_s + AlreadyQueuedText() + u'\n'});
        EXPECT_TRUE(exists(u"Alt.cvj"_s));
        EXPECT_TRUE(exists(u"Neu.cvj"_s));
    }
    // Options of a queued job that keeps its name are still saved.
    EXPECT_EQ(save(u"Alt"_s, named(u"Alt"_s, 5), {}).result, TSaveOptionsResult::Saved);
    // Same name, new category: the save goes ahead although Alt is queued.
    EXPECT_EQ(read(u"Alt"_s, u"General"_s, u"Category"_s), u"5"_s);
}

TEST_F(JobOptionsTest, ImportExtendsOrReplacesSections)
{
    struct Case
    {
        const char* what;
        bool replace;
        bool files;
        bool folders;
        QStringList filesAfter;
        QStringList foldersAfter;
    };
    // Extending appends the source's keys after the job's own. Replacing keeps only the source's
    // keys. A section that isn't chosen stays as it was.
    const QList<Case> cases{
        {"extend files", false, true, false, {u"C:\\mine.txt"_s, u"C:\\theirs.txt"_s}, {u"C:\\mine\\"_s}},
        {"replace files", true, true, false, {u"C:\\theirs.txt"_s}, {u"C:\\mine\\"_s}},
        {"replace folders", true, false, true, {u"C:\\mine.txt"_s}, {u"C:\\theirs\\"_s}},
        {"extend both",
         false,
         true,
         true,
         {u"C:\\mine.txt"_s, u"C:\\theirs.txt"_s},
         {u"C:\\mine\\"_s, u"C:\\theirs\\"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(native(u"Mine"_s));
        writeJob(u"Mine"_s, {{u"Files"_s, u"C:\\mine.txt"_s, u"1"_s},
                             {u"Folder"_s, u"C:\\mine\\"_s, u"1"_s},
                             {u"Drives"_s, u"D"_s, u"1"_s}});
        writeJob(u"Theirs"_s, {{u"Files"_s, u"C:\\theirs.txt"_s, u"1"_s},
                               {u"Folder"_s, u"C:\\theirs\\"_s, u"1"_s},
                               {u"Drives"_s, u"E"_s, u"1"_s}});
        TImportChoice choice;
        choice.sourcePath = job(u"Theirs"_s);
        choice.replace = c.replace;
        choice.files = c.files;
        choice.folders = c.folders;
        ASSERT_TRUE(ImportJobSettings(job(u"Mine"_s), choice));
        const TIniFile mine(job(u"Mine"_s));
        EXPECT_EQ(mine.ReadSection(u"Files"_s), c.filesAfter);
        EXPECT_EQ(mine.ReadSection(u"Folder"_s), c.foldersAfter);
        // Drives is never chosen and is never touched.
        EXPECT_EQ(mine.ReadSection(u"Drives"_s), QStringList{u"D"_s});
    }
}

TEST_F(JobOptionsTest, TargetImportReplacesTheSectionWithoutRunState)
{
    writeJob(u"Mine"_s, {{u"Target#2"_s, u"Format"_s, u"4"_s},
                         {u"Target#2"_s, u"AlternatePath"_s, u"mine"_s},
                         {u"Target#2"_s, u"Executed"_s, u"6755A3C0"_s}});
    writeJob(u"Theirs"_s, {{u"Target#2"_s, u"Format"_s, u"1"_s},
                           {u"Target#2"_s, u"SchedulePreset"_s, u"1"_s},
                           {u"Target#2"_s, u"FileCount"_s, u"12"_s},
                           {u"Target#3"_s, u"Format"_s, u"6"_s}});
    TImportChoice choice;
    choice.sourcePath = job(u"Theirs"_s);
    // Index 1 selects Target#2, as the checks below show.
    choice.targets[1] = true;
    ASSERT_TRUE(ImportJobSettings(job(u"Mine"_s), choice));
    const TIniFile mine(job(u"Mine"_s));
    // Target#2 is replaced as a whole. The job's own AlternatePath and Executed are gone, and the
    // source's FileCount run state is not copied.
    EXPECT_EQ(mine.ReadSection(u"Target#2"_s), (QStringList{u"Format"_s, u"SchedulePreset"_s}));
    EXPECT_EQ(mine.ReadString(u"Target#2"_s, u"Format"_s), u"1"_s);
    // An unchosen source target is not brought in at all.
    EXPECT_FALSE(mine.SectionExists(u"Target#3"_s));
}

} // namespace
