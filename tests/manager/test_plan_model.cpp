// Plan cards and calendar rows built from job entries.
#include "jobmodel/mediaset.h"
#include "manager/model/backupcalendar.h"
#include "manager/model/backupplan.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/sandbox.h"
#include "testsupport/world.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

TEST(PlanCards, Lines)
{
    cvtest::Sandbox sandbox;
    TFoundation core;
    ConfigureFoundation(core);
    ASSERT_TRUE(core.Open());
    // Media sets 1 to 3, with set 3 disabled just below.
    cvtest::writeMediaSet(core, 1, {.caption = u"Platte"_s, .letter = u"B"_s});
    cvtest::writeMediaSet(core, 2, {.caption = u"Stick"_s, .letter = u"U"_s});
    cvtest::writeMediaSet(core, 3, {.caption = u"Aus"_s, .letter = u"V"_s});
    core.WriteBool(MediaSetSection(3), u"MediaEnabled"_s, false);
    TMediaTable media;
    media.Load(core, TMediaTableUser::Management);

    TJobTargetInfo hourly;
    hourly.enabled = true;
    hourly.format = 1;
    hourly.mode = 3;
    hourly.extension = 2;
    hourly.schedulePreset = 1;
    hourly.onTime = true;
    hourly.hourlyRepeat = true;
    hourly.timeOfDay = QTime(12, 0);
    // The every-event target is the hourly one with a different preset, startup and shutdown on,
    // no hourly repeat, and 07:05.
    TJobTargetInfo all = hourly;
    all.schedulePreset = 4;
    all.startup = all.shutdown = true;
    all.hourlyRepeat = false;
    all.timeOfDay = QTime(7, 5);

    struct Case
    {
        const char* what;
        TJobTargetInfo target;
        bool autorun;
        std::array<QString, 4> lines; // format, mode, timing, timing2
        TPlanTarget::TColour colour;
    };
    const QList<Case> cases{
        {"hourly from noon",
         hourly,
         true,
         {FormatName(1), ModeName(3) + u" / Fortlaufende Nummer"_s, u"Täglich"_s, u"ab 12:00 Uhr"_s},
         TPlanTarget::On},
        {"every event",
         all,
         true,
         {FormatName(1), ModeName(3) + u" / Fortlaufende Nummer"_s, u"Jeden Montag"_s,
          u"Windows-Start / 07:05 Uhr / beim Herunterfahren"_s},
         TPlanTarget::On},
        {"Autorun 0",
         hourly,
         false,
         {FormatName(1), ModeName(3) + u" / Fortlaufende Nummer"_s, u"Manueller Start"_s,
          u"durch Anwender"_s},
         TPlanTarget::On},
        {"target off", TJobTargetInfo{}, true, {u"-"_s, u"-"_s, u"-"_s, QString()}, TPlanTarget::Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TJobItemInfo job;
        job.name = u"Daten"_s;
        // Only target index 1 is filled. Its caption "Stick" is media set 2's, and target 2 falls
        // on the disabled set 3, which shows as SetDisabled.
        job.targets[1] = c.target;
        // The last argument 3 appears on the card as "- 3 -".
        const TPlanCard card = BuildPlanCard(job, media, c.autorun, 3);
        const TPlanTarget& t = card.targets[1];
        EXPECT_EQ(t.caption, u"Stick"_s);
        EXPECT_EQ((std::array<QString, 4>{t.format, t.mode, t.timing, t.timing2}), c.lines);
        EXPECT_EQ(t.colour, c.colour);
        EXPECT_EQ(card.number, u"- 3 -"_s);
        EXPECT_EQ(card.targets[2].colour, TPlanTarget::SetDisabled);
    }
}

TEST(CalendarRows, CutToWholeEntriesWithin500Characters)
{
    TCalendarDay day;
    // Media numbers 1 and 3 are shown as the letters A and C after the quoted name.
    day.startup = {{u"Start"_s, {1, 3}}};
    // 30 entries of 21 characters each ("'" + 17 + "'" + " A"), joined by blanks.
    for (int i = 0; i < 30; ++i)
        day.hours[9].append({u"Auftrag-%1-xxxxxx"_s.arg(i, 2, 10, QChar(u'0')), {1}});
    const QStringList rows = CalendarDayRows(day);
    ASSERT_EQ(rows.size(), CalendarRowCount);
    EXPECT_EQ(rows[0], u"'Start' A C"_s);
    EXPECT_TRUE(rows[1].isEmpty());
    // Row 0 is startup and row 1 is empty here, so hour h sits at row 2 + h.
    const QString nine = rows[2 + 9];
    EXPECT_LE(nine.size(), 500);
    // n entries take 21n + (n - 1) characters: 22 entries take 483, and a 23rd would take 505.
    EXPECT_EQ(nine.size(), 22 * 21 + 21) << "22 whole entries fit, the 23rd would pass 500";
    EXPECT_TRUE(nine.endsWith(u"'Auftrag-21-xxxxxx' A"_s));
    // 21 + 1 + 21 = 43 fits two entries exactly; with 42 only the first fits.
    EXPECT_EQ(CalendarRowText(day.hours[9], 43), u"'Auftrag-00-xxxxxx' A 'Auftrag-01-xxxxxx' A"_s);
    EXPECT_EQ(CalendarRowText(day.hours[9], 42), u"'Auftrag-00-xxxxxx' A"_s);
}

} // namespace
