// The job list in the real window: categories, search, sub texts, marks,
// keys, copy, delete, runs (recorded, and once through the real cvexec).
#include "jobpages.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/launch.h"
#include "jobmodel/spooler.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "manager/model/runjob.h"
#include "manager/pageeditjob.h"
#include "manager/pagejoblist.h"
#include "manager/pagenewjob.h"
#include "platform/paths.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/busrecorder.h"
#include "testsupport/files.h"
#include "testsupport/managerharness.h"
#include "testsupport/programs.h"
#include "testsupport/world.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Fixture for the job list page. Each test writes job files into the harness sandbox, opens the
// list through the main window and then drives it by widget and action object names. Rows are
// matched by the first line of their text, which is the job name.
class JobListPageTest : public ::testing::Test
{
protected:
    // Writes a file holding only a CRLF "[General]" header, then adds the given section/key/value
    // triples through writeJobKeys. With no entries the job is header-only, which the list shows
    // as never run and files under category 10.
    void writeJob(const QString& name, const QList<std::array<QString, 3>>& entries = {})
    {
        QFile f(h.sandbox.jobFile(name));
        // A failed ASSERT inside this void helper returns from the helper only, so the calling
        // test goes on with whatever was written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\n");
        // The file is closed before writeJobKeys works on the same path, so the header has been
        // flushed to disk first.
        f.close();
        ASSERT_TRUE(cvtest::writeJobKeys(h.sandbox.jobFile(name), entries));
    }
    // Every wait is asserted, so a window that never reaches the menu or the list stops here
    // instead of letting later lookups run on the wrong page.
    void openList()
    {
        h.skipWelcome();
        h.start({}, cvtest::JobPagesRegistry());
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        ASSERT_TRUE(h.form().OpenMenuCommand(12));
        ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    }
    // The list is looked up again on each call, so the helpers always see the widget currently
    // shown.
    QListWidget* list() { return h.find<QListWidget>(u"lvJobs"_s); }
    // The page object is only used to find its QAction children by object name.
    TPageJobList* page() { return dynamic_cast<TPageJobList*>(h.form().Page(TPageId::JobList)); }
    // A row's text is several lines: the name, then the sub texts. section(u'\n', 0, 0) keeps the
    // first line, so this returns the shown job names in row order.
    QStringList names()
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out.append(list()->item(i)->text().section(u'\n', 0, 0));
        return out;
    }
    // Returns the full multi-line text of the first row with that name, or a null QString when no
    // row matches, so an endsWith check on a missing job fails.
    QString textOf(const QString& job)
    {
        for (int i = 0; i < list()->count(); ++i)
            if (list()->item(i)->text().section(u'\n', 0, 0) == job)
                return list()->item(i)->text();
        return {};
    }
    // The list gets focus as well as the current row, so the h.key presses that follow reach the
    // list. An unknown name records a non-fatal failure and leaves the selection unchanged.
    void select(const QString& job)
    {
        for (int i = 0; i < list()->count(); ++i)
            if (list()->item(i)->text().section(u'\n', 0, 0) == job) {
                list()->setCurrentRow(i);
                list()->setFocus();
                return;
            }
        ADD_FAILURE() << "no job " << job.toStdString();
    }
    // Triggers the page's action directly rather than through a key or menu, then pumps events so
    // the page has reacted before the caller checks.
    void trigger(const QString& action)
    {
        auto* a = page()->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action.toStdString();
        a->trigger();
        h.pump(20);
    }
    // The job folder as the program has it (C: is the root).
    QString jobPath(const QString& name) { return cvtest::windowsForm(h.sandbox.jobFile(name)); }

    // Holds the sandbox and main form, the recorded services (sounds, beeps, actions, trash), the
    // queued dialog answers and the texts of the boxes shown.
    cvtest::ManagerHarness h;
};

TEST_F(JobListPageTest, CategorySearchSubTextsMarksAndCount)
{
    // The default locale is process-wide. German gives the German texts and the "2.345" digit
    // grouping below, and the locale is set back to C at the end of the test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    writeJob(u"Nur Kopf"_s);
    // The Executed stamp from EncodeHexTimeStamp(4.3.2026 05:06) is expected as "am 04.03.26
    // 05:06". FileCount 2345 is expected as "2.345 Dateien gesichert".
    writeJob(u"Fotos"_s, {{u"General"_s, u"Category"_s, u"0"_s},
                          {u"General"_s, u"Executed"_s, EncodeHexTimeStamp(QDateTime(QDate(2026, 3, 4), QTime(5, 6)))},
                          {u"General"_s, u"FileCount"_s, u"2345"_s}});
    // CheckImport=1 replaces the run-state sub text with the two "imported configuration" lines.
    writeJob(u"alt"_s, {{u"General"_s, u"Category"_s, u"4"_s}, {u"General"_s, u"CheckImport"_s, u"1"_s}});
    // FileCount 1 must give the singular "1 Datei". Only the ending of the text is checked.
    writeJob(u"Eins"_s, {{u"General"_s, u"Category"_s, u"4"_s},
                         {u"General"_s, u"Executed"_s, u"6A000000"_s},
                         {u"General"_s, u"FileCount"_s, u"1"_s},
                         {u"General"_s, u"ErrorCount"_s, u"1"_s}});
    openList();
    // "alt" comes before "Eins", which plain code-point order would reverse because 'E' < 'a'.
    EXPECT_EQ(names(), (QStringList{u"alt"_s, u"Eins"_s, u"Fotos"_s, u"Nur Kopf"_s}));
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"4 Element(e)"_s);
    EXPECT_TRUE(h.services.sounds.contains(u"WAVE_LIST"_s));
    EXPECT_EQ(textOf(u"Nur Kopf"_s), u"Nur Kopf\nDieser Auftrag wurde\nnoch nicht ausgeführt"_s);
    EXPECT_EQ(textOf(u"Fotos"_s), u"Fotos\nam 04.03.26 05:06\n2.345 Dateien gesichert"_s);
    EXPECT_TRUE(textOf(u"Eins"_s).endsWith(u"\n1 Datei gesichert"_s));
    EXPECT_EQ(textOf(u"alt"_s), u"alt\nImportierte Konfiguration\naus der Vorgängerversion"_s);
    EXPECT_EQ(h.find<QLineEdit>(u"edSearch"_s)->placeholderText(), u"Liste durchsuchen"_s);

    auto* category = h.find<QComboBox>(u"cbCategory"_s);
    // Filters by the combo's item data, not its index. findData(10) picks the category whose data
    // is 10.
    category->setCurrentIndex(category->findData(10));
    EXPECT_EQ(names(), QStringList{u"Nur Kopf"_s}) << "a header-only job is Sonstige";
    category->setCurrentIndex(category->findData(4));
    EXPECT_EQ(names(), (QStringList{u"alt"_s, u"Eins"_s}));
    // No job has category 3, so the empty label shows and the count reads 0.
    category->setCurrentIndex(category->findData(3));
    EXPECT_TRUE(h.find<QLabel>(u"lbEmpty"_s)->isVisible());
    EXPECT_EQ(h.find<QLabel>(u"lbEmpty"_s)->text(), u"Keine Elemente in dieser Ansicht."_s);
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"0 Element(e)"_s);
    // The beep count is reset so that only the three link clicks are counted. On an empty list
    // each of these links beeps and the page stays.
    h.services.beeps = 0;
    for (const char* link : {"lnPlan", "lnCalendar", "lnExecute"})
        h.click(QString::fromLatin1(link));
    EXPECT_EQ(h.services.beeps, 3) << "plan, calendar and run beep on an empty list";
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobList);
    // Index 0 shows all four jobs again before the search part starts.
    category->setCurrentIndex(0);

    // Search: the timer, Enter at once, Esc clears.
    h.type(u"edSearch"_s, u"OT"_s);
    // The search runs on a timer, so right after typing the list is still unfiltered.
    EXPECT_EQ(names().size(), 4) << "not before the second has passed";
    h.pump(1200);
    // "OT" matches "Fotos", which has a lowercase "ot", so the match ignores case.
    EXPECT_EQ(names(), QStringList{u"Fotos"_s});
    h.type(u"edSearch"_s, u"x"_s);
    // Return filters at once without waiting for the timer. No job matches the longer text.
    h.key(Qt::Key_Return);
    EXPECT_TRUE(names().isEmpty()) << "Enter searches at once";
    h.key(Qt::Key_Escape);
    EXPECT_EQ(names().size(), 4);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobList) << "Esc in the search box only clears it";
    QLocale::setDefault(QLocale::c());
}

TEST_F(JobListPageTest, KeysMenuAndNotice)
{
    writeJob(u"A"_s);
    writeJob(u"B"_s);
    openList();
    select(u"B"_s);
    // C is written after the list was loaded, so only the F5 reload can show it.
    writeJob(u"C"_s);
    h.key(Qt::Key_F5);
    EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(list()->currentItem()->text().section(u'\n', 0, 0), u"B"_s) << "the selection stays";

    writeJob(u"D"_s);
    // D is written without a key press. Only the notice with code 25 makes it show up.
    h.form().HandleNotice(25);
    EXPECT_EQ(names().size(), 4) << "code 25 reloads the shown list";

    trigger(u"acSource"_s);
    // The source action records "edit:" plus the Windows-form path of the selected job.
    EXPECT_EQ(h.services.actions.value(0), u"edit:"_s + jobPath(u"B"_s));

    // Return on the selected row opens the editor with that job, and Esc comes back to the list.
    h.key(Qt::Key_Return);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    EXPECT_EQ(h.form().OpenJob(), jobPath(u"B"_s));
    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    auto* category = h.find<QComboBox>(u"cbCategory"_s);
    // With category 1 shown, the new-job action preselects row 1 in the new-job page's category
    // list.
    category->setCurrentIndex(category->findData(1));
    trigger(u"acNewJob"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::NewJob));
    EXPECT_EQ(h.find<QListWidget>(u"lvCategory"_s)->currentRow(), 1) << "the list's category";
    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    // With index 0 (all categories), the link preselects row 4 instead.
    category->setCurrentIndex(0);
    h.click(u"lnNewJob"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::NewJob));
    EXPECT_EQ(h.find<QListWidget>(u"lvCategory"_s)->currentRow(), 4) << "all categories: Dokumente";
}

TEST_F(JobListPageTest, CopyProposesAsksAndLeavesNoRunState)
{
    // Daten carries run state (Executed, Target#2 FileCount), a setting that must survive copying
    // (Target#2 Enabled) and a notes file.
    writeJob(u"Daten"_s, {{u"General"_s, u"Executed"_s, u"6A000000"_s},
                          {u"Folder"_s, u"C:\\x\\"_s, u";2"_s},
                          {u"Target#2"_s, u"Enabled"_s, u"1"_s},
                          {u"Target#2"_s, u"FileCount"_s, u"9"_s}});
    // Occupying the plain "Kopie von Daten" makes the proposal move on to "Kopie (2) von Daten".
    writeJob(u"Kopie von Daten"_s);
    // Andere is the existing job for the replace question. Its bytes are saved before copying so
    // they can be compared afterwards.
    writeJob(u"Andere"_s, {{u"Files"_s, u"C:\\a.txt"_s, u"1"_s}});
    ASSERT_TRUE(WriteJobNotes(jobPath(u"Daten"_s), u"Notiz"_s));
    openList();

    // The proposal; "a.b" refused; the job's own name refused.
    QString proposal;
    QString typed;
    // For any dialog with an edText field, this keeps the proposed name. When typed is not null,
    // it replaces the name with typed. A null typed accepts the proposal.
    h.onBox = [&](QDialog& box) {
        if (auto* edit = box.findChild<QLineEdit*>(u"edText"_s)) {
            proposal = edit->text();
            if (!typed.isNull())
                edit->setText(typed);
        }
    };
    const QByteArray andere = cvtest::readFile(h.sandbox.jobFile(u"Andere"_s));
    // Both a name with a dot and the job's own name are refused. The refusal is the second box,
    // after the name input.
    for (const QString& bad : {u"a.b"_s, u"Daten"_s}) {
        typed = bad;
        h.boxTexts.clear();
        select(u"Daten"_s);
        // Ctrl+C on the list starts the same copy as the acCopy action.
        h.key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(proposal, u"Kopie (2) von Daten"_s);
        EXPECT_EQ(h.boxTexts.value(1), u"Die eingegebene Auftragsbezeichnung ist ungültig."_s) << bad.toStdString();
        // No file is created under the bad name. "Daten" already exists, so the && skips that
        // case.
        EXPECT_FALSE(QFileInfo::exists(h.sandbox.jobFile(bad)) && bad != u"Daten"_s);
    }
    // Another job's name: the replace question; "Nein" keeps it byte for byte.
    typed = u"Andere"_s;
    h.boxTexts.clear();
    // Answers are used in order: "ok" for the name input, then "nein" for the replace question.
    h.answers = {u"ok"_s, u"nein"_s};
    select(u"Daten"_s);
    trigger(u"acCopy"_s);
    EXPECT_EQ(h.boxTexts.value(1),
              u"Ein Backup-Auftrag mit dieser Bezeichnung existiert bereits.\n\nMöchten Sie ihn jetzt ersetzen?"_s);
    EXPECT_EQ(cvtest::readFile(h.sandbox.jobFile(u"Andere"_s)), andere);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobList);

    // Accepted proposal: the copy opens, without run state and notes; code 12 as the list is left.
    typed = QString();
    h.answers.clear();
    // The recorder starts here, so draining it returns only the codes sent by this copy.
    cvtest::BusRecorder bus;
    select(u"Daten"_s);
    trigger(u"acCopy"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    EXPECT_EQ(h.form().OpenJob(), jobPath(u"Kopie (2) von Daten"_s));
    EXPECT_EQ(bus.drain(), QList<int>{12});
    const TIniFile copy(jobPath(u"Kopie (2) von Daten"_s));
    // Walks every key of every section of the copy. None may be a run-state key, while Target#2
    // Enabled survives, so only run state is dropped and not whole target sections.
    for (const QString& section : copy.ReadSections())
        for (const QString& key : copy.ReadSection(section))
            EXPECT_FALSE(IsRunStateKey(key)) << key.toStdString();
    EXPECT_TRUE(copy.ReadBool(u"Target#2"_s, u"Enabled"_s, false));
    // Notes stay with the original and are not copied.
    EXPECT_TRUE(ReadJobNotes(jobPath(u"Kopie (2) von Daten"_s)).isEmpty());
    EXPECT_EQ(ReadJobNotes(jobPath(u"Daten"_s)), u"Notiz"_s);
}

TEST_F(JobListPageTest, DeleteToTheTrashOrSayWhyNot)
{
    writeJob(u"Weg"_s);
    writeJob(u"Bleibt"_s);
    ASSERT_TRUE(WriteJobNotes(jobPath(u"Weg"_s), u"Notiz"_s));
    openList();

    // The trash refuses: the message, the row stays.
    h.services.trash = [](const QString&) { return false; };
    // "ja" answers the confirm question. The refusing trash then makes the failure message the
    // second box.
    h.answers = {u"ja"_s};
    select(u"Weg"_s);
    h.key(Qt::Key_Delete);
    EXPECT_EQ(h.boxTexts.value(0), u"Sind Sie sicher, dass Sie den Auftrag \"Weg\" endgültig löschen möchten?"_s);
    EXPECT_EQ(h.boxTexts.value(1), u"Der Auftrag konnte nicht in den Papierkorb verschoben werden und bleibt erhalten."_s);
    EXPECT_EQ(names(), (QStringList{u"Bleibt"_s, u"Weg"_s}));
    // A failed delete leaves the job list and the changed flag untouched.
    EXPECT_FALSE(h.form().JobsChanged());

    // "Nein" keeps it.
    h.services.trash = [](const QString& path) { return QFile::moveToTrash(platform::toNativePath(path)); };
    // "nein" to the confirm question leaves the file where it is.
    h.answers = {u"nein"_s};
    select(u"Weg"_s);
    trigger(u"acDelete"_s);
    EXPECT_TRUE(QFileInfo::exists(h.sandbox.jobFile(u"Weg"_s)));

    h.answers = {u"ja"_s};
    select(u"Weg"_s);
    trigger(u"acDelete"_s);
    EXPECT_EQ(names(), QStringList{u"Bleibt"_s});
    // The trash service moves the native path with QFile::moveToTrash, which in the sandbox home
    // lands under .local/share/Trash/files.
    EXPECT_TRUE(QFileInfo::exists(h.sandbox.path(u"home/.local/share/Trash/files/Weg.cvj"_s)));
    // Only the .cvj file goes to the trash. The notes stay readable at the job's path.
    EXPECT_EQ(ReadJobNotes(jobPath(u"Weg"_s)), u"Notiz"_s) << "the notes stay";
    EXPECT_TRUE(h.form().JobsChanged()) << "its schedules are gone";
}

TEST_F(JobListPageTest, RunQueuesAndStartsOrSaysItIsQueued)
{
    writeJob(u"Los"_s, {{u"Folder"_s, u"C:\\x\\"_s, u";2"_s}});
    writeJob(u"Wartet"_s);
    openList();
    // Wartet is put into the spooler after the list is open. Running it shows only the
    // already-queued text and starts no executor.
    ASSERT_TRUE(AddSpoolerEntry(h.program().Core(), u"Wartet"_s, stUser, AllTargetsMask, QDateTime::currentDateTime()));
    select(u"Wartet"_s);
    trigger(u"acRun"_s);
    EXPECT_EQ(h.boxTexts, QStringList{AlreadyQueuedText()});
    EXPECT_FALSE(h.programs.ran(u"cvexec"_s));

    select(u"Los"_s);
    trigger(u"acRun"_s);
    // Los is queued and cvexec is recorded as started with the single argument "/11".
    EXPECT_EQ(h.programs.recorded(u"cvexec"_s), std::optional(QStringList{u"/11"_s}));
    EXPECT_TRUE(IsJobQueued(h.program().Core(), u"Los"_s));
}

// "Ausführen" through the real executor on a bound drive: its code 25 makes
// the list show the run.
TEST_F(JobListPageTest, RunThroughTheRealExecutorShowsInTheList)
{
    // Binds the drive letters C, T and B. The B folder is created next, because media set 1 below
    // uses letter B.
    h.sandbox.setDrives(u"C=/;T=%R/T;B=%R/B"_s);
    h.sandbox.makeDir(u"B"_s);
    // Two files, one of them in a subfolder, so "2 Dateien gesichert" below counts the subfolder
    // too.
    h.sandbox.writeFile(u"src/eins.txt"_s, "eins");
    h.sandbox.writeFile(u"src/tief/zwei.txt"_s, "zwei");
    {
        // This TFoundation is destroyed at the end of the block, before the list opens.
        TFoundation core;
        ConfigureFoundation(core);
        ASSERT_TRUE(core.Open());
        cvtest::writeMediaSet(core, 1, {.caption = u"Platte"_s, .letter = u"B"_s});
        // FinishSound and Autorun are set to 0 for the executor's run.
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
        core.WriteInteger(u"Options"_s, u"Autorun"_s, 0);
    }
    // Backs up the src folder in Windows form with a trailing backslash, to target 1, which uses
    // media set 1.
    writeJob(u"Echt"_s, {{u"Folder"_s, cvtest::windowsForm(h.sandbox.path(u"src"_s)) + u'\\', u";2"_s},
                         {u"Target#1"_s, u"Enabled"_s, u"1"_s}});
    // Points the program folder at the built cvexec, so acRun starts the real executor instead of
    // the recorder.
    SetProgramFolderOverride(QFileInfo(cvtest::programPath(u"cvexec"_s)).absolutePath());
    openList();
    select(u"Echt"_s);
    EXPECT_TRUE(textOf(u"Echt"_s).endsWith(u"noch nicht ausgeführt"_s));
    trigger(u"acRun"_s);
    QElapsedTimer t;
    t.start();
    // Polls every 50 ms for up to 60 s until the executor's notice has made the list reload and
    // show the count.
    while (!textOf(u"Echt"_s).endsWith(u"2 Dateien gesichert"_s) && t.elapsed() < 60000)
        h.pump(50);
    EXPECT_TRUE(textOf(u"Echt"_s).endsWith(u"2 Dateien gesichert"_s)) << textOf(u"Echt"_s).toStdString();
    // Let the executor finish before the sandbox goes.
    while (SpoolerPresent(h.program().Core()) && t.elapsed() < 90000)
        h.pump(50);
    // The same timer continues to 90 s in total while waiting for the spooler to go.
    EXPECT_FALSE(SpoolerPresent(h.program().Core()));
}

} // namespace
