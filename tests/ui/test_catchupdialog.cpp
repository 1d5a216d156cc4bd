// The dialog of missed executions: what it shows for the stored records,
// the single cancellation and the idle close, offscreen.
#include "executor/catchup/catchup.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/windows/catchupdialog.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/notifier.h"
#include "platform/power.h"
#include "screenshots.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "testsupport/engine.h"
#include "testsupport/sandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::RecordingNotifier;

// Made the default locale by CatchUpWorld, so the dialog's dates come out in German form, e.g.
// "01.12.26 09:00", and the expected texts below depend on it.
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Spooler routine that only counts its calls, so a test can tell whether the catch-up went on to a
// spooler run without running any job. It holds the counter by reference, so that int must outlive
// it; CatchUpWorld::spoolerRuns does.
class CountingSpooler final : public TSpoolerRoutine
{
public:
    explicit CountingSpooler(int& runs) : m_runs(runs) {}
    void SpoolerRun(TExecutor&) override { ++m_runs; }

private:
    int& m_runs;
};

// Keeps handling events for `ms` milliseconds, so that timers such as the dialog's idle timeout
// can fire while the test waits; each processEvents call is capped at 10 ms.
void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs `look` on the dialog once it is shown (the modal loop keeps running).
void whenShown(const std::function<void(TfCatchUp&)>& look)
{
    // Created on the heap and polled every 20 ms because the dialog runs its own modal loop inside
    // run(); the timer fires from within that loop. whenShown must therefore be called before
    // run(). If no dialog ever appears, the timer keeps polling and is never freed.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, look] {
        // Ticks where no TfCatchUp is the active modal widget, or it is not yet visible, are
        // skipped and the poll goes on.
        auto* dialog = qobject_cast<TfCatchUp*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before `look` runs, because `look` may click buttons and process events; without
        // this a later tick could call `look` a second time.
        poll->stop();
        poll->deleteLater();
        look(*dialog);
    });
    poll->start();
}

// Yields nullptr when no such button exists; the callers dereference it directly.
QPushButton* button(QWidget& w, const QString& name)
{
    return w.findChild<QPushButton*>(name);
}

// Builds a row without the store. recordName is "<job>/<target>", e.g. row("B", 4, ...) gives
// "B/4", the name the cancelling test expects back in its callback.
TCatchUpRow row(const QString& job, int target, const QString& caption)
{
    TCatchUpRow r;
    r.recordName = job + u'/' + QString::number(target);
    r.jobName = job;
    r.target = target;
    r.mediaCaption = caption;
    r.planned = QDateTime(QDate(2026, 3, 2), QTime(10, 30));
    r.jobFile = u"C:\\Jobs\\"_s + job + u".cvj"_s;
    return r;
}

// A sandbox with two media sets and the records of the job monitor.
struct CatchUpWorld
{
    // Switches to German, opens the foundation and configures media sets 1 and 3 with the captions
    // "Platte" and "Stick". Set 2 stays unconfigured, so a record for target 2 shows an empty
    // medium column (the Mitte row).
    CatchUpWorld()
    {
        QLocale::setDefault(kGerman);
        ConfigureFoundation(core);
        core.Open();
        for (int n : {1, 3}) {
            core.WriteBool(MediaSetSection(n), u"SetupDone"_s, true);
            core.WriteBool(MediaSetSection(n), u"MediaEnabled"_s, true);
            core.WriteInteger(MediaSetSection(n), u"MediaType"_s, mtHardDisk);
            core.WriteString(MediaSetSection(n), u"Caption"_s, n == 1 ? u"Platte"_s : u"Stick"_s);
        }
    }
    // Puts the C locale back so later tests do not inherit German formatting.
    ~CatchUpWorld() { QLocale::setDefault(QLocale::c()); }
    // Stores one catch-up record under its name ("Alpha/1"): three 8-digit hex timestamps
    // (planned, last, third) joined by '>'. An invalid QDateTime is passed where the dialog should
    // show no last execution.
    void record(const QString& name, const QDateTime& planned, const QDateTime& last, const QDateTime& third)
    {
        core.WriteString(CatchUpSection, name,
                         EncodeHexTimeStamp8(planned) + u'>' + EncodeHexTimeStamp8(last) + u'>' +
                             EncodeHexTimeStamp8(third));
    }
    // Runs the executor with this world's services. The only routine given is the catch-up
    // routine, whose spooler is CountingSpooler, and the window dialog is installed just for this
    // run. It is removed afterwards so later tests do not see it.
    int run()
    {
        TExecutorServices services;
        services.notifier = &notifier;
        services.power = &power;
        services.progress = &progress;
        services.messages = &messages;
        TModeRoutines routines;
        routines.catchUp = std::make_unique<TCatchUp>(std::make_unique<CountingSpooler>(spoolerRuns));
        TExecutor exec(std::move(services), std::move(routines));
        InstallCatchUpDialog(std::make_unique<TWindowCatchUpDialog>());
        const int result = exec.Run({u"/16"_s});
        InstallCatchUpDialog(nullptr);
        return result;
    }
    // Lists the queued spooler entries as "job mask-trigger". Target 1 shows as mask 10000 and
    // target 3 as 00100, e.g. "Alpha 10000-5".
    QStringList queuedMasks()
    {
        QStringList masks;
        for (const TSpoolerEntry& e : ReadSpoolerEntries(core))
            masks.append(e.jobName + u' ' + e.targetMask + u'-' + QString::number(e.trigger));
        return masks;
    }

    // Declared first, so the sandbox is constructed before the foundation and the constructor
    // body, and is destroyed after them.
    cvtest::Sandbox sandbox;
    TFoundation core;
    RecordingNotifier notifier;
    platform::DryRunPowerControl power{[](const QByteArray&) {}};
    THeadlessProgress progress{[](const QByteArray&) {}, false};
    TAnsweredMessageDisplay messages{{}, [](const QByteArray&) {}};
    // Raised by CountingSpooler each time the catch-up hands over to the spooler.
    int spoolerRuns = 0;
};

} // namespace

// Records are stored out of order; the dialog must sort them by job name (Alpha, Mitte, Zeta),
// check every row, fill the four columns and keep the third time and job file in item data.
// Unchecking Mitte and pressing OK queues only Alpha and Zeta and consumes every record.
TEST(CatchUpDialog, ShowsTheStoredRecordsSortedWithTheirTexts)
{
    CatchUpWorld world;
    // Shared last-execution time. Zeta's third time is one day later, so it must read "29.11.26
    // 18:05".
    const QDateTime last(QDate(2026, 11, 28), QTime(18, 5));
    // In the store's order: not sorted.
    world.record(u"Zeta/3"_s, QDateTime(QDate(2026, 12, 1), QTime(10, 30)), last, last.addDays(1));
    // Alpha's planned 00:30 is expected as the long date "01. Dezember 2026", while Mitte's 09:00
    // and Zeta's 10:30 show a short date with time.
    world.record(u"Alpha/1"_s, QDateTime(QDate(2026, 12, 1), QTime(0, 30)), last, last);
    world.record(u"Mitte/2"_s, QDateTime(QDate(2026, 12, 1), QTime(9, 0)), QDateTime(), QDateTime());

    // Filled inside the modal loop and compared only after run() returns, once the dialog has
    // closed.
    QStringList shown;
    whenShown([&](TfCatchUp& d) {
        EXPECT_EQ(d.windowTitle(), u"Corvane Backup v5"_s);
        EXPECT_EQ(d.findChild<QLabel*>(u"lbHeading"_s)->text(), u"Versäumte Datensicherungen"_s);
        EXPECT_EQ(d.findChild<QLabel*>(u"lbText"_s)->text(),
                  u"Ein oder mehrere Backup-Aufträge wurden nicht zum vorgesehenen Zeitpunkt ausgeführt.\n"
                  u"Markieren Sie bitte in der folgenden Liste die versäumten Aufträge, die jetzt ausgeführt "
                  u"werden sollen."_s);
        QTreeWidget* list = d.findChild<QTreeWidget*>(u"lvCatchUp"_s);
        ASSERT_NE(list, nullptr);
        const QTreeWidgetItem* header = list->headerItem();
        EXPECT_EQ(list->columnCount(), 4);
        EXPECT_EQ(header->text(0), u"Auftrag"_s);
        EXPECT_EQ(header->text(1), u"Zielmedium"_s);
        EXPECT_EQ(header->text(2), u"Geplante Ausführung"_s);
        EXPECT_EQ(header->text(3), u"Zuletzt ausgeführt"_s);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            shown.append(item->text(0) + u'|' + item->text(1) + u'|' + item->text(2) + u'|' + item->text(3));
            EXPECT_EQ(item->checkState(0), Qt::Checked);
        }
        ASSERT_EQ(list->topLevelItemCount(), 3);
        // The picture is the target number; the third time is kept unseen.
        EXPECT_EQ(list->topLevelItem(0)->icon(0).cacheKey(), CatchUpTargetIcon(1).cacheKey());
        EXPECT_EQ(list->topLevelItem(1)->icon(0).cacheKey(), CatchUpTargetIcon(2).cacheKey());
        EXPECT_EQ(list->topLevelItem(2)->icon(0).cacheKey(), CatchUpTargetIcon(3).cacheKey());
        EXPECT_NE(CatchUpTargetIcon(1).cacheKey(), CatchUpTargetIcon(3).cacheKey());
        // The third timestamp is never a column, only data under ThirdTimeRole, formatted like the
        // visible times.
        EXPECT_EQ(list->topLevelItem(2)->data(0, TfCatchUp::ThirdTimeRole).toString(), u"29.11.26 18:05"_s);
        // The job file path is built from the installation's Config folder and the job name, not
        // taken from the record.
        EXPECT_TRUE(list->topLevelItem(2)
                        ->data(0, TfCatchUp::JobFileRole)
                        .toString()
                        .endsWith(u"\\Config\\Zeta.cvj"_s));
        // Disabled because nothing is selected yet; AnnulateButtonFollowsTheSelection covers the
        // toggling.
        EXPECT_FALSE(button(d, u"btAnnulate"_s)->isEnabled());
        EXPECT_EQ(button(d, u"btOk"_s)->text(), u"OK"_s);
        EXPECT_EQ(button(d, u"btCancel"_s)->text(), u"Abbrechen"_s);
        d.adjustSize();
        saveScreenshot(d, u"catchup-dialog"_s);
        // Uncheck Mitte; OK queues the other two.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        button(d, u"btOk"_s)->click();
    });
    EXPECT_EQ(world.run(), 0);

    EXPECT_EQ(shown.join(u'\n').toStdString(), "Alpha|Platte|01. Dezember 2026|28.11.26 18:05\n"
                                               "Mitte||01.12.26 09:00|\n" // set 2 is not configured
                                               "Zeta|Stick|01.12.26 10:30|28.11.26 18:05");
    // Alpha targets set 1 and Zeta set 3, giving masks 10000 and 00100; unchecked Mitte is not
    // queued.
    EXPECT_EQ(world.queuedMasks(), (QStringList{u"Alpha 10000-5"_s, u"Zeta 00100-5"_s}));
    EXPECT_EQ(world.spoolerRuns, 1);
    QStringList left;
    world.core.ReadSection(CatchUpSection, left);
    EXPECT_TRUE(left.isEmpty());
}

// Cancel queues no job and starts no spooler run, but the stored records are still removed.
TEST(CatchUpDialog, AbbrechenQueuesNothing)
{
    CatchUpWorld world;
    world.record(u"Alpha/1"_s, QDateTime(QDate(2026, 12, 1), QTime(8, 0)), QDateTime(), QDateTime());
    whenShown([](TfCatchUp& d) { button(d, u"btCancel"_s)->click(); });
    EXPECT_EQ(world.run(), 0);
    EXPECT_TRUE(world.queuedMasks().isEmpty());
    EXPECT_EQ(world.spoolerRuns, 0);
    QStringList left;
    world.core.ReadSection(CatchUpSection, left);
    EXPECT_TRUE(left.isEmpty()) << "the records are consumed whatever the answer";
}

// The dialog is built directly from rows with an empty cancel callback. The annulate button is
// enabled only while a row is current and disabled again when the selection is cleared.
TEST(CatchUpDialog, AnnulateButtonFollowsTheSelection)
{
    TfCatchUp d({row(u"A"_s, 1, u"Platte"_s), row(u"B"_s, 2, u"Stick"_s)}, {});
    d.show();
    QTreeWidget* list = d.List();
    QPushButton* annulate = button(d, u"btAnnulate"_s);
    EXPECT_EQ(annulate->text(), u"Versäumte Ausführung stornieren"_s);
    EXPECT_FALSE(annulate->isEnabled());
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(annulate->isEnabled());
    list->clearSelection();
    EXPECT_FALSE(annulate->isEnabled());
}

// Each annulate click removes the current row and passes it to the callback. Removing the last row
// closes the dialog as Rejected with no rows left.
TEST(CatchUpDialog, CancellingRowsSinglyAndTheLastClosesTheDialog)
{
    QStringList annulled;
    TfCatchUp d({row(u"A"_s, 1, u"Platte"_s), row(u"B"_s, 4, u"Stick"_s)},
                [&](const TCatchUpRow& r) { annulled.append(r.recordName); });
    // Shortens the wait during a cancellation to 50 ms; the wait cursor shown meanwhile must be
    // gone afterwards.
    d.SetAnnulateWaitMs(50);
    d.open();
    QTreeWidget* list = d.List();
    QPushButton* annulate = button(d, u"btAnnulate"_s);

    list->setCurrentItem(list->topLevelItem(1));
    annulate->click();
    EXPECT_EQ(annulled, QStringList{u"B/4"_s});
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"A"_s);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is restored";

    list->setCurrentItem(list->topLevelItem(0));
    annulate->click();
    EXPECT_EQ(annulled, (QStringList{u"B/4"_s, u"A/1"_s}));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(d.Rows().isEmpty());
}

// Two records of one job for targets 3 and 1. Rows of a job are ordered by target, so row 1 is
// target 3. Annulling it empties that target's NextExecDate, sends notifier code 27 once, leaves
// target 1 untouched, and OK then queues only target 1.
TEST(CatchUpDialog, SingleCancellationThroughTheEngine)
{
    // The engine's part: NextExecDate of the row's target is emptied in the
    // job file, code 27 goes out; the remaining row is still queued on OK.
    CatchUpWorld world;
    const QString jobPath = world.sandbox.jobFile(u"Alpha"_s);
    {
        TIniFile job(jobPath);
        job.WriteString(TargetSection(3), jobkey::NextExecDate, u"6A000000"_s);
        job.WriteString(TargetSection(1), jobkey::NextExecDate, u"6A000000"_s);
        ASSERT_TRUE(job.UpdateFile());
    }
    world.record(u"Alpha/3"_s, QDateTime(QDate(2026, 12, 1), QTime(8, 0)), QDateTime(), QDateTime());
    world.record(u"Alpha/1"_s, QDateTime(QDate(2026, 12, 1), QTime(8, 0)), QDateTime(), QDateTime());
    whenShown([](TfCatchUp& d) {
        d.SetAnnulateWaitMs(10);
        QTreeWidget* list = d.List();
        // Rows of one job keep the order of their targets.
        ASSERT_EQ(list->topLevelItem(1)->icon(0).cacheKey(), CatchUpTargetIcon(3).cacheKey());
        list->setCurrentItem(list->topLevelItem(1));
        button(d, u"btAnnulate"_s)->click();
        button(d, u"btOk"_s)->click();
    });
    EXPECT_EQ(world.run(), 0);
    const TIniFile job(jobPath);
    EXPECT_TRUE(job.ValueExists(TargetSection(3), jobkey::NextExecDate));
    // The default "x" tells an existing empty value apart from a missing key: the key must remain,
    // with an empty value.
    EXPECT_EQ(job.ReadString(TargetSection(3), jobkey::NextExecDate, u"x"_s), QString());
    EXPECT_EQ(job.ReadString(TargetSection(1), jobkey::NextExecDate), u"6A000000"_s);
    EXPECT_EQ(world.notifier.codes.count(27), 1);
    EXPECT_EQ(world.queuedMasks(), QStringList{u"Alpha 10000-5"_s});
}

// With an idle timeout of 150 ms, a key press at 100 ms restarts the wait. At 200 ms the dialog is
// still open, only 100 ms after the input. By 400 ms, 300 ms after the input, it has closed as
// Accepted with TimedOut set and its row still checked.
TEST(CatchUpDialog, ClosesAsConfirmedWhenNobodyAnswers)
{
    TfCatchUp d({row(u"A"_s, 1, u"Platte"_s)}, {});
    d.SetIdleTimeout(150);
    d.open();
    pumpFor(100);
    // Input restarts the wait.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(d.List(), &key);
    pumpFor(100);
    EXPECT_TRUE(d.isVisible());
    pumpFor(200);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.TimedOut());
    ASSERT_EQ(d.Rows().size(), 1);
    EXPECT_TRUE(d.Rows().first().checked);
}

// Beta/3 sorts second, so row 1 is Beta. After annulling it, SIGTERM ends the run: nothing is
// queued, the spooler never runs, and only Alpha/1 remains in the store, byte for byte.
TEST(CatchUpDialog, AStoppedRunKeepsTheUnansweredRecords)
{
    // SIGTERM while the dialog waits: it closes, nothing is queued, and the
    // records it still held come back for the next catch-up; a row the
    // user had cancelled singly does not.
    CatchUpWorld world;
    world.record(u"Alpha/1"_s, QDateTime(QDate(2026, 12, 1), QTime(8, 0)), QDateTime(), QDateTime());
    world.record(u"Beta/3"_s, QDateTime(QDate(2026, 12, 1), QTime(8, 0)), QDateTime(), QDateTime());
    // Read before the run so the record can be compared exactly after it is put back.
    const QString alphaData = world.core.ReadString(CatchUpSection, u"Alpha/1"_s, {});
    whenShown([](TfCatchUp& d) {
        d.SetAnnulateWaitMs(10);
        d.List()->setCurrentItem(d.List()->topLevelItem(1));
        button(d, u"btAnnulate"_s)->click();
        std::raise(SIGTERM);
    });
    EXPECT_EQ(world.run(), 0);
    EXPECT_TRUE(world.queuedMasks().isEmpty());
    EXPECT_EQ(world.spoolerRuns, 0);
    QStringList left;
    world.core.ReadSection(CatchUpSection, left);
    EXPECT_EQ(left, QStringList{u"Alpha/1"_s});
    EXPECT_EQ(world.core.ReadString(CatchUpSection, u"Alpha/1"_s, {}), alphaData);
    EXPECT_FALSE(alphaData.isEmpty());
}
