/*
 * Tests RunJobNow, which queues a job in the spooler and then starts cvexec. The fixture points
 * the program folder at a ProgramRecorder that records each program's arguments. It hands
 * RunJobNow services whose notifier, message display, wait and clock append to lists, so each test
 * reads back what happened and in which order. Cases cover a plain start, an already queued job,
 * an entry that cannot be written, and the shutdown path with its notice and wait.
 */
#include "jobmodel/launch.h"
#include "jobmodel/spooler.h"
#include "manager/model/runjob.h"
#include "platform/notifier.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"
#include "testsupport/programrecorder.h"
#include "testsupport/sandbox.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

class RecordingNotifier final : public TNotifier
{
public:
    // Holds a reference to the fixture's events list. events is declared before notifier, so it is
    // built first and outlives it.
    explicit RecordingNotifier(QStringList& events) : m_events(events) {}
    // Only the code is logged; the second argument is dropped.
    void Notify(int code, int) override { m_events.append(u"notify %1"_s.arg(code)); }

private:
    QStringList& m_events;
};

class RunJobTest : public ::testing::Test
{
protected:
    RunJobTest()
        : programs(sandbox.path(u"prog"_s)), notifier(events),
          messages({}, [this](const QByteArray& line) { shown.append(QString::fromUtf8(line)); })
    {
        programs.add(u"cvexec"_s);
        // RunJobNow finds the recorded cvexec through this override. The destructor clears it so
        // later tests use the normal program folder.
        SetProgramFolderOverride(programs.folder());
        core.SetAppSuiteName(u"Corvane Backup v5"_s);
        core.SetAppShortName(u"corvane"_s);
        core.SetAppUID(kProductAppUID);
        EXPECT_TRUE(core.Open());
    }
    ~RunJobTest() override { SetProgramFolderOverride(QString()); }

    TRunJobServices services()
    {
        return TRunJobServices{notifier, messages,
                               [this](int ms) {
                                   // The wait logs its length and whether cvexec has already run,
                                   // so the shutdown test can prove the wait comes before the
                                   // start.
                                   events.append(u"wait %1"_s.arg(ms));
                                   if (programs.ran(u"cvexec"_s))
                                       events.append(u"executor already started"_s);
                               },
                               [] { return QDateTime(QDate(2026, 12, 12), QTime(9, 30)); }};
    }

    cvtest::Sandbox sandbox;
    cvtest::ProgramRecorder programs;
    QStringList events;
    RecordingNotifier notifier;
    QStringList shown;
    TAnsweredMessageDisplay messages;
    TFoundation core;
};

TEST_F(RunJobTest, QueuesForAllTargetsAndStartsTheSpooler)
{
    // A full job file path yields the job name Fotos. With the third argument false there is no
    // notice, wait or message.
    EXPECT_TRUE(RunJobNow(core, u"C:\\Jobs\\Fotos.cvj"_s, false, services()));
    EXPECT_EQ(programs.recorded(u"cvexec"_s), std::optional(QStringList{u"/11"_s}));
    const auto entries = ReadSpoolerEntries(core);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].jobName, u"Fotos"_s);
    EXPECT_TRUE(entries[0].valueName.endsWith(u"-11111-4"_s)) << entries[0].valueName.toStdString();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(SpoolerExitAction(core), 0);
}

TEST_F(RunJobTest, AQueuedJobGetsTheQueueMessageAndNothingStarts)
{
    // An entry queued beforehand for the same job makes RunJobNow refuse and leaves exactly one
    // queued job.
    ASSERT_TRUE(AddSpoolerEntry(core, u"Fotos"_s, stUser, AllTargetsMask, QDateTime::currentDateTime()));
    EXPECT_FALSE(RunJobNow(core, u"Fotos"_s, true, services()));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(AlreadyQueuedText())) << shown[0].toStdString();
    // recorded gets a 300 ms timeout here, to show that cvexec is not started.
    EXPECT_FALSE(programs.recorded(u"cvexec"_s, 300).has_value());
    EXPECT_TRUE(events.isEmpty()); // no shutdown notice either
    EXPECT_EQ(CountQueuedJobs(core), 1);
}

TEST_F(RunJobTest, AnEntryThatCannotBeWrittenIsNoQueueMessage)
{
    // An empty job name cannot be written as a spooler entry. The message is the queue-failed
    // text, not the already-queued one.
    EXPECT_FALSE(RunJobNow(core, QString(), false, services()));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QueueFailedText())) << shown[0].toStdString();
    EXPECT_FALSE(programs.recorded(u"cvexec"_s, 300).has_value());
}

TEST_F(RunJobTest, ShutdownAnnouncesWaitsThenStartsWithExitActionSix)
{
    EXPECT_TRUE(RunJobNow(core, u"Fotos"_s, true, services()));
    // With true, notice 31 comes first, then a 1100 ms wait. No "executor already started" event
    // proves cvexec ran only after the wait.
    EXPECT_EQ(events, (QStringList{u"notify 31"_s, u"wait 1100"_s}));
    EXPECT_EQ(programs.recorded(u"cvexec"_s), std::optional(QStringList{u"/11"_s}));
    EXPECT_EQ(SpoolerExitAction(core), 6);
}

} // namespace
