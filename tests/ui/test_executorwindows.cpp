// The executor's windows: both progress windows behind the engine's
// progress interface, the shutdown screen, and the cancel button's question.
#include "executor/run/executor.h"
#include "executor/windows/cancelrun.h"
#include "executor/windows/progressex.h"
#include "executor/windows/progresssmall.h"
#include "executor/windows/shutdownlogo.h"
#include "executor/windows/windowprogress.h"
#include "jobmodel/spooler.h"
#include "platform/notifier.h"
#include "platform/power.h"
#include "screenshots.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "testsupport/engine.h"
#include "testsupport/sandbox.h"
#include "ui/messdisplay.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::RecordingNotifier;

// An executor in a sandbox whose "/11" runs `body`, with the window
// progress attached.
struct ExecutorWorld
{
    // Hide delays of zero make HideProgress hide the window at once, so the tests need not wait
    // for it.
    ExecutorWorld()
    {
        ConfigureFoundation(core);
        core.Open();
        progress.SetHideDelays(0, 0);
    }
    // Runs the executor with "/11" and a spooler routine that executes `body`. The window progress
    // is attached before Run, so it can follow the run's state (progressEx, shutdownMode) that the
    // WindowProgress test sets; unattached, it uses the extended window.
    int run(TMessageDisplay& messages, std::function<void(TExecutor&)> body)
    {
        TExecutorServices services;
        services.notifier = &notifier;
        services.power = &power;
        services.progress = &progress;
        services.messages = &messages;
        TModeRoutines routines;
        routines.spooler = std::make_unique<cvtest::SpoolerBody>(std::move(body));
        TExecutor exec(std::move(services), std::move(routines));
        progress.Attach(exec);
        return exec.Run({u"/11"_s});
    }
    QString protocolText() const { return sandbox.protocolText(); }

    // Declared first, so it is built before the foundation is configured and destroyed after it.
    cvtest::Sandbox sandbox;
    TFoundation core;
    RecordingNotifier notifier;
    platform::DryRunPowerControl power{[](const QByteArray&) {}};
    TWindowProgress progress;
};

// Returns "<missing>" for an absent label, so a wrong name fails the comparison instead of
// dereferencing null.
QString labelText(QWidget& w, const QString& name)
{
    auto* label = w.findChild<QLabel*>(name);
    return label ? label->text() : u"<missing>"_s;
}

// The primary screen's available geometry, against which the small window's placement is checked.
QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Same event pump as in the catch-up tests: runs the event loop for `ms` milliseconds so timers
// can fire.
void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(ProgressEx, ShowsTheEngineTexts)
{
    TWindowProgress progress; // not attached: the extended window
    progress.SetHideDelays(0, 0);
    TfProgressEx& w = progress.Extended();
    progress.ShowProgress();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), u"Corvane Backup v5"_s);
    EXPECT_EQ(labelText(w, u"lbJob"_s), u"Anstehende Aufträge werden ausgeführt"_s);
    EXPECT_EQ(labelText(w, u"lbFile"_s), u"-"_s);
    EXPECT_EQ(labelText(w, u"lbHeading"_s), u"Ihre Daten werden jetzt gesichert ..."_s);
    EXPECT_EQ(w.findChild<QPushButton*>(u"btCancel"_s)->text(), u"Abbrechen"_s);
    EXPECT_EQ(w.TotalPercent(), 0);

    // The job text is composed as "Auftrag '<job>' <text>"; the file label stays at "-" until file
    // progress arrives.
    progress.SetJobText(u"Fotos"_s, u"wird auf Medium 'USB-Stick' ausgeführt"_s);
    EXPECT_EQ(labelText(w, u"lbJob"_s), u"Auftrag 'Fotos' wird auf Medium 'USB-Stick' ausgeführt"_s);
    EXPECT_EQ(labelText(w, u"lbFile"_s), u"-"_s);

    struct Case
    {
        QString file;
        qint64 index, count;
        QString expectedFile;
        int expectedPercent;
    };
    const QString photo = u"C:\\home\\anna\\Bilder\\Urlaub.jpg"_s;
    // The percentage is index * 100 / count, truncated (1/3 gives 33) and clamped to 0..100 (-1
    // gives 0, 12/10 gives 100). A count of 0 gives 0, and 5e9/1e10 gives 50, so values beyond 32
    // bits must work. An empty file text keeps the previous one.
    const Case cases[] = {
        {photo, 3, 4, photo, 75},    {QString(), 1, 3, photo, 33}, // no text keeps the last one
        {photo, -1, 10, photo, 0},                                 // a negative index is 0 %
        {photo, 5, 0, photo, 0},                                   // nothing to count: no division by zero
        {photo, 12, 10, photo, 100}, {photo, 5'000'000'000, 10'000'000'000, photo, 50},
    };
    for (const Case& c : cases) {
        progress.SetFileProgress(c.file, c.index, c.count);
        EXPECT_EQ(w.FileText(), c.expectedFile) << c.index << "/" << c.count;
        EXPECT_EQ(w.ActionPercent(), c.expectedPercent) << c.index << "/" << c.count;
    }
    progress.SetFileProgress(photo, 3, 4);
    progress.SetTotalProgress(40);
    EXPECT_EQ(w.findChild<QProgressBar*>(u"pbTotal"_s)->value(), 40);
    EXPECT_EQ(w.findChild<QProgressBar*>(u"pbAction"_s)->value(), 75);
    saveScreenshot(w, u"TfProgressEx"_s);

    // Hiding first sets both bars to 100, so the last picture before it disappears shows a
    // complete run.
    progress.HideProgress();
    EXPECT_FALSE(w.isVisible());
    // The moment before it hid showed the run as complete.
    EXPECT_EQ(w.TotalPercent(), 100);
    EXPECT_EQ(w.ActionPercent(), 100);
}

// The small window is 200 x 100, frameless and translucent. At 42 % the bar starting at x = 15 is
// 180 * 42 / 100 = 75 pixels wide, so x = 85 falls inside it and x = 95 beyond it.
TEST(SmallProgress, PicturePercentageAndHint)
{
    TfProgress w;
    ASSERT_FALSE(w.Failed());
    EXPECT_EQ(w.size(), QSize(200, 100));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
    w.Place(0, false);
    w.show();
    w.SetPercent(42);
    w.SetHint(u"Auftrag 'Fotos' wird ausgeführt"_s);
    EXPECT_EQ(w.Hint(), u"Auftrag 'Fotos' wird ausgeführt"_s);
    saveScreenshot(w, u"TfProgress-42"_s);

    // The bar is 180 * 42 / 100 = 75 pixels wide at 15,15.
    const QImage image = w.grab().toImage();
    const QColor inside = image.pixelColor(15 + 70, 21);
    const QColor beyond = image.pixelColor(15 + 80, 21);
    EXPECT_GT(inside.green(), 120);
    EXPECT_LT(beyond.green(), 60);
    // Per-pixel transparency: the corners are see-through.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);

    w.SetStopShown(true);
    saveScreenshot(w, u"TfProgress-stop"_s);
    w.SetPercent(100);
    w.SetStopShown(false);
    saveScreenshot(w, u"TfProgress-100"_s);
    w.hide();
}

// The cases put the stop zone's edge about 30 pixels from the bottom centre (100, 100): (100, 70)
// and (71, 99) are inside, (100, 69) and (69, 99) are not. Only a click inside emits
// cancelRequested, so of the two clicks exactly one counts.
TEST(SmallProgress, StopZoneIsTheCircleAroundTheBottomCentre)
{
    struct Case
    {
        QPoint pos;
        bool inside;
    };
    const Case cases[] = {
        {{100, 99}, true}, {{100, 70}, true}, {{100, 69}, false}, {{71, 99}, true},
        {{69, 99}, false}, {{121, 80}, true}, {{125, 75}, false}, {{0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TfProgress::InStopZone(c.pos), c.inside) << c.pos.x() << "," << c.pos.y();

    TfProgress w;
    w.Place(0, false);
    w.show();
    int cancels = 0;
    QObject::connect(&w, &TfProgress::cancelRequested, [&] { ++cancels; });
    // Sends a press and then a release, as a click; the zone is checked on these events.
    const auto press = [&](QPoint local) {
        QMouseEvent e(QEvent::MouseButtonPress, local, w.mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
        QMouseEvent r(QEvent::MouseButtonRelease, local, w.mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &r);
    };
    press({100, 90});
    press({20, 20});
    EXPECT_EQ(cancels, 1);
}

// The window always sits on the bottom edge (y = bottom + 1 - 100, since QRect::bottom() is
// inclusive). A left of 0 centres it, a stored left is kept, and a left beyond either edge is
// clamped to the work area. A shutdown run is always centred and cannot be moved.
TEST(SmallProgress, PlacedAtTheBottomAndMovedSidewaysOnly)
{
    const QRect area = workArea();
    struct Case
    {
        const char* name;
        int left;
        bool shutdownRun;
        int expectedX;
        bool movable;
    };
    const Case cases[] = {
        {"centred", 0, false, area.left() + (area.width() - 200) / 2, true},
        {"stored position", area.left() + 37, false, area.left() + 37, true},
        {"beyond the right edge", area.right() + 500, false, area.right() + 1 - 200, true},
        {"beyond the left edge", area.left() - 500, false, area.left(), true},
        {"shutdown run", area.left() + 37, true, area.left() + (area.width() - 200) / 2, false},
    };
    for (const Case& c : cases) {
        TfProgress w;
        w.Place(c.left, c.shutdownRun);
        EXPECT_EQ(w.x(), c.expectedX) << c.name;
        EXPECT_EQ(w.y(), area.bottom() + 1 - 100) << c.name;
        EXPECT_EQ(w.Movable(), c.movable) << c.name;
    }

    // Dragging by (50, -80) moves the window only sideways, by 50, so it stays on the bottom edge.
    TfProgress w;
    w.Place(area.left() + 100, false);
    w.show();
    const QPoint start = w.pos();
    const QPoint grip(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, grip, start + grip, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    QMouseEvent move(QEvent::MouseMove, grip, start + grip + QPoint(50, -80), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
    EXPECT_EQ(w.pos(), start + QPoint(50, 0));
}

// The idle threshold is cut to 100 ms. StartTurn's turn ends after 17 steps of 50 ms, and the 1500
// ms pump outlasts it. After that, up to 3 s is allowed for standing progress to start another
// turn, and StopAnimation must stop it at once.
TEST(SmallProgress, WheelTurnsAfterProgressStandsStill)
{
    TfProgress w;
    w.SetIdleThresholdMs(100);
    w.show();
    w.StartTurn(); // the short turn when it is shown
    EXPECT_TRUE(w.Turning());
    pumpFor(1500); // 17 steps of 50 ms end the turn; then 100 ms idle starts the next
    bool turnedAgain = false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && !turnedAgain) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        turnedAgain = w.Turning();
    }
    EXPECT_TRUE(turnedAgain);
    w.StopAnimation();
    EXPECT_FALSE(w.Turning());
}

TEST(ShutdownScreen, FadesInAndOut)
{
    // A step delay of 0 lets the fades finish inside the show and fade-out calls: gray alpha 184
    // after showing, 0 after fading out.
    TWindowShutdownScreen screen;
    screen.Gray().SetStepDelayMs(0);
    EXPECT_FALSE(screen.IsShutdownScreenShown());
    screen.ShowShutdownScreen();
    EXPECT_TRUE(screen.IsShutdownScreenShown());
    EXPECT_EQ(screen.Gray().Alpha(), 184);
    EXPECT_EQ(screen.Gray().geometry(), QGuiApplication::primaryScreen()->geometry());
    TfShutdownLogo& logo = screen.Logo();
    EXPECT_EQ(logo.size(), QSize(1000, 500));
    EXPECT_EQ(logo.Text(), u"Ihre Daten werden jetzt gesichert..."_s);
    EXPECT_EQ(logo.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    saveScreenshot(logo, u"TfShutdownLogo"_s);
    // White text in the lowest 100 pixels, none above it at the same place.
    const QImage image = logo.grab().toImage();
    // Counts bright pixels (lightness above 240) in the lowest 100 rows between x = 300 and 700,
    // where the logo's white text must appear.
    int whiteBelow = 0;
    for (int x = 300; x < 700; ++x)
        for (int y = 400; y < 500; ++y)
            if (image.pixelColor(x, y).lightness() > 240)
                ++whiteBelow;
    EXPECT_GT(whiteBelow, 200);

    screen.FadeOutShutdownScreen();
    EXPECT_EQ(screen.Gray().Alpha(), 0);
    EXPECT_FALSE(screen.IsShutdownScreenShown());
}

// The hook answers the question by clicking Yes as soon as the box is shown. The cancel button
// must then request an abort, hide the window, annul both queued jobs and write one protocol line
// for the cancellation and one per annulled job.
TEST(CancelRun, QuestionAnsweredJaCancelsTheRun)
{
    ExecutorWorld world;
    ui::TfMessDisplay messages([](const QString&) {});
    QString asked;
    messages.SetShownHook([&](QDialog& box) {
        asked = box.findChild<QLabel*>(u"lbText"_s)->text();
        saveScreenshot(box, u"CancelRun-question"_s);
        box.findChild<QPushButton*>(u"btYes"_s)->click();
    });
    bool abortAfter = false;
    bool windowVisibleAfter = true;
    QStringList queuedAfter;
    const int rc = world.run(messages, [&](TExecutor& e) {
        ASSERT_TRUE(AddSpoolerEntry(e.Settings(), u"Fotos"_s, 4, u"11111"_s, QDateTime::currentDateTime()));
        ASSERT_TRUE(AddSpoolerEntry(e.Settings(), u"Briefe"_s, 4, u"10000"_s, QDateTime::currentDateTime()));
        e.Progress().ShowProgress();
        world.progress.Extended().findChild<QPushButton*>(u"btCancel"_s)->click();
        abortAfter = e.State().abortRequested;
        windowVisibleAfter = world.progress.Extended().isVisible();
        ReadQueuedJobs(e.Settings(), queuedAfter);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(asked, CancelRunQuestion());
    EXPECT_TRUE(abortAfter);
    EXPECT_FALSE(windowVisibleAfter);
    EXPECT_TRUE(queuedAfter.isEmpty());
    const QString protocol = world.protocolText();
    EXPECT_TRUE(protocol.contains(u"Datensicherung manuell abgebrochen"_s));
    EXPECT_TRUE(protocol.contains(u"Anstehende Ausführung des Auftrages \"Fotos\" annuliert"_s));
    EXPECT_TRUE(protocol.contains(u"Anstehende Ausführung des Auftrages \"Briefe\" annuliert"_s));
}

// Answering "nein" asks once and changes nothing. A run already marked for abort is not asked
// again and keeps its abort flag. In both cases CancelRun returns false, the queued job stays and
// no cancellation is logged.
TEST(CancelRun, NeinOrAnAlreadyCancelledRunChangesNothing)
{
    struct Case
    {
        const char* name;
        bool alreadyCancelled;
        QStringList answers;
        int expectedQuestions;
        bool expectedAbort;
    };
    const Case cases[] = {
        {"nein", false, {u"nein"_s}, 1, false},
        {"already cancelled", true, {u"ja"_s}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorWorld world;
        int questions = 0;
        // The callback runs once for each message shown, so it counts how many times the question
        // is asked.
        TAnsweredMessageDisplay messages(c.answers, [&](const QByteArray&) { ++questions; });
        bool cancelled = true;
        bool abortAfter = false;
        int queuedAfter = -1;
        world.run(messages, [&](TExecutor& e) {
            ASSERT_TRUE(
                AddSpoolerEntry(e.Settings(), u"Fotos"_s, 4, u"11111"_s, QDateTime::currentDateTime()));
            e.State().abortRequested = c.alreadyCancelled;
            cancelled = CancelRun(e);
            abortAfter = e.State().abortRequested;
            queuedAfter = CountQueuedJobs(e.Settings());
        });
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(questions, c.expectedQuestions);
        EXPECT_EQ(abortAfter, c.expectedAbort);
        EXPECT_EQ(queuedAfter, 1);
        EXPECT_FALSE(world.protocolText().contains(u"manuell abgebrochen"_s));
    }
}

// progressEx off selects the small window. On hide a normal run stores the window's left edge
// under Options/ProgressPosition. A shutdown run, whose window is not moved, leaves it reading as
// the default 0.
TEST(WindowProgress, SmallWindowKeepsItsPositionUnlessShutdownRun)
{
    struct Case
    {
        const char* name;
        bool shutdownRun;
        int expectedStored;
    };
    const QRect area = workArea();
    const int moved = area.left() + 60;
    const Case cases[] = {{"normal run", false, moved}, {"shutdown run", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorWorld world;
        TAnsweredMessageDisplay messages({}, [](const QByteArray&) {});
        int stored = -1;
        bool small = false;
        world.run(messages, [&](TExecutor& e) {
            e.State().options.progressEx = false;
            e.State().shutdownMode = c.shutdownRun;
            e.Progress().ShowProgress();
            small = world.progress.UsesSmallWindow() && world.progress.Small().isVisible() &&
                    !world.progress.Extended().isVisible();
            e.Progress().SetTotalProgress(30);
            EXPECT_EQ(world.progress.Small().Percent(), 30);
            if (!c.shutdownRun)
                world.progress.Small().move(moved, world.progress.Small().y());
            e.Progress().HideProgress();
            EXPECT_FALSE(world.progress.Small().isVisible());
            stored = e.Settings().ReadInteger(u"Options"_s, u"ProgressPosition"_s, 0);
        });
        EXPECT_TRUE(small);
        EXPECT_EQ(stored, c.expectedStored);
    }
}
