/*
 * Tests pumpWait, which waits a number of milliseconds while running queued events. It returns
 * true when the time runs out and false when the cancel flag is set, and it still waits in a
 * thread without an event loop.
 */
#include "platform/wait.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace cv::platform;

TEST(PumpWait, RunsPendingEventsWhileWaiting)
{
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    QTimer::singleShot(50, [&] { ++fired; });
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(pumpWait(150));
    EXPECT_GE(t.elapsed(), 150);
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(fired, 2);
}

TEST(PumpWait, CancelEndsTheWaitEarly)
{
    std::atomic_bool cancel{false};
    std::thread canceller([&] {
        QThread::msleep(50);
        cancel = true;
    });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(pumpWait(5000, &cancel));
    EXPECT_LT(t.elapsed(), 1000);
    canceller.join();
    // A flag already set ends even a short wait with false.
    EXPECT_FALSE(pumpWait(10, &cancel)); // already cancelled
}

TEST(PumpWait, WithoutEventLoopItSleeps)
{
    bool result = false;
    qint64 elapsed = 0;
    std::thread worker([&] {
        QElapsedTimer t;
        t.start();
        result = pumpWait(60);
        elapsed = t.elapsed();
    });
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_GE(elapsed, 60);
}
