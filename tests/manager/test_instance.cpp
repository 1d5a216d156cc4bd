// The real program: one instance per user, found on the session bus or,
// without one, through a lock file.
#include "manager/application.h"
#include "manager/mainform.h"
#include "platform/singleinstance.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/managerharness.h"
#include "testsupport/programs.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Starts the real program; the caller waits with events running.
std::unique_ptr<QProcess>
startCorvane(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    // The real job monitor would outlive the test: no autostart here.
    TFoundation core;
    // The settings write happens only if the store opens. Otherwise the program starts with
    // whatever Autorun value is already stored.
    ConfigureFoundation(core);
    if (core.Open())
        core.WriteInteger(u"Options"_s, u"Autorun"_s, 0);
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->start(cvtest::programPath(u"corvane"_s), {});
    // The result of waitForStarted is ignored; callers judge the outcome later from the process
    // state and exit code.
    p->waitForStarted(5000);
    return p;
}

// Polls in 10 ms steps through the harness pump instead of blocking, so events keep running while
// the child runs. The result is true only if the process ended within timeoutMs.
bool waitFinished(QProcess& p, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
        cvtest::ManagerHarness::pump(10);
    return p.state() == QProcess::NotRunning;
}

// Asks the process to end, kills it after 5 s without an exit, then waits up to 2 s more so it is
// reaped before the QProcess object is destroyed.
void endProcess(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000))
        p.kill();
    p.waitForFinished(2000);
}

TEST(SingleInstance, ASecondStartRestoresTheMinimisedFirstAndEnds)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    cvtest::ManagerHarness h;
    h.skipWelcome();
    h.start();
    TSingleInstance instance;
    // The in-process harness must win the claim. If another instance already holds it, the rest of
    // the test means nothing.
    ASSERT_EQ(instance.Claim(), TInstanceClaim::First);
    // The handler captures the harness by reference. It is cleared at the end so no later
    // activation calls into the form.
    instance.SetActivateHandler([&h] { ActivateWindow(h.form()); });
    // The form is minimised first, so a form that is no longer minimised afterwards shows that the
    // second start reached the handler.
    h.form().setWindowState(Qt::WindowMinimized);
    h.pump(50);
    ASSERT_TRUE(h.form().isMinimized());

    QElapsedTimer t;
    t.start();
    auto second = startCorvane();
    ASSERT_TRUE(waitFinished(*second, 2000)) << "second start still runs";
    // The timer started before the process launch, so this bounds launch plus hand-over together.
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    h.pump(50);
    EXPECT_FALSE(h.form().isMinimized());
    instance.SetActivateHandler({});
}

TEST(SingleInstance, TwoSimultaneousStartsLeaveOne)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    cvtest::Sandbox sandbox;
    auto a = startCorvane();
    auto b = startCorvane();
    QElapsedTimer t;
    t.start();
    // The loop stops as soon as either process ends, or after 8 s.
    while (a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning && t.elapsed() < 8000)
        cvtest::ManagerHarness::pump(10);
    // The extra second gives the other process time to end as well, which would show up as two
    // ended processes and fail the check below.
    cvtest::ManagerHarness::pump(1000);
    const int ended = (a->state() == QProcess::NotRunning) + (b->state() == QProcess::NotRunning);
    EXPECT_EQ(ended, 1);
    // If neither has ended, b is picked; the count check above has already failed in that case.
    QProcess& gone = a->state() == QProcess::NotRunning ? *a : *b;
    EXPECT_EQ(gone.exitCode(), 0) << gone.readAllStandardError().toStdString();
    // Both processes are ended in any case, so no instance survives the test.
    endProcess(*a);
    endProcess(*b);
}

TEST(SingleInstance, WithoutABusALockFileKeepsItToOne)
{
    cvtest::Sandbox sandbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The bus address points at a socket that does not exist inside the sandbox, so no session bus
    // can be reached.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + sandbox.path(u"no-bus"_s));
    // A fresh, empty runtime directory inside the sandbox is shared by both starts and keeps the
    // real session's one out.
    env.insert(u"XDG_RUNTIME_DIR"_s, sandbox.makeDir(u"run"_s));
    auto first = startCorvane(env);
    // 1.5 s lets the first start settle before the second one starts.
    cvtest::ManagerHarness::pump(1500);
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
    auto second = startCorvane(env);
    EXPECT_TRUE(waitFinished(*second, 3000));
    EXPECT_EQ(second->exitCode(), 0);
    // The first instance must survive the second start.
    EXPECT_EQ(first->state(), QProcess::Running);
    endProcess(*first);
}

TEST(SingleInstance, NoDisplayIsAGermanLineAndAFailure)
{
    cvtest::Sandbox sandbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With all three variables removed, the program has no display to use. It is expected to exit
    // with code 2 and a German line on stderr.
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    auto p = startCorvane(env);
    ASSERT_TRUE(waitFinished(*p, 5000));
    EXPECT_EQ(p->exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(p->readAllStandardError()).contains(u"Keine grafische Oberfläche"_s));
}

TEST(SingleInstance, ADisplayThatDoesNotAnswerIsAGermanLineAndExitCodeTwo)
{
    cvtest::Sandbox sandbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    // The display number is meant to have no server, so the connection gets no answer rather than
    // being refused up front.
    env.insert(u"DISPLAY"_s, u":987"_s);
    auto p = startCorvane(env);
    ASSERT_TRUE(waitFinished(*p, 5000));
    EXPECT_EQ(p->exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(p->readAllStandardError()).contains(u"antwortet nicht"_s));
}

} // namespace
