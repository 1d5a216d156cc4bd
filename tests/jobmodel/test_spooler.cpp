/*
 * Tests the spooler queue kept in the foundation's spooler section and the status values around
 * it. Each entry is stored as a value name of four dash-separated fields, with the job name as the
 * value. The fields are a unique id, the queue time, a five-character target mask and the trigger
 * number. The tests add entries, read the raw names back and parse them. They also cover duplicate
 * refusal, job name matching, presence flags with their heartbeat, the exit action, advisor
 * answers and two processes writing at once.
 */
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "support/foundation.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <gtest/gtest.h>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace cv;

namespace {

// The local wall-clock time of a QDateTime counted as if it were UTC.
QString stampOf(const QDateTime& t)
{
    // Reinterpreting the date and time as UTC drops the local offset, so the seconds count matches
    // the wall-clock reading. It is written as uppercase hex padded to eight digits; for example,
    // 255 seconds gives 000000FF.
    const QDateTime asUtc(t.date(), t.time(), QTimeZone::utc());
    return QString::number(asUtc.toSecsSinceEpoch(), 16).toUpper().rightJustified(8, u'0');
}

class SpoolerTest : public ::testing::Test
{
protected:
    // Opens the foundation after setting its suite name, short name and app id. The opening is
    // checked, but a failure does not stop construction.
    SpoolerTest()
    {
        core.SetAppSuiteName(QStringLiteral("Corvane Backup v5"));
        core.SetAppShortName(QStringLiteral("corvane"));
        core.SetAppUID(kProductAppUID);
        EXPECT_TRUE(core.Open());
    }
    // Resets the global clock, because tests install a fake clock directly rather than through a
    // scoped helper.
    ~SpoolerTest() override { cv::platform::Clock::setCurrent(nullptr); }

    QStringList entryNames()
    {
        QStringList names;
        core.ReadSection(SpoolerSection, names);
        return names;
    }

    // The fixed moment used both as queue time and as the present.
    const QDateTime noon{QDate(2024, 3, 5), QTime(12, 30, 15)};
    cvtest::Sandbox sandbox;
    TFoundation core;
};

TEST_F(SpoolerTest, UniqueIdLayout)
{
    cv::platform::FakeClock clock(noon);
    cv::platform::Clock::setCurrent(&clock);
    // Two ids taken within the same fake second show the layout: twelve hex digits of time, eight
    // of the process id and eight of a counter.
    const QString a = MakeUniqueId();
    const QString b = MakeUniqueId(); // same second

    static const QRegularExpression hex28(QStringLiteral("^[0-9A-F]{28}$"));
    ASSERT_TRUE(hex28.match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(a.left(12), QStringLiteral("1803050C1E0F")); // 24, 3, 5, 12, 30, 15
    const QString pid =
        QString::number(QCoreApplication::applicationPid(), 16).toUpper().rightJustified(8, u'0');
    EXPECT_EQ(a.mid(12, 8), pid);
    EXPECT_EQ(b.left(20), a.left(20));
    // The counter part goes up by one between calls in the same second, so ids stay distinct even
    // when time and process agree.
    EXPECT_EQ(b.right(8).toUInt(nullptr, 16), a.right(8).toUInt(nullptr, 16) + 1);
}

TEST_F(SpoolerTest, JobNameFromPath)
{
    // The name is the last path part after either slash or backslash, with a trailing .cvj
    // removed. A path ending in a separator, or holding only the extension, gives an empty name.
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:/home/anna/Config/Mein.Tages.Backup.cvj", "Mein.Tages.Backup"},
        {"C:\\Daten\\Config\\Fotos.cvj", "Fotos"},
        {"Fotos", "Fotos"},
        {"C:\\a.b\\Fotos", "Fotos"}, // a dot in a folder name is not an extension
        {"C:\\Config\\", ""},
        {"C:\\Config\\.cvj", ""},
        {"C:\\x\\Backup 10:30.cvj", "Backup 10:30"}, // ":" is a legal name character on Linux
    };
    for (const auto& c : cases)
        EXPECT_EQ(JobNameFromPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST_F(SpoolerTest, AddedEntryHasTheDocumentedForm)
{
    // A catch-up request with mask 00100. The stored name must carry the queue time of noon, the
    // mask as given and trigger 5.
    ASSERT_TRUE(AddSpoolerEntry(core, QStringLiteral("C:\\Jobs\\Fotos.cvj"), stCatchUp,
                                QStringLiteral("00100"), noon));
    const QStringList names = entryNames();
    ASSERT_EQ(names.size(), 1);
    const QStringList fields = names.first().split(u'-');
    ASSERT_EQ(fields.size(), 4) << names.first().toStdString();
    EXPECT_EQ(fields[0].size(), 28);
    EXPECT_EQ(fields[1], stampOf(noon));
    EXPECT_EQ(fields[2], QStringLiteral("00100"));
    EXPECT_EQ(fields[3], QStringLiteral("5"));
    EXPECT_EQ(core.ReadString(SpoolerSection, names.first(), QString()), QStringLiteral("Fotos"));

    const TSpoolerEntry e = ReadSpoolerEntries(core).value(0);
    EXPECT_TRUE(e.valid);
    EXPECT_EQ(e.jobName, QStringLiteral("Fotos"));
    EXPECT_EQ(e.trigger, stCatchUp);
    // takesPart counts targets from one, so target 3 reads the third mask character, which is the
    // only 1 here.
    EXPECT_FALSE(e.takesPart(2));
    EXPECT_TRUE(e.takesPart(3));
}

TEST_F(SpoolerTest, QueueTimeBeyondEightDigitsIsZero)
{
    // Seconds for the year 2200 need more than eight hex digits, so the queue time is written as
    // all zeros instead of a cut-down value.
    EXPECT_EQ(QueueTimeText(QDateTime(QDate(2200, 1, 1), QTime(0, 0))), QStringLiteral("00000000"));
    EXPECT_EQ(QueueTimeText(noon), stampOf(noon));
}

TEST_F(SpoolerTest, UserAndAdvisorRequestsQueueAJobOnce)
{
    const QString job = QStringLiteral("C:\\Jobs\\Fotos.cvj");
    // User and advisor requests compare by job name. A second user request, or an advisor request
    // naming the job without a path, is refused and leaves one entry.
    EXPECT_TRUE(AddSpoolerEntry(core, job, stUser, AllTargetsMask, noon));
    EXPECT_FALSE(AddSpoolerEntry(core, job, stUser, AllTargetsMask, noon));
    EXPECT_FALSE(AddSpoolerEntry(core, QStringLiteral("Fotos"), stAdvisor, AllTargetsMask, noon));
    EXPECT_EQ(entryNames().size(), 1);

    // catch-up may queue it again, twice
    EXPECT_TRUE(AddSpoolerEntry(core, job, stCatchUp, QStringLiteral("10000"), noon));
    EXPECT_TRUE(AddSpoolerEntry(core, job, stCatchUp, QStringLiteral("10000"), noon));
    EXPECT_EQ(entryNames().size(), 3);
    EXPECT_EQ(CountQueuedJobs(core), 1);
}

TEST_F(SpoolerTest, EntriesTheSpoolerWouldDropAreRefused)
{
    const struct
    {
        const char* job;
        int trigger;
        const char* mask;
    } cases[] = {
        {"Fotos", 4, "1111"},   {"Fotos", 4, "111111"},     {"Fotos", 4, "11-11"}, {"Fotos", 4, "1a111"},
        {"Fotos", -1, "11111"}, {"C:\\Jobs\\", 4, "11111"}, {"", 5, "10000"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(
            AddSpoolerEntry(core, QString::fromUtf8(c.job), c.trigger, QString::fromUtf8(c.mask), noon))
            << c.job << " " << c.trigger << " " << c.mask;
    }
    // No refused call may leave anything in the section.
    EXPECT_TRUE(entryNames().isEmpty());
}

TEST_F(SpoolerTest, IsJobQueuedComparesExactly)
{
    ASSERT_TRUE(AddSpoolerEntry(core, QStringLiteral("C:\\Jobs\\Fotos.cvj"), stUser, AllTargetsMask, noon));
    // The queued name is compared in full and case-sensitively with the name taken from the
    // argument. The folder of a path does not matter, but case and a shorter name do.
    EXPECT_TRUE(IsJobQueued(core, QStringLiteral("Fotos")));
    EXPECT_TRUE(IsJobQueued(core, QStringLiteral("C:/other/Fotos.cvj")));
    EXPECT_FALSE(IsJobQueued(core, QStringLiteral("fotos")));
    EXPECT_FALSE(IsJobQueued(core, QStringLiteral("FOTOS.cvj")));
    EXPECT_FALSE(IsJobQueued(core, QStringLiteral("Foto")));
    // a job differing only in case is a different job and may be queued
    EXPECT_TRUE(AddSpoolerEntry(core, QStringLiteral("fotos"), stUser, AllTargetsMask, noon));
}

TEST_F(SpoolerTest, QueuedJobsAreDistinctAndInStoreOrder)
{
    // Five catch-up entries with repeated names. The list already holds C before reading.
    for (const char* job : {"B", "A", "B", "C", "A"})
        ASSERT_TRUE(AddSpoolerEntry(core, QLatin1StringView(job), stCatchUp, QStringLiteral("01000"), noon));
    QStringList list{QStringLiteral("C")};
    // Names are appended in store order, skipping any already in the list, so C stays first and
    // appears once.
    ReadQueuedJobs(core, list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(CountQueuedJobs(core), 3);

    ClearSpoolerList(core);
    EXPECT_EQ(CountQueuedJobs(core), 0);
    EXPECT_FALSE(IsJobQueued(core, QStringLiteral("A")));
}

TEST_F(SpoolerTest, ParseEntryNames)
{
    const struct
    {
        const char* name;
        bool valid;
        const char* mask;
        int trigger;
    } cases[] = {
        {"1803050C1E0F00001234000000010-65E70F2F-11111-4", true, "11111", 4},
        {"1803050C1E0F00001234000000010-65E70F2F-11111", false, "", 0},      // three fields
        {"1803050C1E0F00001234000000010-65E70F2F-1111-4", false, "1111", 4}, // four-character mask
        {"A-B-11111-4-5", false, "", 0},
        {"A-B-10101-x", true, "10101", 0},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        const TSpoolerEntry e = ParseSpoolerEntry(QString::fromUtf8(c.name), QStringLiteral("Job"));
        EXPECT_EQ(e.valid, c.valid) << c.name;
        EXPECT_EQ(e.targetMask, QString::fromUtf8(c.mask)) << c.name;
        EXPECT_EQ(e.trigger, c.trigger) << c.name;
    }
}

TEST_F(SpoolerTest, MalformedStoredEntriesAreListedAsInvalid)
{
    // A name with only three fields is written directly, without going through AddSpoolerEntry's
    // checks.
    core.WriteString(SpoolerSection, QStringLiteral("X-Y-11111"), QStringLiteral("Alt"));
    ASSERT_TRUE(AddSpoolerEntry(core, QStringLiteral("Neu"), stUser, AllTargetsMask, noon));
    const QList<TSpoolerEntry> entries = ReadSpoolerEntries(core);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_FALSE(entries[0].valid);
    EXPECT_EQ(entries[0].jobName, QStringLiteral("Alt"));
    EXPECT_TRUE(entries[1].valid);
    // Invalid entries still carry their value name, so they can be deleted like any other.
    DeleteSpoolerEntry(core, entries[0].valueName);
    EXPECT_EQ(entryNames(), QStringList{entries[1].valueName});
}

TEST_F(SpoolerTest, PresenceFlagsAndStaleHeartbeat)
{
    SetSpoolerPresent(core, true);
    SetAdvisorPresent(core, true);
    EXPECT_EQ(core.ReadString(InfoSection, info::SpoolerPresent, QString()), QStringLiteral("1"));
    EXPECT_TRUE(SpoolerPresent(core));
    EXPECT_TRUE(AdvisorPresent(core));

    // never written: the flags belong to a live process as far as anyone knows
    EXPECT_FALSE(PresenceFlagsStale(core, noon));

    const struct
    {
        int ageSecs;
        bool stale;
    } cases[] = {{0, false}, {119, false}, {120, true}, {3600, true}, {-119, false}, {-180, true}};
    for (const auto& c : cases) {
        WriteLastActivity(core, noon.addSecs(-c.ageSecs));
        EXPECT_EQ(PresenceFlagsStale(core, noon), c.stale) << c.ageSecs;
    }

    WriteLastActivity(core, noon.addSecs(-60));
    // A 60-second-old heartbeat is fresh, so nothing is cleared and the call returns false. At 120
    // seconds the call clears both flags and returns true.
    EXPECT_FALSE(ClearStalePresenceFlags(core, noon));
    EXPECT_TRUE(SpoolerPresent(core));
    WriteLastActivity(core, noon.addSecs(-120));
    EXPECT_EQ(LastActivity(core), noon.addSecs(-120));
    EXPECT_TRUE(ClearStalePresenceFlags(core, noon));
    EXPECT_FALSE(SpoolerPresent(core));
    EXPECT_FALSE(AdvisorPresent(core));

    // Without a stored activity time the flags are never judged stale.
    ClearLastActivity(core);
    EXPECT_FALSE(LastActivity(core).isValid());
    EXPECT_FALSE(PresenceFlagsStale(core, noon));
}

TEST_F(SpoolerTest, ExitActionAndAdvisorAnswer)
{
    // The exit action is written as a raw integer into the info section.
    core.WriteInteger(InfoSection, info::SpoolerExitAction, eaShutdown);
    EXPECT_EQ(SpoolerExitAction(core), eaShutdown);
    ResetSpoolerExitAction(core);
    EXPECT_EQ(SpoolerExitAction(core), eaNone);

    WriteAdvisorRecommendation(core, QStringLiteral("Fotos"), QStringLiteral("T1"));
    WriteAdvisorRecommendation(core, QStringLiteral("Alt"), QStringLiteral("T0"));
    WriteAdvisorRecommendation(core, QStringLiteral("Briefe"), QStringLiteral("T1"));
    // Only jobs whose answer matches the key come back, in the order they were written. An empty
    // key matches none.
    EXPECT_EQ(RecommendedJobs(core, QStringLiteral("T1")),
              (QStringList{QStringLiteral("Fotos"), QStringLiteral("Briefe")}));
    EXPECT_TRUE(RecommendedJobs(core, QString()).isEmpty());
    ClearAdvisorAnswer(core);
    EXPECT_TRUE(RecommendedJobs(core, QStringLiteral("T1")).isEmpty());
}

// Two processes queue 100 entries each at the same moment: every entry
// survives under its own name, and each process's ids carry its own pid.
TEST_F(SpoolerTest, ConcurrentWritersKeepEveryEntry)
{
    const QString writer = cvtest::programPath(QStringLiteral("jobmodel_spoolwriter"));
    ASSERT_TRUE(QFile::exists(writer)) << writer.toStdString();
    // Both writers are started first and given this path. The file is written only once both run,
    // so their 100 entries each go in at the same moment.
    const QString go = sandbox.path(QStringLiteral("go"));

    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(writer,
                 {go, QStringLiteral("100"), QStringLiteral("C:\\Jobs\\Fotos.cvj"), QStringLiteral("5")});
        ASSERT_TRUE(p->waitForStarted(10000));
    }
    sandbox.writeFile(QStringLiteral("go"), "go");
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }

    const QList<TSpoolerEntry> entries = ReadSpoolerEntries(core);
    ASSERT_EQ(entries.size(), 200);
    QSet<QString> ids;
    QHash<QString, int> perProcess;
    for (const TSpoolerEntry& e : entries) {
        EXPECT_TRUE(e.valid);
        EXPECT_EQ(e.jobName, QStringLiteral("Fotos"));
        ids.insert(e.uniqueId);
        // Characters 12 to 19 of an id hold the writer's process id, so the entries group by
        // process.
        ++perProcess[e.uniqueId.mid(12, 8)];
    }
    EXPECT_EQ(ids.size(), 200);
    ASSERT_EQ(perProcess.size(), 2);
    // Each of the two processes must have contributed exactly 100 entries.
    for (const int n : std::as_const(perProcess))
        EXPECT_EQ(n, 100);
}

} // namespace
