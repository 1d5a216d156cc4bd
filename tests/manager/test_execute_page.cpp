// The execute page in the real window: runs of the checked jobs (recorded
// starts), the shutdown choice, and the recommended-jobs check against the
// real executor and against one that ends without answering.
#include "../ui/screenshots.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/launch.h"
#include "jobmodel/spooler.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "manager/model/executelist.h"
#include "manager/pageexecute.h"
#include "manager/pageregistry.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/busrecorder.h"
#include "testsupport/files.h"
#include "testsupport/managerharness.h"
#include "testsupport/programs.h"
#include "testsupport/world.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// The fixture gives each test a sandbox with drive B, media set 1 on B, one source file and no
// finish sound. Job files are written per test before the page opens.
class ExecutePage : public ::testing::Test
{
protected:
    ExecutePage()
    {
        // The German locale makes the count label's texts, including their plural forms, match the
        // strings the tests expect.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        h.sandbox.setDrives(u"C=/;B=%R/B"_s);
        h.sandbox.makeDir(u"B"_s);
        h.sandbox.writeFile(u"src/eins.txt"_s, "eins");
        TFoundation core;
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        cvtest::writeMediaSet(core, 1, {.caption = u"Platte"_s, .letter = u"B"_s});
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
    }
    // Undoes the program folder override, which one test sets.
    ~ExecutePage() override { SetProgramFolderOverride(QString()); }
    // Each job backs up the src folder (in Windows form, with a trailing backslash) to target 1.
    // extra adds further keys after these.
    void writeJob(const QString& name, const QList<std::array<QString, 3>>& extra = {})
    {
        QList<std::array<QString, 3>> all{
            {u"Folder"_s, cvtest::windowsForm(h.sandbox.path(u"src"_s)) + u'\\', u";2"_s},
            {u"Target#1"_s, u"Enabled"_s, u"1"_s}};
        all.append(extra);
        ASSERT_TRUE(cvtest::writeJobKeys(h.sandbox.jobFile(name), all));
    }
    void openPage()
    {
        h.skipWelcome();
        h.start({}, TPageRegistry::Product());
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        h.form().resize(1024, 768);
        // Menu command 13 opens the execute page. The window is resized first so the page is laid
        // out at 1024 x 768.
        ASSERT_TRUE(h.form().OpenMenuCommand(13));
        ASSERT_TRUE(h.awaitPage(TPageId::Execute));
    }
    QListWidget* jobs() { return h.find<QListWidget>(u"lvJobs"_s); }
    // The first line of an item's text is the job name. Every item with that exact name is
    // checked.
    void check(const QString& name)
    {
        for (int i = 0; i < jobs()->count(); ++i)
            if (jobs()->item(i)->text().section(u'\n', 0, 0) == name)
                jobs()->item(i)->setCheckState(Qt::Checked);
    }
    QStringList checkedNames()
    {
        QStringList out;
        for (int i = 0; i < jobs()->count(); ++i)
            if (jobs()->item(i)->checkState() == Qt::Checked)
                out.append(jobs()->item(i)->text().section(u'\n', 0, 0));
        return out;
    }
    // The cast relies on the execute page being a TPageExecute.
    TPageExecute& page() { return *static_cast<TPageExecute*>(h.form().Page(TPageId::Execute)); }

    cvtest::ManagerHarness h;
};

// The count label changes from none, to one, to the plural form as jobs are checked.
TEST_F(ExecutePage, CheckedJobsAreQueuedAndTheSpoolerStarts)
{
    writeJob(u"Eins"_s);
    writeJob(u"Zwei"_s);
    writeJob(u"Drei"_s);
    openPage();
    EXPECT_EQ(jobs()->count(), 3);
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"Kein Auftrag ausgewählt"_s);
    check(u"Eins"_s);
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"1 Auftrag ausgewählt"_s);
    check(u"Zwei"_s);
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"2 Aufträge ausgewählt"_s);
    saveScreenshot(h.form(), u"execute-checked"_s);
    h.click(u"lnRun"_s);
    EXPECT_EQ(h.programs.recorded(u"cvexec"_s), std::optional(QStringList{u"/11"_s}));
    // Only the checked jobs are queued, in list order.
    EXPECT_EQ(cvtest::queuedEntries(h.program().Core()), (QStringList{u"Eins 11111-4"_s, u"Zwei 11111-4"_s}));
    EXPECT_NE(h.form().CurrentPage(), TPageId::Execute);
}

TEST_F(ExecutePage, ShutdownAnnouncesAndCloses)
{
    writeJob(u"Eins"_s);
    openPage();
    // The recorder is created before the click so that it captures the message with code 31.
    cvtest::BusRecorder bus;
    check(u"Eins"_s);
    h.find<QRadioButton>(u"rbShutdownYes"_s)->setChecked(true);
    h.click(u"lnRun"_s);
    EXPECT_TRUE(bus.drain().contains(31));
    EXPECT_EQ(SpoolerExitAction(h.program().Core()), int(eaShutdown));
    EXPECT_EQ(h.programs.recorded(u"cvexec"_s), std::optional(QStringList{u"/11"_s}));
    EXPECT_FALSE(h.form().isVisible());
}

// With nothing checked, choosing shutdown still closes the window, but it neither queues a job nor
// starts the executor.
TEST_F(ExecutePage, ShutdownWithNothingCheckedClosesAndQueuesNothing)
{
    writeJob(u"Eins"_s);
    openPage();
    h.find<QRadioButton>(u"rbShutdownYes"_s)->setChecked(true);
    h.click(u"lnRun"_s);
    EXPECT_FALSE(h.form().isVisible());
    EXPECT_TRUE(cvtest::queuedEntries(h.program().Core()).isEmpty());
    EXPECT_FALSE(h.programs.ran(u"cvexec"_s));
}

// The recording stand-in ends at once and never sends code 26.
TEST_F(ExecutePage, AnExecutorThatEndsSilentlyReleasesThePage)
{
    // The page must not stay in its checking state when the executor never answers. It clears the
    // checks and accepts clicks again.
    writeJob(u"Eins"_s);
    openPage();
    check(u"Eins"_s);
    h.click(u"lnRecommended"_s);
    const auto args = h.programs.recorded(u"cvexec"_s);
    ASSERT_TRUE(args.has_value());
    ASSERT_EQ(args->size(), 3);
    EXPECT_EQ(args->at(0), u"/17"_s);
    EXPECT_EQ(args->at(2), u"-1"_s);
    EXPECT_FALSE(page().CheckRunning());
    EXPECT_TRUE(checkedNames().isEmpty());
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"Kein Auftrag ausgewählt"_s);
    // The beep count is taken before the click, so an unchanged count shows that the click was not
    // refused with a beep.
    const int beeps = h.services.beeps;
    h.click(u"lnAll"_s);
    EXPECT_EQ(h.services.beeps, beeps) << "usable again";
    EXPECT_EQ(checkedNames(), QStringList{u"Eins"_s});
}

TEST_F(ExecutePage, RecommendedJobsFromTheRealExecutor)
{
    writeJob(u"Nie"_s);
    // The job with IgnoreAdvisor set is never recommended, so only "Nie" ends up checked.
    writeJob(u"Ignoriert"_s, {{u"General"_s, u"IgnoreAdvisor"_s, u"1"_s}});
    openPage();
    // Only now: the start-up would launch the real job monitor from there,
    // which outlives the test.
    SetProgramFolderOverride(QFileInfo(cvtest::programPath(u"cvexec"_s)).absolutePath());
    h.click(u"lnRecommended"_s);
    EXPECT_FALSE(page().CheckRunning());
    EXPECT_EQ(checkedNames(), QStringList{u"Nie"_s});
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"1 Auftrag ausgewählt"_s);
    QStringList answer;
    // After the page reads the executor's answer, the advisor section is left empty.
    h.program().Core().ReadSection(AdvisorSection, answer);
    EXPECT_TRUE(answer.isEmpty()) << "the answer is erased";
    saveScreenshot(h.form(), u"execute-recommended"_s);
}

} // namespace
