// The backup plan and the backup calendar, driven through the real window.
#include "../ui/screenshots.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "manager/mainform.h"
#include "manager/model/backupcalendar.h"
#include "manager/pagebackupcalendar.h"
#include "manager/pagebackupplan.h"
#include "manager/pageeditjob.h"
#include "manager/pageregistry.h"
#include "platform/clock.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/managerharness.h"
#include "testsupport/world.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// One target's schedule as writeJob stores it in that target's "Target#n" section. Tests fill it
// by position, in declaration order, so {1, 3, true} sets target 1, preset 3 and startup.
// Reordering the fields silently changes every job below.
struct Schedule
{
    int target;
    int preset;
    bool startup = false;
    bool onTime = false;
    // writeJob always writes a time value, so this 12:00 default is stored even when onTime is
    // false.
    QTime time = QTime(12, 0);
    bool repeat = false;
    bool shutdown = false;
};

class PlanPages : public ::testing::Test
{
protected:
    PlanPages()
    {
        // Set before the form exists, so weekday and date labels come out German, as in "Samstag,
        // 12.12.2026".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Installed before the harness starts, so every page sees Saturday 12.12.2026 10:15 as
        // now. The destructor clears it again.
        platform::Clock::setCurrent(&clock);
        // Media sets 1 and 2 get captions and letters here. Set 3 is never written, so any target
        // 3 counts as "not set up".
        TFoundation core;
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        cvtest::writeMediaSet(core, 1, {.caption = u"Festplatte"_s, .letter = u"T"_s});
        cvtest::writeMediaSet(core, 2, {.caption = u"USB-Stick"_s, .letter = u"U"_s});
        // With Autorun on, schedules read as their timing texts. The autorun test switches it off,
        // and then a time schedule reads as a manual start.
        core.WriteBool(u"Options"_s, u"Autorun"_s, true);
        // The drive letters T and U match the letters given to media sets 1 and 2 above.
        h.sandbox.setDrives(u"C=/;T=%R/T;U=%R/U"_s);
    }
    // The harness is stopped while the fake clock is still current. The global pointer is cleared
    // before the members are destroyed, so it never points at a dead clock.
    ~PlanPages() override
    {
        h.stop();
        platform::Clock::setCurrent(nullptr);
    }
    // Builds (section, key, value) triples. Every job gets one file entry, and each schedule adds
    // seven keys to its own target section. An empty list gives a job with no enabled target, like
    // Bilder below.
    void writeJob(const QString& name, const QList<Schedule>& schedules)
    {
        QList<std::array<QString, 3>> keys{{u"Files"_s, u"C:\\a.txt"_s, u"1"_s}};
        for (const Schedule& s : schedules) {
            const QString section = u"Target#%1"_s.arg(s.target);
            keys.append({section, u"Enabled"_s, u"1"_s});
            keys.append({section, u"SchedulePreset"_s, QString::number(s.preset)});
            keys.append({section, u"ScheduleStartup"_s, s.startup ? u"1"_s : u"0"_s});
            keys.append({section, u"ScheduleOnTime"_s, s.onTime ? u"1"_s : u"0"_s});
            keys.append({section, u"ScheduleShutdown"_s, s.shutdown ? u"1"_s : u"0"_s});
            keys.append({section, u"ScheduleTimeRepeat"_s, s.repeat ? u"1"_s : u"0"_s});
            keys.append({section, u"ScheduleTimeValue"_s, EncodeHexTimeOfDay(s.time)});
        }
        // ASSERT_TRUE in a void helper only returns from writeJob. The calling test carries on,
        // with the failure recorded.
        ASSERT_TRUE(cvtest::writeJobKeys(h.sandbox.jobFile(name), keys));
    }
    // Uses the running form's job folder, so it is only valid once openFromJobList has started the
    // harness.
    QString jobPath(const QString& name) { return h.form().Startup().jobFolder + name + u".cvj"_s; }
    // From the job list through its link, as a user gets there.
    void openFromJobList(const QString& link, TPageId page)
    {
        h.skipWelcome();
        h.start({}, TPageRegistry::Product());
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        h.form().resize(1024, 768);
        h.form().OpenPage(TPageId::JobList);
        ASSERT_TRUE(h.awaitPage(TPageId::JobList));
        h.click(link);
        ASSERT_TRUE(h.awaitPage(page));
        h.pump(20);
    }
    // The slot is the on-screen position, counted from 1. Card 1 shows whichever job FirstShown
    // points at, not job 1.
    QWidget* card(int slot) { return h.find<QWidget>(u"frCard%1"_s.arg(slot)); }
    // Finds a child by object name inside that card. Qt's findChild gives nullptr when the name is
    // absent, so a wrong name crashes the caller at the dereference.
    template <class W = QWidget> W* inCard(int slot, const QString& name)
    {
        return card(slot)->findChild<W*>(name);
    }
    // Sends a synchronous wheel event at the widget's centre with a vertical angle delta. 120 is
    // one notch: positive rolls up, negative rolls down. The pump then lets the page redraw.
    void wheel(QWidget& target, int delta)
    {
        const QPointF at(target.width() / 2.0, target.height() / 2.0);
        QWheelEvent event(at, target.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&target, &event);
        h.pump(10);
    }
    void back(TPageId expected)
    {
        h.form().Back();
        ASSERT_TRUE(h.awaitPage(expected));
        h.pump(10);
    }

    // Saturday 10:15.
    platform::FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 15))};
    // Declared after clock, so it is built after the clock and destroyed before it.
    cvtest::ManagerHarness h;
};

// Five jobs sorted by name with letter case ignored: archiv, Bilder, Chronik, Daten, Delta. With
// two cards shown, FirstShown can range from 0 to 3. At 3, Daten and Delta are the last pair
// shown.
TEST_F(PlanPages, PlanCardsInJobListOrderWithKeysWheelAndClicks)
{
    // Target 1 only, preset 2, at 9:30.
    writeJob(u"Delta"_s, {{1, 2, false, true, QTime(9, 30)}});
    // Target 1 repeats from 12:00, read as "Täglich ab 12:00 Uhr". Target 2 has start-up and
    // shut-down with preset 4, read as "Jeden Montag Windows-Start / beim Herunterfahren".
    writeJob(u"archiv"_s,
             {{1, 1, false, true, QTime(12, 0), true}, {2, 4, true, false, QTime(12, 0), false, true}});
    // No target enabled: as card 2 at the start, its format button is disabled.
    writeJob(u"Bilder"_s, {});
    writeJob(u"Chronik"_s, {{2, 0}});
    writeJob(u"Daten"_s, {{1, 3, true}});
    openFromJobList(u"lnPlan"_s, TPageId::BackupPlan);
    auto* page = dynamic_cast<TPageBackupPlan*>(h.form().Page(TPageId::BackupPlan));
    ASSERT_NE(page, nullptr);

    // The job list's order (by name, letter case ignored); two cards at 1024 x 768.
    QStringList names;
    for (const TPlanCard& c : page->Cards())
        names.append(c.jobName);
    // "archiv" sorts before "Bilder" only because case is ignored.
    EXPECT_EQ(names, (QStringList{u"archiv"_s, u"Bilder"_s, u"Chronik"_s, u"Daten"_s, u"Delta"_s}));
    EXPECT_EQ(page->ShownCount(), 2);
    EXPECT_EQ(inCard<QPushButton>(1, u"btJob"_s)->accessibleName(), u"Backup-Auftrag archiv"_s);
    // The number label shows FirstShown + 1 in the form "- n -".
    EXPECT_EQ(inCard<QLabel>(1, u"lbNumber"_s)->text(), u"- 1 -"_s);
    EXPECT_EQ(inCard<QLabel>(2, u"lbNumber"_s)->text(), u"- 2 -"_s);
    EXPECT_EQ(inCard<QLabel>(1, u"lbTarget1"_s)->text(), u"Festplatte"_s);
    EXPECT_EQ(inCard<QPushButton>(1, u"btTiming1"_s)->accessibleName(),
              u"Festplatte: Zeitpunkt: Täglich ab 12:00 Uhr"_s);
    EXPECT_EQ(inCard<QPushButton>(1, u"btTiming2"_s)->accessibleName(),
              u"USB-Stick: Zeitpunkt: Jeden Montag Windows-Start / beim Herunterfahren"_s);
    // A target that is off shows "-" and opens nothing; a set that is not set up has its own colour.
    EXPECT_FALSE(inCard<QPushButton>(2, u"btFormat1"_s)->isEnabled());
    EXPECT_TRUE(inCard<QPushButton>(2, u"btFormat1"_s)->accessibleName().endsWith(u"Sicherungsmodus: -"_s));
    // Target 3 belongs to media set 3, which the fixture never writes. The second comma-separated
    // part of the label's accessible name carries that state.
    EXPECT_EQ(inCard<QLabel>(1, u"lbTarget3"_s)->accessibleName().section(u", "_s, 1),
              u"Medium nicht eingerichtet"_s);
    saveScreenshot(h.form(), u"plan"_s);
    EXPECT_EQ(h.accessibilityFaults(), QStringList());

    struct Move
    {
        const char* what;
        std::function<void()> act;
        // The FirstShown expected after act.
        int first;
    };
    // The moves run in order on shared state, so each starts where the last left off. Traced: End
    // 3, Home 0, Right 1, Down 2, Down twice stays at the clamp 3, Up 2, Left 1, wheel up 0, wheel
    // down 1. Then "c" jumps to Chronik (2), "A" to archiv (0) and "b" to Bilder (1). "x" matches
    // no job and keeps 1. Step(-1) gives 0, and Step(1) twice gives 2.
    const QList<Move> moves{
        {"End", [&] { h.key(Qt::Key_End); }, 3},
        {"Home", [&] { h.key(Qt::Key_Home); }, 0},
        {"Right", [&] { h.key(Qt::Key_Right); }, 1},
        {"Down", [&] { h.key(Qt::Key_Down); }, 2},
        {"Down at the end stays",
         [&] {
             h.key(Qt::Key_Down);
             h.key(Qt::Key_Down);
         },
         3},
        {"Up", [&] { h.key(Qt::Key_Up); }, 2},
        {"Left", [&] { h.key(Qt::Key_Left); }, 1},
        {"wheel up", [&] { wheel(*page, 120); }, 0},
        {"wheel down", [&] { wheel(*page, -120); }, 1},
        {"letter c", [&] { h.key(Qt::Key_C, Qt::NoModifier, u"c"_s); }, 2},
        {"letter A jumps to archiv", [&] { h.key(Qt::Key_A, Qt::ShiftModifier, u"A"_s); }, 0},
        {"letter b", [&] { h.key(Qt::Key_B, Qt::NoModifier, u"b"_s); }, 1},
        {"letter without a job", [&] { h.key(Qt::Key_X, Qt::NoModifier, u"x"_s); }, 1},
        {"header arrow back", [&] { page->Step(-1); }, 0},
        {"header arrow on",
         [&] {
             page->Step(1);
             page->Step(1);
         },
         2},
    };
    for (const Move& m : moves) {
        m.act();
        EXPECT_EQ(page->FirstShown(), m.first) << m.what;
        // The model value and the drawn card must agree after each move.
        EXPECT_EQ(inCard<QLabel>(1, u"lbNumber"_s)->text(), u"- %1 -"_s.arg(m.first + 1)) << m.what;
    }
    // No key or letter above left the plan page.
    EXPECT_EQ(h.form().CurrentPage(), TPageId::BackupPlan);

    // Clicks: the header opens the job, the areas the target pages; Back returns to the same cards.
    h.key(Qt::Key_End);
    ASSERT_EQ(inCard<QLabel>(1, u"lbNumber"_s)->text(), u"- 4 -"_s); // Daten
    struct Click
    {
        QString button;
        TPageId page;
    };
    // Each button opens its page for Daten. Back must restore FirstShown 3, not reset the cards to
    // the first job.
    for (const Click& c :
         {Click{u"btJob"_s, TPageId::EditJob}, Click{u"btTiming1"_s, TPageId::TargetSchedule},
          Click{u"btFormat1"_s, TPageId::TargetOptions}}) {
        SCOPED_TRACE(c.button.toStdString());
        inCard<QPushButton>(1, c.button)->click();
        ASSERT_TRUE(h.awaitPage(c.page));
        EXPECT_EQ(h.form().OpenJob(), jobPath(u"Daten"_s));
        if (c.page != TPageId::EditJob) {
            // The buttons with suffix 1 belong to target 1, so the target pages open on target 1.
            EXPECT_EQ(OpenTargetOf(h.form()), 1);
        }
        back(TPageId::BackupPlan);
        EXPECT_EQ(page->FirstShown(), 3);
    }
}

TEST_F(PlanPages, PlanWithoutAutorunAndAfterAScheduleChange)
{
    // Only target 1, at 23:00.
    writeJob(u"Nacht"_s, {{1, 1, false, true, QTime(23, 0)}});
    {
        TFoundation core;
        ConfigureFoundation(core);
        ASSERT_TRUE(core.Open());
        core.WriteBool(u"Options"_s, u"Autorun"_s, false);
    }
    openFromJobList(u"lnPlan"_s, TPageId::BackupPlan);
    // One job: one card, no scrolling.
    EXPECT_FALSE(card(2)->isVisible());
    EXPECT_FALSE(h.find<QWidget>(u"sbCards"_s)->isVisible());
    EXPECT_EQ(inCard<QPushButton>(1, u"btTiming1"_s)->accessibleName(),
              u"Festplatte: Zeitpunkt: Manueller Start durch Anwender"_s);

    // The target is switched off behind the page: the next showing reads the file again.
    ASSERT_TRUE(cvtest::writeJobKeys(h.sandbox.jobFile(u"Nacht"_s), {{u"Target#1"_s, u"Enabled"_s, u"0"_s}}));
    inCard<QPushButton>(1, u"btJob"_s)->click();
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    back(TPageId::BackupPlan);
    EXPECT_EQ(inCard<QPushButton>(1, u"btTiming1"_s)->accessibleName(), u"Festplatte: Zeitpunkt: -"_s);
    // A switched-off target shows "-" and its timing button cannot be pressed.
    EXPECT_FALSE(inCard<QPushButton>(1, u"btTiming1"_s)->isEnabled());
}

class CalendarPage : public PlanPages
{
protected:
    // Uses EXPECT_NE because ASSERT_ cannot be used in a function that returns a value. Callers
    // ASSERT on the result themselves.
    TPageBackupCalendar* open()
    {
        openFromJobList(u"lnCalendar"_s, TPageId::BackupCalendar);
        auto* page = dynamic_cast<TPageBackupCalendar*>(h.form().Page(TPageId::BackupCalendar));
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Cells are named by column (0 to 2 for the day before, the middle day and the day after) and
    // by row.
    QLabel* cell(int day, int row) { return h.find<QLabel>(u"lbCell%1_%2"_s.arg(day).arg(row)); }
    // Rows 0 and 1 come before the hours. In the expectations below, row 0 holds start-up entries
    // and row 1 shut-down entries, so hour h sits at row 2 + h. For example, 20:00 is row 22 and
    // 7:00 is row 9, which "lbRow9" labels "07:00".
    static int hourRow(int hour) { return 2 + hour; }
};

TEST_F(CalendarPage, RowsMarkerStepsAndHome)
{
    // Target 1 is at 20:00 only. Target 2 repeats from 16:15 and also runs at shut-down. The rows
    // expect it in hours 16 through 23 and not in 15, so 20:00 lists both letters.
    writeJob(u"Abend"_s, {{1, 1, false, true, QTime(20, 0)}, {2, 1, false, true, QTime(16, 15), true, true}});
    writeJob(u"Freitag"_s, {{2, 2, true}}); // Fridays at start-up
    // Preset 4 at 9:30 appears on Monday 14.12.
    writeJob(u"Montag"_s, {{1, 4, false, true, QTime(9, 30)}});
    // Set 3 is not set up: its schedule does not count.
    writeJob(u"Zwei"_s, {{3, 1, false, true, QTime(10, 0)}});
    TPageBackupCalendar* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->MiddleDay(), QDate(2026, 12, 12));
    EXPECT_EQ(h.find<QLabel>(u"lbDay0"_s)->text(), u"Freitag, 11.12.2026"_s);
    EXPECT_EQ(h.find<QLabel>(u"lbDay1"_s)->text(), u"Samstag, 12.12.2026"_s);
    EXPECT_EQ(h.find<QLabel>(u"lbRow9"_s)->text(), u"07:00"_s);
    EXPECT_TRUE(h.find<QLabel>(u"lbLegend"_s)->text().contains(u": USB-Stick"_s));

    struct Row
    {
        int day;
        int row;
        QString text;
    };
    // Entries read "'job' letters", with A for target 1 and B for target 2. An empty QString means
    // an empty row. Friday is column 0, and Sunday's 23:00 row (column 2) still carries Abend's
    // repeating target 2.
    const QList<Row> rows{
        {0, 0, u"'Freitag' B"_s},         {1, 0, QString()},
        {1, 1, u"'Abend' B"_s},           {1, hourRow(15), QString()},
        {1, hourRow(16), u"'Abend' B"_s}, {1, hourRow(20), u"'Abend' A B"_s},
        {1, hourRow(10), QString()},      {2, hourRow(23), u"'Abend' B"_s},
    };
    for (const Row& r : rows)
        EXPECT_EQ(page->RowText(r.day, r.row), r.text) << r.day << "/" << r.row;
    // The cells link the job and each target letter.
    EXPECT_TRUE(cell(1, hourRow(20))->text().contains(u"href=\"j:0\""_s));
    EXPECT_TRUE(cell(1, hourRow(20))->text().contains(u"href=\"t:0:2\""_s));

    // The marker lies in today's 10:00 row, a quarter down.
    const QFrame* now = h.find<QFrame>(u"frNow"_s);
    ASSERT_TRUE(now->isVisible());
    const QRect ten = cell(1, hourRow(10))->geometry();
    EXPECT_EQ(now->x(), ten.x());
    EXPECT_EQ(now->width(), ten.width());
    EXPECT_EQ(now->y(), ten.y() + ten.height() * 15 / 60);
    saveScreenshot(h.form(), u"calendar"_s);

    struct Move
    {
        const char* what;
        std::function<void()> act;
        QDate middle;
        int markerDay; // -1: today not shown
    };
    // Traced from Saturday 12.12: Right moves to 13.12, with today in column 0. Down moves to
    // 14.12, where columns 13 to 15 exclude today and hide the marker. Home gives 12 (column 1),
    // Left 11 (today in column 2), and Up 10, hidden again. Wheel down moves forward to 11, and
    // Step(1) to 12.
    const QList<Move> moves{
        {"Right", [&] { h.key(Qt::Key_Right); }, QDate(2026, 12, 13), 0},
        {"Down", [&] { h.key(Qt::Key_Down); }, QDate(2026, 12, 14), -1},
        {"Home", [&] { h.key(Qt::Key_Home); }, QDate(2026, 12, 12), 1},
        {"Left", [&] { h.key(Qt::Key_Left); }, QDate(2026, 12, 11), 2},
        {"Up", [&] { h.key(Qt::Key_Up); }, QDate(2026, 12, 10), -1},
        {"wheel down",
         [&] {
             // The wheel goes to the scroll area's viewport, the child widget a
             // QAbstractScrollArea uses for wheel input.
             wheel(*h.find<QWidget>(u"saRows"_s)->findChild<QWidget*>(u"qt_scrollarea_viewport"_s), -120);
         },
         QDate(2026, 12, 11), 2},
        {"header arrow", [&] { page->Step(1); }, QDate(2026, 12, 12), 1},
    };
    for (const Move& m : moves) {
        m.act();
        EXPECT_EQ(page->MiddleDay(), m.middle) << m.what;
        // The last ten characters of the header are the date, as in "12.12.2026".
        EXPECT_EQ(h.find<QLabel>(u"lbDay1"_s)->text().right(10), m.middle.toString(u"dd.MM.yyyy"_s))
            << m.what;
        EXPECT_EQ(now->isVisible(), m.markerDay >= 0) << m.what;
        if (m.markerDay >= 0) {
            EXPECT_EQ(now->x(), cell(m.markerDay, hourRow(10))->x()) << m.what;
        }
    }
    // Monday's job shows on the Monday.
    h.key(Qt::Key_Right);
    EXPECT_EQ(page->RowText(2, hourRow(9)), u"'Montag' A"_s);
}

TEST_F(CalendarPage, RowCutAndEllipsis)
{
    // 30 jobs at 09:00 with 17-character names: 22 whole entries fit in 500 characters.
    for (int i = 0; i < 30; ++i)
        writeJob(u"Auftrag-%1-xxxxxx"_s.arg(i, 2, 10, QChar(u'0')), {{1, 1, false, true, QTime(9, 0)}});
    TPageBackupCalendar* page = open();
    ASSERT_NE(page, nullptr);
    const QString stored = page->RowText(1, hourRow(9));
    // Each entry "'Auftrag-NN-xxxxxx' A" is 21 characters, plus a one-character separator between
    // entries. 22 entries make 22 * 21 + 21 = 483. A 23rd would reach 505, past 500.
    EXPECT_EQ(stored.size(), 22 * 21 + 21);
    EXPECT_TRUE(stored.endsWith(u"'Auftrag-21-xxxxxx' A"_s));
    // The drawn cell shows what fits, then "...", and carries the stored text for the screen reader.
    QLabel* nine = cell(1, hourRow(9));
    EXPECT_TRUE(nine->text().endsWith(u"..."_s));
    EXPECT_TRUE(nine->text().contains(u"Auftrag-00-xxxxxx"_s));
    EXPECT_FALSE(nine->text().contains(u"Auftrag-21-xxxxxx"_s));
    EXPECT_EQ(nine->accessibleDescription(), stored);
    // The 8:00 row is empty, so it gets no ellipsis.
    EXPECT_FALSE(cell(1, hourRow(8))->text().contains(u"..."_s));
    saveScreenshot(h.form(), u"calendar-full-row"_s);
    EXPECT_EQ(h.accessibilityFaults(), QStringList());
}

TEST_F(CalendarPage, EntriesOpenTheJobAndTheScheduleAndBackReturnsToTheDay)
{
    // Both targets at 20:00, so the evening cell has three links: the job, then A, then B.
    writeJob(u"Abend"_s, {{1, 1, false, true, QTime(20, 0)}, {2, 1, false, true, QTime(20, 0)}});
    TPageBackupCalendar* page = open();
    ASSERT_NE(page, nullptr);
    h.key(Qt::Key_Right);
    ASSERT_EQ(page->MiddleDay(), QDate(2026, 12, 13));

    // By keyboard alone: Tab onto the cell's first link, Return follows it.
    QLabel* evening = cell(1, hourRow(20));
    // The window is activated first so the focus request takes effect. Each Tab then moves to the
    // next link inside the label.
    const auto focusLink = [&](int tabs) {
        h.form().activateWindow();
        evening->setFocus(Qt::OtherFocusReason);
        h.pump(5);
        for (int i = 0; i < tabs; ++i)
            h.key(Qt::Key_Tab);
    };
    focusLink(1);
    h.key(Qt::Key_Return);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    EXPECT_EQ(h.form().OpenJob(), jobPath(u"Abend"_s));
    back(TPageId::BackupCalendar);
    // Back keeps the day the user had moved to.
    EXPECT_EQ(page->MiddleDay(), QDate(2026, 12, 13));

    // The letter B opens target 2's schedule page.
    focusLink(3);
    h.key(Qt::Key_Return);
    ASSERT_TRUE(h.awaitPage(TPageId::TargetSchedule));
    EXPECT_EQ(h.form().OpenJob(), jobPath(u"Abend"_s));
    EXPECT_EQ(OpenTargetOf(h.form()), 2);
    back(TPageId::BackupCalendar);
    EXPECT_EQ(page->MiddleDay(), QDate(2026, 12, 13));

    // Opened again from the job list, the calendar starts at today.
    h.form().Back();
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    h.click(u"lnCalendar"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::BackupCalendar));
    EXPECT_EQ(page->MiddleDay(), QDate(2026, 12, 12));
}

} // namespace
