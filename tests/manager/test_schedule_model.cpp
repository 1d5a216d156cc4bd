// The schedule page's rules: quarter-hour steps, the preview at a fixed
// clock and the keys a save writes.
#include "jobmodel/inifile.h"
#include "manager/model/schedulepreview.h"
#include "manager/model/timestep.h"
#include "platform/clock.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// German locale, as in the expected dd.MM.yy preview texts.
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(TimeStep, QuarterHours)
{
    // Next steps to the quarter hour strictly after, Previous to the one strictly before, and
    // seconds are dropped. For example, 14:15 gives 14:30 and 14:00, and 14:59:30 gives 15:00 and
    // 14:45. Both wrap at midnight: 23:50 gives 00:00 and 00:00 gives 23:45.
    struct Case
    {
        QTime from;
        QTime plus;
        QTime minus;
    };
    const QList<Case> cases{
        {QTime(23, 50), QTime(0, 0), QTime(23, 45)},      {QTime(0, 0), QTime(0, 15), QTime(23, 45)},
        {QTime(14, 14), QTime(14, 15), QTime(14, 0)},     {QTime(14, 15), QTime(14, 30), QTime(14, 0)},
        {QTime(14, 16), QTime(14, 30), QTime(14, 15)},    {QTime(14, 45), QTime(15, 0), QTime(14, 30)},
        {QTime(14, 59, 30), QTime(15, 0), QTime(14, 45)}, {QTime(0, 1), QTime(0, 15), QTime(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toString().toStdString());
        EXPECT_EQ(NextQuarterHour(c.from), c.plus);
        EXPECT_EQ(PreviousQuarterHour(c.from), c.minus);
    }
}

class PreviewTest : public ::testing::Test
{
protected:
    // The fake clock is installed for the fixture's lifetime. The destructor removes it so later
    // tests see the real time.
    PreviewTest() { platform::Clock::setCurrent(&clock); }
    ~PreviewTest() override { platform::Clock::setCurrent(nullptr); }
    // Saturday
    platform::FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 15))};
    cvtest::Sandbox sandbox;
};

TEST_F(PreviewTest, TextsAtAFixedClock)
{
    struct Case
    {
        const char* what;
        TScheduleSettings settings;
        QString text;
    };
    // The fields line up with the values in SavedKeys: preset, startup, on time, shutdown, repeat,
    // time.
    TScheduleSettings hourly{1, false, true, false, true, QTime(9, 30)};
    TScheduleSettings startupOnly{1, true, false, false, false, QTime(12, 0)};
    TScheduleSettings noEvent{1, false, false, false, false, QTime(12, 0)};
    TScheduleSettings manual{0, true, true, false, false, QTime(12, 0)};
    TScheduleSettings monday{4, false, true, false, false, QTime(8, 0)};
    TScheduleSettings laterToday{1, false, true, false, false, QTime(18, 45)};
    // At Saturday 10:15, hourly from 09:30 gives 10:30 today, and start-up only gives tomorrow's
    // date without a time. Preset 0, or no event, gives no text. Preset 4 ("Jeden Montag") gives
    // Monday 14.12. at 08:00.
    const QList<Case> cases{
        {"hourly from 09:30 at 10:15", hourly, u"Nächste Ausführung: 12.12.26 10:30"_s},
        {"start-up only: tomorrow's date alone", startupOnly, u"Nächste Ausführung: 13.12.26"_s},
        {"no event", noEvent, QString()},
        {"manual start", manual, QString()},
        {"next Monday", monday, u"Nächste Ausführung: 14.12.26 08:00"_s},
        {"later today", laterToday, u"Nächste Ausführung: 12.12.26 18:45"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SchedulePreviewText(c.settings, 2, kGerman), c.text);
    }
}

TEST_F(PreviewTest, NothingIsLeftInTheTemporaryFolder)
{
    const QString tmp = sandbox.makeDir(u"tmp"_s);
    // On Unix, QDir::tempPath follows TMPDIR. The preview must leave this empty folder empty,
    // hidden entries included.
    qputenv("TMPDIR", tmp.toLocal8Bit());
    TScheduleSettings daily{1, false, true, false, false, QTime(12, 0)};
    EXPECT_FALSE(SchedulePreviewText(daily, 1, kGerman).isEmpty());
    EXPECT_TRUE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    qunsetenv("TMPDIR");
}

TEST_F(PreviewTest, SavedKeys)
{
    struct Case
    {
        const char* what;
        TScheduleSettings settings;
        QStringList values; // preset, startup, on time, shutdown, repeat, time
    };
    // Daily with no event is saved as manual with every flag 0. Repeat is saved as 0 when on time
    // is off. The time is stored as six characters.
    const QList<Case> cases{
        {"daily without events becomes manual",
         {1, false, false, false, true, QTime(9, 0)},
         {u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"090000"_s}},
        {"repeat only with on time",
         {2, true, false, false, true, QTime(14, 15)},
         {u"2"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0E0F00"_s}},
        {"hourly at noon",
         {1, false, true, true, true, QTime(12, 0)},
         {u"1"_s, u"0"_s, u"1"_s, u"1"_s, u"1"_s, u"0C0000"_s}},
    };
    const QStringList keys{u"SchedulePreset"_s,   u"ScheduleStartup"_s,    u"ScheduleOnTime"_s,
                           u"ScheduleShutdown"_s, u"ScheduleTimeRepeat"_s, u"ScheduleTimeValue"_s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = sandbox.path(u"job.cvj"_s);
        // The file is removed so each case starts from a fresh job file.
        QFile::remove(path);
        {
            TIniFile job(path);
            WriteScheduleSettings(job, 3, c.settings);
            ASSERT_TRUE(job.UpdateFile());
        }
        const TIniFile job(path);
        QStringList values;
        for (const QString& k : keys)
            values.append(job.ReadString(u"Target#3"_s, k));
        EXPECT_EQ(values, c.values);
        const TScheduleSettings back = ReadScheduleSettings(job, 3);
        // Reading back drops the seconds, and repeat comes back only together with on time.
        EXPECT_EQ(back.time, QTime(c.settings.time.hour(), c.settings.time.minute()));
        EXPECT_EQ(back.repeat, c.settings.onTime && c.settings.repeat);
    }
}

TEST(SchedulePresets, NamesAndDescriptions)
{
    EXPECT_EQ(PresetCellName(4), u"Jeden Montag"_s);
    EXPECT_EQ(PresetCellName(1), u"Täglich"_s);
    EXPECT_EQ(
        PresetDescription(10),
        u"Wählen Sie diese Option, wenn Datensicherungen auf diesem Medium jeden Sonntag erstellt werden sollen."_s);
    EXPECT_EQ(
        PresetDescription(2),
        u"Wählen Sie diese Option, wenn Datensicherungen auf diesem Medium nur freitags erstellt werden sollen."_s);
    // Preset 0 has no description.
    EXPECT_TRUE(PresetDescription(0).isEmpty());
}

} // namespace
