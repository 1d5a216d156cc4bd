// Rules of the job list, job creation, templates, copy and delete, on job
// files in a sandbox.
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "manager/model/jobcopy.h"
#include "manager/model/jobcreation.h"
#include "manager/model/joblist.h"
#include "manager/model/jobnotes.h"
#include "manager/model/jobtemplate.h"
#include "support/foundation.h"
#include "support/installation.h"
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

// A fixed German locale makes the grouping ("2.345") and the short date ("01.12.26") predictable.
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Every test gets its own sandbox and an opened settings store, with drive C: as the root folder
// and D: inside the sandbox.
class JobListTest : public ::testing::Test
{
protected:
    JobListTest()
    {
        // D: maps to the sandbox's "d" folder, which is created on the next line.
        sandbox.setDrives(u"C=/;D=%R/d"_s);
        sandbox.makeDir(u"d"_s);
        ConfigureFoundation(core);
        // ASSERT_* cannot be used in a constructor, so a failed open is only recorded and the test
        // goes on.
        EXPECT_TRUE(core.Open());
        // Job files live in the Config folder below the data folder, and folder() returns that
        // same place.
        QDir().mkpath(sandbox.dataDir() + u"/Config"_s);
    }
    // The job folder in the product's form.
    QString folder() const { return cvtest::windowsForm(sandbox.dataDir() + u"/Config/"_s); }
    QString job(const QString& name) const { return folder() + name + u".cvj"_s; }
    // The bare "[General]" header with CRLF is written before the keys are added. An ASSERT
    // failure here returns only from this helper, and the calling test continues.
    void writeJob(const QString& name, const QList<std::array<QString, 3>>& entries)
    {
        QFile f(sandbox.jobFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\n");
        f.close();
        ASSERT_TRUE(cvtest::writeJobKeys(sandbox.jobFile(name), entries));
    }
    // The media table is read fresh from the store, so media sets written earlier in a test show
    // up.
    TMediaTable media()
    {
        TMediaTable table;
        table.Load(core, TMediaTableUser::Management);
        return table;
    }

    cvtest::Sandbox sandbox;
    TFoundation core;
};

TEST_F(JobListTest, SubTextsInAGermanLocale)
{
    struct Case
    {
        const char* name;
        bool imported;
        QDateTime executed;
        int files;
        QString first;
        QString second;
    };
    const QDateTime run(QDate(2026, 12, 1), QTime(9, 5));
    // The expected "when" text is built from the locale's short formats. The check at the end pins
    // it to the German form.
    const QString when = u"am "_s + kGerman.toString(run.date(), QLocale::ShortFormat) + u' ' +
                         kGerman.toString(run.time(), QLocale::ShortFormat);
    // An imported job gets the import texts even with a run time and a file count. One file takes
    // the singular "Datei", while zero and 2345 take "Dateien".
    const QList<Case> cases = {
        {"never run", false, {}, 0, u"Dieser Auftrag wurde"_s, u"noch nicht ausgeführt"_s},
        {"one file", false, run, 1, when, u"1 Datei gesichert"_s},
        {"thousands", false, run, 2345, when, u"2.345 Dateien gesichert"_s},
        {"none saved", false, run, 0, when, u"0 Dateien gesichert"_s},
        {"imported wins", true, run, 7, u"Importierte Konfiguration"_s, u"aus der Vorgängerversion"_s},
    };
    for (const Case& c : cases) {
        // Only the three fields the sub text depends on are set; the rest keep their defaults.
        TJobItemInfo item;
        item.imported = c.imported;
        item.executed = c.executed;
        item.fileCount = c.files;
        const TJobSubText sub = JobSubText(item, kGerman);
        EXPECT_EQ(sub.first, c.first) << c.name;
        EXPECT_EQ(sub.second, c.second) << c.name;
    }
    EXPECT_EQ(when, u"am 01.12.26 09:05"_s);
}

TEST_F(JobListTest, EntriesReadFromTheJobFile)
{
    cvtest::writeMediaSet(core, 1, {.caption = u"Platte"_s, .letter = u"D"_s});
    cvtest::writeMediaSet(core, 2, {.caption = u"Stick"_s, .letter = u"E"_s});
    // Media set 2 is switched off, so target 2 must read as disabled although its job entry says
    // Enabled=1.
    core.WriteBool(MediaSetSection(2), u"MediaEnabled"_s, false);
    // "Leer" holds only the header, so every value read from it is a default.
    QFile header(sandbox.jobFile(u"Leer"_s));
    ASSERT_TRUE(header.open(QIODevice::WriteOnly));
    header.write("[General]\r\n");
    header.close();
    // Target 2 has only Enabled=1, target 3 has a startup flag but no preset, and target 4 has no
    // section at all.
    writeJob(u"Voll"_s, {{u"General"_s, u"Category"_s, u"3"_s},
                         {u"General"_s, u"Executed"_s, EncodeHexTimeStamp(QDateTime(QDate(2026, 5, 1), QTime(8, 0)))},
                         {u"General"_s, u"FileCount"_s, u"12"_s},
                         {u"General"_s, u"ErrorCount"_s, u"2"_s},
                         {u"Target#1"_s, u"Enabled"_s, u"1"_s},
                         {u"Target#1"_s, u"Format"_s, u"3"_s},
                         {u"Target#1"_s, u"SchedulePreset"_s, u"2"_s},
                         {u"Target#1"_s, u"ScheduleOnTime"_s, u"1"_s},
                         {u"Target#1"_s, u"ScheduleTimeValue"_s, u"150000"_s},
                         {u"Target#1"_s, u"ScheduleTimeRepeat"_s, u"1"_s},
                         {u"Target#2"_s, u"Enabled"_s, u"1"_s},
                         {u"Target#3"_s, u"ScheduleStartup"_s, u"1"_s}});
    const TMediaTable table = media();

    const TJobItemInfo empty = ReadJobItem(job(u"Leer"_s), table);
    EXPECT_EQ(empty.name, u"Leer"_s);
    EXPECT_EQ(empty.text3, u"Leer"_s);
    // Without a Category key, the job falls into CategoryOther, which is named "Sonstige".
    EXPECT_EQ(empty.category, CategoryOther);
    EXPECT_FALSE(empty.executed.isValid());
    EXPECT_FALSE(empty.Marked());
    EXPECT_EQ(JobSubText(empty, kGerman).second, u"noch nicht ausgeführt"_s);
    EXPECT_EQ(CategoryName(empty.category), u"Sonstige"_s);

    const TJobItemInfo full = ReadJobItem(job(u"Voll"_s), table);
    EXPECT_EQ(full.category, 3);
    EXPECT_EQ(full.fileCount, 12);
    // Two errors in the last run mark the job.
    EXPECT_TRUE(full.Marked()) << "errors in the last run";
    const TJobTargetInfo& t1 = full.targets[0];
    EXPECT_TRUE(t1.enabled);
    EXPECT_EQ(t1.format, 3);
    // The mode is not in the job file; the test expects it to come from the media set.
    EXPECT_EQ(t1.mode, 2) << "the media set's mode";
    EXPECT_EQ(t1.schedulePreset, 2);
    EXPECT_TRUE(t1.onTime);
    EXPECT_EQ(t1.timeOfDay, QTime(21, 0));
    EXPECT_TRUE(t1.hourlyRepeat);
    EXPECT_FALSE(full.targets[1].enabled) << "media set 2 is disabled";
    // Without a SchedulePreset, the startup flag is not read, even though it is written as 1.
    EXPECT_FALSE(full.targets[2].startup) << "no preset: the flags are not read";
    // The fourth target has no section at all, yet its time of day is expected as 12:00.
    EXPECT_EQ(full.targets[3].timeOfDay, QTime(12, 0));
}

TEST_F(JobListTest, FilterAndOrder)
{
    // The default locale is process-wide. It is set to German here so "Äpfel" sorts between
    // "Alpha" and "beta", and it is reset to C further down.
    QLocale::setDefault(kGerman);
    for (const char* name : {"zeta", "Äpfel", "beta", "Alpha", "a.b"})
        writeJob(QString::fromUtf8(name), {{u"General"_s, u"Category"_s, QString::fromUtf8(name) == u"beta"_s ? u"4"_s : u"0"_s}});
    writeJob(u"Import"_s, {{u"General"_s, u"CheckImport"_s, u"1"_s}});
    const TMediaTable table = media();
    const auto names = [&](const TJobFilter& filter) {
        QStringList out;
        for (const TJobItemInfo& i : FillJobList(folder(), table, filter))
            out.append(i.name);
        return out;
    };
    // Sorting ignores case and places umlauts with their base letter, so "a.b" comes before
    // "Alpha" and "Äpfel" before "beta".
    EXPECT_EQ(names({}), (QStringList{u"a.b"_s, u"Alpha"_s, u"Äpfel"_s, u"beta"_s, u"Import"_s, u"zeta"_s}));
    EXPECT_EQ(names({4, {}}), QStringList{u"beta"_s});
    // Filter 10 matches only "Import", the one job without a Category key, although the other five
    // carry 0.
    EXPECT_EQ(names({10, {}}), QStringList{u"Import"_s}) << "no category: Sonstige";
    // A category of -1 matches every category, and the text matches anywhere in the name without
    // regard to case.
    EXPECT_EQ(names({-1, u"ETA"_s}), (QStringList{u"beta"_s, u"zeta"_s}));
    // Case folding covers umlauts: "äPF" finds "Äpfel" within category 0.
    EXPECT_EQ(names({0, u"äPF"_s}), QStringList{u"Äpfel"_s});
    EXPECT_TRUE(names({3, {}}).isEmpty());
    // A CheckImport flag marks the job just as errors do.
    EXPECT_TRUE(ReadJobItem(job(u"Import"_s), table).Marked());
    QLocale::setDefault(QLocale::c());
    // These texts are still German after the reset to the C locale, so they do not follow the
    // default locale.
    EXPECT_EQ(EmptyListText(), u"Keine Elemente in dieser Ansicht."_s);
    EXPECT_EQ(ElementCountText(6), u"6 Element(e)"_s);
}

TEST_F(JobListTest, NewJobNames)
{
    struct Case
    {
        QString typed;
        QString name; // empty: refused
    };
    // Blank input, path separators, a leading dot and "|" are refused. Dots inside a name are
    // allowed, and surrounding blanks are trimmed before the path is built.
    const QList<Case> cases = {
        {u""_s, {}},         {u"   "_s, {}},         {u"\\"_s, {}},        {u"/"_s, {}},
        {u".versteckt"_s, {}}, {u"a|b"_s, {}},       {u"a.b"_s, u"a.b"_s}, {u"  Fotos "_s, u"Fotos"_s},
        {u"x"_s, u"x"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewJobPath(folder(), c.typed), c.name.isEmpty() ? QString() : job(c.name)) << c.typed.toStdString();
}

TEST_F(JobListTest, CopyNamesAndRules)
{
    writeJob(u"Daten"_s, {});
    // Each proposal is the first free name: "Kopie von X", then "Kopie (2) von X", then "(3)",
    // counting up as the earlier names get taken.
    EXPECT_EQ(CopyNameProposal(folder(), u"Daten"_s), u"Kopie von Daten"_s);
    writeJob(u"Kopie von Daten"_s, {});
    EXPECT_EQ(CopyNameProposal(folder(), u"Daten"_s), u"Kopie (2) von Daten"_s);
    writeJob(u"Kopie (2) von Daten"_s, {});
    EXPECT_EQ(CopyNameProposal(folder(), u"Daten"_s), u"Kopie (3) von Daten"_s);

    struct Case
    {
        QString typed;
        TCopyName expected;
    };
    // For copies, "a.b" is refused although a new job may be named so. The source's own name is
    // invalid, an existing job reports Exists, and "daten" differs from "Daten" on a
    // case-sensitive file system.
    const QList<Case> cases = {
        {u" "_s, TCopyName::Empty},          {u"a.b"_s, TCopyName::Invalid},
        {u"a\\b"_s, TCopyName::Invalid},     {u"a?b"_s, TCopyName::Invalid},
        {u"Daten"_s, TCopyName::Invalid},    {u"Kopie von Daten"_s, TCopyName::Exists},
        {u"Neu"_s, TCopyName::Free},         {u"daten"_s, TCopyName::Free}, // another file on Linux
    };
    for (const Case& c : cases) {
        // The target path is an out-parameter that this test does not check.
        QString target;
        EXPECT_EQ(CheckCopyName(folder(), job(u"Daten"_s), c.typed, target), c.expected) << c.typed.toStdString();
    }
    EXPECT_EQ(InvalidCopyNameText(), u"Die eingegebene Auftragsbezeichnung ist ungültig."_s);
}

TEST_F(JobListTest, CopyHasNoRunStateNoNotesAndReplacesInOneWrite)
{
    writeJob(u"Daten"_s, {{u"General"_s, u"Category"_s, u"4"_s},
                          {u"General"_s, u"Executed"_s, u"6A000000"_s},
                          {u"General"_s, u"FileCount"_s, u"3"_s},
                          {u"Folder"_s, u"C:\\x\\"_s, u";2"_s},
                          {u"Target#1"_s, u"Enabled"_s, u"1"_s},
                          {u"Target#1"_s, u"ExecCounter"_s, u"4"_s},
                          {u"Target#1"_s, u"PathToRestore"_s, u"B:\\a"_s}});
    // The source gets notes so the test can show that the copy leaves them out and the source
    // keeps them.
    ASSERT_TRUE(WriteJobNotes(job(u"Daten"_s), u"Notiz"_s));
    const QByteArray source = cvtest::readFile(sandbox.jobFile(u"Daten"_s));
    // Another job of the target name, with notes: the user agreed to replace it.
    writeJob(u"Ziel"_s, {{u"Files"_s, u"C:\\alt.txt"_s, u"1"_s}});
    ASSERT_TRUE(WriteJobNotes(job(u"Ziel"_s), u"alte Notiz"_s));

    // The copy is checked once to a new name and once over an existing job, both with consent to
    // replace.
    for (const QString& name : {u"Kopie"_s, u"Ziel"_s}) {
        ASSERT_TRUE(CopyJob(job(u"Daten"_s), job(name), true)) << name.toStdString();
        const TIniFile copy(job(name));
        // Every key in every section is checked, so any run-state key left in the copy fails.
        for (const QString& section : copy.ReadSections())
            for (const QString& key : copy.ReadSection(section))
                EXPECT_FALSE(IsRunStateKey(key)) << name.toStdString() << " " << key.toStdString();
        // Ordinary content such as the Folder entry is carried over unchanged.
        EXPECT_EQ(copy.ReadString(u"Folder"_s, u"C:\\x\\"_s), u";2"_s);
        EXPECT_FALSE(copy.SectionExists(u"Files"_s)) << "the replaced job is gone as a whole";
        EXPECT_TRUE(ReadJobNotes(job(name)).isEmpty()) << name.toStdString();
    }
    // The source file must be byte-identical afterwards, so copying only reads it.
    EXPECT_EQ(cvtest::readFile(sandbox.jobFile(u"Daten"_s)), source) << "the source keeps its run state";
    EXPECT_EQ(ReadJobNotes(job(u"Daten"_s)), u"Notiz"_s);
    // Without consent, an existing target makes the copy fail.
    EXPECT_FALSE(CopyJob(job(u"Daten"_s), job(u"Ziel"_s), false)) << "without consent nothing is replaced";
}

TEST_F(JobListTest, DeleteMovesToTheTrashAndKeepsNotes)
{
    writeJob(u"Weg"_s, {});
    ASSERT_TRUE(WriteJobNotes(job(u"Weg"_s), u"bleibt"_s));
    // Owner-read-only permission lets the test check that DeleteJob makes the file writable before
    // it tries to remove it.
    QFile::setPermissions(sandbox.jobFile(u"Weg"_s), QFile::ReadOwner);
    int calls = 0;
    // The callback always fails, so DeleteJob must report failure after its attempts.
    EXPECT_FALSE(DeleteJob(job(u"Weg"_s), [&calls](const QString&) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 2) << "tried once more";
    EXPECT_TRUE(QFileInfo::exists(sandbox.jobFile(u"Weg"_s)));
    EXPECT_TRUE(QFileInfo(sandbox.jobFile(u"Weg"_s)).isWritable()) << "read-only cleared first";

    // This time the callback moves the file into the sandbox home's trash, which the next checks
    // look for.
    EXPECT_TRUE(DeleteJob(job(u"Weg"_s), [this](const QString&) { return QFile::moveToTrash(sandbox.jobFile(u"Weg"_s)); }));
    EXPECT_FALSE(QFileInfo::exists(sandbox.jobFile(u"Weg"_s)));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(u"home/.local/share/Trash/files/Weg.cvj"_s)));
    // The notes stay readable after the job file is gone, so they are stored apart from the job
    // file.
    EXPECT_EQ(ReadJobNotes(job(u"Weg"_s)), u"bleibt"_s);
    EXPECT_EQ(DeleteJobQuestion(u"Weg"_s), u"Sind Sie sicher, dass Sie den Auftrag \"Weg\" endgültig löschen möchten?"_s);
}

TEST(JobNotes, HintIsCutAndWrapped)
{
    EXPECT_EQ(NotesHint(u"kurz"_s), u"kurz"_s);
    // 255 characters with no blanks are split hard into lines of 80: 80 + 80 + 80 + 15 = 255.
    EXPECT_EQ(NotesHint(QString(255, u'a')), QString(80, u'a') + u'\n' + QString(80, u'a') + u'\n' + QString(80, u'a') +
                                                 u'\n' + QString(15, u'a'));
    // 256 characters are cut to 255, and "..." is appended.
    const QString hint = NotesHint(QString(256, u'b'));
    EXPECT_TRUE(hint.endsWith(u"bbb..."_s)) << hint.toStdString();
    EXPECT_EQ(hint.count(u'b'), 255);
    // CRLF becomes LF, and the fifth line is dropped.
    EXPECT_EQ(NotesHint(u"1\n2\r\n3\n4\n5"_s), u"1\n2\n3\n4"_s) << "at most four lines";
    const QString words = (u"wort "_s).repeated(20);
    // Sixteen "wort " make 80 characters. The first line breaks at that blank and is trimmed to
    // 79, with no trailing space.
    EXPECT_EQ(NotesHint(words).split(u'\n').first(), (u"wort "_s).repeated(16).trimmed()) << "breaks at a blank";
    EXPECT_EQ(NotesWindowTitle(), u"Auftragsnotizen"_s);
}

} // namespace

namespace {

struct TemplateCase
{
    const char* name;
    // The number chooses the template through FindJobTemplate.
    int number;
    // This flag copies into the search's wholeDrive: the drive D: is searched instead of only the
    // standard folders.
    bool wholeDrive;
    QStringList files;   // below the sandbox (folders end in "/")
    QList<TJobEntry> expected; // empty: nothing found; "%H" = home, "%D" = data folder in Windows form
};

TEST(JobTemplates, CreationOverTheTemplates)
{
    // Expected entries come in the order the job file lists them. Excel yields A before B, and
    // Outlook yields the profile folder, then the folder holding Outlook.pst, then the flag.
    const QList<TemplateCase> cases = {
        {"pictures present", 1, false, {u"home/Pictures/"_s}, {{u"Folder"_s, u"%H\\Pictures\\"_s, u";2"_s}}},
        {"pictures missing", 1, false, {}, {}},
        {"documents", 2, false, {u"home/Documents/"_s}, {{u"Folder"_s, u"%H\\Documents\\"_s, u";2"_s}}},
        {"music", 3, false, {u"home/Music/"_s}, {{u"Folder"_s, u"%H\\Music\\"_s, u";2"_s}}},
        {"videos", 4, false, {u"home/Videos/"_s}, {{u"Folder"_s, u"%H\\Videos\\"_s, u";2"_s}}},
        {"favourites have no folder", 5, false, {u"home/Favorites/"_s}, {}},
        {"desktop", 6, false, {u"home/Desktop/"_s}, {{u"Folder"_s, u"%H\\Desktop\\"_s, u";2"_s}}},
        {"data folder", 16, false, {}, {{u"Folder"_s, u"%D"_s, u";2"_s}}},
        {"word in the documents folder", 7, false, {u"home/Documents/"_s},
         {{u"FileTypes"_s, u"%H\\Documents\\"_s, u"doc,docx;2"_s}}},
        {"word: documents folder missing", 7, false, {}, {}},
        {"word: sub-folder below the folder written last", 7, true,
         {u"d/Docs/a.doc"_s, u"d/Docs/Old/b.doc"_s}, {{u"FileTypes"_s, u"D:\\Docs\\"_s, u"doc,docx;2"_s}}},
        {"word: only .DOCX found", 7, true, {u"d/Neu/x.DOCX"_s}, {{u"FileTypes"_s, u"D:\\Neu\\"_s, u"doc,docx;2"_s}}},
        {"word: All Users and hidden folders skipped", 7, true,
         {u"d/Profile/All Users/a.doc"_s, u"d/.versteckt/b.doc"_s, u"d/Profile/default user/c.doc"_s}, {}},
        {"excel: two folders side by side", 8, true, {u"d/A/a.xls"_s, u"d/B/b.XLSX"_s},
         {{u"FileTypes"_s, u"D:\\A\\"_s, u"xls,xlsx;2"_s}, {u"FileTypes"_s, u"D:\\B\\"_s, u"xls,xlsx;2"_s}}},
        {"pdf: nothing on the drive", 13, true, {u"d/A/a.txt"_s}, {}},
        {"playlists", 15, true, {u"d/M/l.m3u"_s}, {{u"FileTypes"_s, u"D:\\M\\"_s, u"m3u;2"_s}}},
        {"outlook folder without outlook.pst", 9, false,
         {u"home/.local/share/Microsoft/Outlook/"_s, u"d/Mail/archiv.pst"_s}, {}},
        {"outlook.pst on the drive", 9, false,
         {u"home/.local/share/Microsoft/Outlook/"_s, u"d/Mail/Outlook.pst"_s},
         {{u"Folder"_s, u"%H\\.local\\share\\Microsoft\\Outlook\\"_s, u";2"_s},
          {u"Folder"_s, u"D:\\Mail\\"_s, u";2"_s},
          {u"General"_s, u"HandleOutlook"_s, u"1"_s}}},
    };
    for (const TemplateCase& c : cases) {
        // Each case gets its own sandbox, so files from one case cannot satisfy another.
        cvtest::Sandbox sandbox;
        sandbox.setDrives(u"C=/;D=%R/d"_s);
        sandbox.makeDir(u"d"_s);
        for (const QString& f : c.files)
            f.endsWith(u'/') ? (void)sandbox.makeDir(f) : (void)sandbox.writeFile(f, "x");
        const QString home = cvtest::windowsForm(sandbox.path(u"home"_s));
        // The data path ends in a backslash, so the "%D" expectation is the folder entry exactly.
        const QString data = cvtest::windowsForm(sandbox.dataDir()) + u'\\';
        QDir().mkpath(sandbox.dataDir() + u"/Config"_s);
        const QString jobPath = cvtest::windowsForm(sandbox.dataDir() + u"/Config/Neu.cvj"_s);
        const TJobTemplate* t = FindJobTemplate(c.number);
        ASSERT_NE(t, nullptr);
        TTemplateSearch search;
        search.wholeDrive = c.wholeDrive;
        search.drive = u'D';
        search.dataPath = data;
        const TCreateResult r = CreateJob(jobPath, t->category, t, search);
        const QString native = sandbox.dataDir() + u"/Config/Neu.cvj"_s;
        if (c.expected.isEmpty()) {
            // When nothing is found, no job file may be left behind.
            EXPECT_EQ(r.outcome, TCreateOutcome::NothingFound) << c.name;
            EXPECT_FALSE(QFileInfo::exists(native)) << c.name;
            continue;
        }
        ASSERT_EQ(r.outcome, TCreateOutcome::Created) << c.name << " " << r.message.toStdString();
        const TIniFile job(jobPath);
        EXPECT_EQ(job.ReadInteger(u"General"_s, u"Category"_s, -1), t->category) << c.name;
        // The file must begin with the byte-order mark, followed by the "[General]" header as its
        // first text.
        EXPECT_TRUE(cvtest::readFile(native).startsWith(QByteArray("\xFF\xFE[\0G\0", 6))) << c.name << ": header line first";
        QList<TJobEntry> written;
        // Only the Folder and FileTypes sections and the HandleOutlook flag are compared, in the
        // order the file lists them.
        for (const QString& section : {u"Folder"_s, u"FileTypes"_s})
            for (const auto& [key, value] : job.ReadSectionValues(section))
                written.append({section, key, value});
        if (job.ValueExists(u"General"_s, u"HandleOutlook"_s))
            written.append({u"General"_s, u"HandleOutlook"_s, job.ReadString(u"General"_s, u"HandleOutlook"_s)});
        QList<TJobEntry> expected;
        for (TJobEntry e : c.expected) {
            // Placeholders stand only in the key; values are compared as written.
            e.key.replace(u"%H"_s, home).replace(u"%D"_s, data);
            expected.append(e);
        }
        EXPECT_EQ(written.size(), expected.size()) << c.name;
        // Checking up to the shorter list keeps a size mismatch, already reported above, from
        // reading past the end.
        for (qsizetype i = 0; i < std::min(written.size(), expected.size()); ++i) {
            EXPECT_EQ(written[i].key, expected[i].key) << c.name;
            EXPECT_EQ(written[i].value, expected[i].value) << c.name;
        }
    }
}

TEST(JobTemplates, ReplacingBuildsTheNewJobFirst)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=/;D=%R/d"_s);
    sandbox.makeDir(u"d"_s);
    const QString native = sandbox.jobFile(u"Alt"_s);
    const QString jobPath = cvtest::windowsForm(native);
    ASSERT_TRUE(cvtest::writeJobKeys(native, {{u"General"_s, u"Category"_s, u"3"_s},
                                              {u"Files"_s, u"C:\\wichtig.txt"_s, u"1"_s},
                                              {u"Target#1"_s, u"Enabled"_s, u"1"_s}}));
    ASSERT_TRUE(WriteJobNotes(jobPath, u"Notiz"_s));
    const QByteArray before = cvtest::readFile(native);

    // "Ja" to the replace question, but the template finds nothing: the old job stays.
    TTemplateSearch search;
    search.drive = u'D';
    // Template 1 finds nothing because home/Pictures does not exist yet. The existing job must
    // keep every byte.
    const TCreateResult nothing = CreateJob(jobPath, 0, FindJobTemplate(1), search);
    EXPECT_EQ(nothing.outcome, TCreateOutcome::NothingFound);
    EXPECT_EQ(cvtest::readFile(native), before);

    // Found: the new job replaces the old one whole; the notes stay.
    sandbox.makeDir(u"home/Pictures"_s);
    // Once Pictures exists, creation succeeds. The old Files and Target sections disappear, and
    // the category is the one passed in (0), not the old 3.
    ASSERT_EQ(CreateJob(jobPath, 0, FindJobTemplate(1), search).outcome, TCreateOutcome::Created);
    const TIniFile job(jobPath);
    EXPECT_EQ(job.ReadSections(), (QStringList{u"General"_s, u"Folder"_s}));
    EXPECT_EQ(job.ReadString(u"General"_s, u"Category"_s), u"0"_s);
    EXPECT_EQ(ReadJobNotes(jobPath), u"Notiz"_s);

    // No template: just the header and the category.
    ASSERT_EQ(CreateJob(jobPath, 7, nullptr, search).outcome, TCreateOutcome::Created);
    const QString text = u"[General]\r\nCategory=7\r\n"_s;
    // The expected bytes are the FF FE mark followed by the text's UTF-16 code units, two bytes
    // per character, so the comparison is exact, line endings included.
    QByteArray expected("\xFF\xFE", 2);
    expected.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(cvtest::readFile(native), expected);
}

TEST(JobTemplates, WholeDriveSearchOnCLeavesOutTheSystemTrees)
{
    cvtest::Sandbox sandbox;
    // Both drives live in the sandbox, so system-named folders can be made on a non-root C:.
    sandbox.setDrives(u"C=%R/c;D=%R/d"_s);
    for (const char* dir : {"c/usr", "c/etc", "c/var", "c/opt", "c/boot", "c/home", "c/srv", "c/.cache", "d/usr"})
        sandbox.makeDir(QString::fromLatin1(dir));
    // On C:, usr, etc, var, opt, boot and the hidden .cache are left out, and only home and srv
    // remain.
    EXPECT_EQ(DriveSearchFolders(u'C'), (QStringList{u"C:\\home\\"_s, u"C:\\srv\\"_s}));
    // A lower-case letter is accepted, and D: keeps its usr folder.
    EXPECT_EQ(DriveSearchFolders(u'd'), QStringList{u"D:\\usr\\"_s}) << "only the system drive has system trees";
    // An unmapped letter yields no folders.
    EXPECT_TRUE(DriveSearchFolders(u'Q').isEmpty());
    sandbox.writeFile(u"c/usr/share/a.pdf"_s, "x");
    sandbox.writeFile(u"c/home/anna/b.pdf"_s, "x");
    TTemplateSearch search;
    search.wholeDrive = true;
    search.drive = u'C';
    // The pdf below usr is not found, so the search never enters the left-out trees. The pdf in
    // home/anna is reported as its folder.
    const TTemplateResult found = ApplyTemplate(*FindJobTemplate(13), search);
    ASSERT_EQ(found.entries.size(), 1);
    EXPECT_EQ(found.entries[0].key, u"C:\\home\\anna\\"_s);
}

TEST(JobTemplates, ACancelledSearchCreatesNothing)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=/;D=%R/d"_s);
    sandbox.writeFile(u"d/A/a.pdf"_s, "x");
    const QString native = sandbox.jobFile(u"Neu"_s);
    // The flag is set before the search starts, so the search is cancelled before it can create
    // anything.
    std::atomic_bool cancel{true};
    TTemplateSearch search;
    search.wholeDrive = true;
    search.drive = u'D';
    search.cancel = &cancel;
    EXPECT_EQ(CreateJob(cvtest::windowsForm(native), 4, FindJobTemplate(13), search).outcome, TCreateOutcome::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(native));
}

} // namespace
