// A collection made ahead is taken only by its own job and only while fresh.
#include "executor/spooler/collectionprefetch.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "testsupport/sandbox.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

// Windows-style path on drive T; the fixture maps T into the sandbox, so the job file lands under
// its T/Config folder.
const QString kJob = u"T:\\Config\\job.cvj"_s;

class CollectionPrefetchTest : public ::testing::Test
{
protected:
    CollectionPrefetchTest()
    {
        sandbox.makeDir(u"T/Config"_s);
        sandbox.setDrives(u"C=%R/C;T=%R/T"_s);
        sandbox.writeFile(u"C/w/a.txt"_s, "a");
        sandbox.writeFile(u"C/w/b.txt"_s, "b");
        EXPECT_TRUE(CreateJobFile(kJob));
        TIniFile job(kJob);
        // The job's one Folder entry names C:\w\, where a.txt and b.txt were just written; those
        // two are what the collection must find.
        job.WriteString(u"Folder"_s, u"C:\\w\\"_s, u";2"_s);
        EXPECT_TRUE(job.UpdateFile());
    }

    cvtest::Sandbox sandbox;
    // Fixed start time: the test expects Take to hand it back unchanged with the result.
    const QDateTime started = QDateTime(QDate(2026, 5, 1), QTime(10, 0));
};

} // namespace

TEST_F(CollectionPrefetchTest, TakenByItsOwnJobWithItsStart)
{
    TCollectionPrefetch prefetch;
    prefetch.Start(kJob, started);
    int waits = 0;
    // Take gets the asking job and a callback; the lambda counts its calls in waits.
    const auto taken = prefetch.Take(kJob, [&waits] { ++waits; });
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->started, started);
    // Both files come back, a.txt before b.txt.
    ASSERT_EQ(taken->result.files.size(), 2);
    EXPECT_EQ(taken->result.files[0].path, u"C:\\w\\a.txt"_s);
    EXPECT_EQ(taken->result.files[1].path, u"C:\\w\\b.txt"_s);
    // Taken once: a second job asking gets nothing.
    EXPECT_FALSE(prefetch.Take(kJob, {}).has_value());
}

TEST_F(CollectionPrefetchTest, OtherJobsAndStaleCollectionsAreDropped)
{
    struct Case
    {
        const char* what;
        QString asker;
        qint64 maxAgeMs;
    };
    // The other job's case allows 2000 ms of age, so only the job name can refuse it; the own
    // job's case allows 0 ms, which the 500 ms sleep always exceeds.
    const Case cases[] = {
        {"another job", u"T:\\Config\\other.cvj"_s, 2000},
        {"done too long ago", kJob, 0},
    };
    for (const Case& c : cases) {
        TCollectionPrefetch prefetch;
        prefetch.Start(kJob, started);
        QThread::msleep(500); // two files are collected long before
        EXPECT_FALSE(prefetch.Take(c.asker, {}, c.maxAgeMs).has_value()) << c.what;
        // After a refused Take, even the right job with the default age gets nothing.
        EXPECT_FALSE(prefetch.Take(kJob, {}).has_value()) << c.what << ": dropped for good";
    }
}
