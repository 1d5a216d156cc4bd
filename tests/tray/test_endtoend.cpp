// The real cvtray fires a target planned for the next minute; the real
// cvexec it starts backs the job up onto a test drive.
#include "jobmodel/hexcodes.h"
#include "testsupport/backupworld.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class EndToEnd : public cvtest::BackupWorld
{
protected:
    EndToEnd()
    {
        sandbox.setDrives(QStringLiteral("C=/;B=%R/B"));
        sandbox.makeDir(QStringLiteral("B"));
        addSampleJob();
        useMediaSet({.caption = QStringLiteral("Platte"),
                     .letter = QStringLiteral("B"),
                     .folder = QStringLiteral("Sicherung")},
                    2);
    }

    int filesOnDrive() const
    {
        int n = 0;
        QDirIterator it(sandbox.path(QStringLiteral("B")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }
};

TEST_F(EndToEnd, TargetPlannedAMinuteAheadIsBackedUp)
{
    // The next whole minute, with time left to start the monitor.
    QDateTime planned = QDateTime::currentDateTime().addSecs(60);
    if (planned.time().second() > 45)
        planned = planned.addSecs(60);
    planned.setTime(QTime(planned.time().hour(), planned.time().minute()));
    ASSERT_TRUE(
        cvtest::writeJobKeys(sandbox.jobFile(QStringLiteral("J")),
                             {{cv::TargetSection(1), QStringLiteral("SchedulePreset"), QStringLiteral("1")},
                              {cv::TargetSection(1), QStringLiteral("ScheduleOnTime"), QStringLiteral("1")},
                              {cv::TargetSection(1), QStringLiteral("ScheduleTimeValue"),
                               cv::EncodeHexTimeOfDay(planned.time())}}));
    ASSERT_EQ(filesOnDrive(), 0);

    QProcess tray;
    tray.setProgram(cvtest::programPath(QStringLiteral("cvtray")));
    tray.start();
    ASSERT_TRUE(tray.waitForStarted());

    // The run ends with its protocol lines and the archive on the drive.
    QElapsedTimer waited;
    waited.start();
    const qint64 limitMs = QDateTime::currentDateTime().msecsTo(planned) + 120000;
    while (waited.elapsed() < limitMs &&
           !(protocol().contains(QStringLiteral("\"J\"")) && filesOnDrive() >= 5 &&
             cv::ReadSpoolerEntries(core).isEmpty() && !cv::SpoolerPresent(core)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);

    tray.terminate();
    EXPECT_TRUE(tray.waitForFinished(10000));
    const QString log = protocol();
    EXPECT_GE(filesOnDrive(), 5) << log.toStdString();
    EXPECT_TRUE(cv::ReadSpoolerEntries(core).isEmpty()) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"J\""))) << log.toStdString();
    // The monitor keeps its next moment in the job file: tomorrow, same time.
    const cv::TIniFile job(sandbox.jobFile(QStringLiteral("J")));
    EXPECT_EQ(job.ReadString(cv::TargetSection(1), cv::jobkey::NextExecDate),
              cv::EncodeHexTimeStamp(planned.addDays(1)));
}

} // namespace

namespace {

TEST(TrayProgram, OneInstancePerUser)
{
    cvtest::Sandbox sandbox;
    // On the session bus, and through the lock file where there is none.
    for (const bool withBus : {true, false}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!withBus)
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(cvtest::programPath(QStringLiteral("cvtray")), {QStringLiteral("/STARTUP")});
        ASSERT_TRUE(first.waitForStarted());
        // Once the first one holds its claim, a second start ends at once.
        QProcess second;
        second.setProcessEnvironment(env);
        bool secondEnded = false;
        for (int attempt = 0; attempt < 20 && !secondEnded; ++attempt) {
            QThread::msleep(200);
            second.start(cvtest::programPath(QStringLiteral("cvtray")));
            secondEnded = second.waitForFinished(3000) && second.exitCode() == 0;
            if (!secondEnded) {
                second.kill();
                second.waitForFinished();
            }
        }
        EXPECT_TRUE(secondEnded) << withBus;
        EXPECT_EQ(first.state(), QProcess::Running) << withBus;
        first.terminate();
        EXPECT_TRUE(first.waitForFinished(10000)) << withBus;
        EXPECT_EQ(first.exitCode(), 0) << withBus;
    }

    const cvtest::ProgramResult wrong =
        cvtest::runProgram(cvtest::programPath(QStringLiteral("cvtray")), {QStringLiteral("/X")});
    EXPECT_EQ(wrong.exitCode, 2);
}

} // namespace
