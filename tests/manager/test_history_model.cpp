// The job statistics without a window: duration texts, empty update
// columns, group and row order, the chart's values.
#include "manager/model/jobhistory.h"
#include "test_report_fixture.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// A fixed German locale gives comma decimals and German words, so the expected texts hold whatever
// the machine's default locale is.
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(JobHistory, DurationTexts)
{
    // Each case pairs a duration in milliseconds with its expected text, and the unit follows the
    // size: 45000 ms is shown in seconds, 350 ms in milliseconds.
    const struct
    {
        qint64 ms;
        const char16_t* text;
    } cases[] = {
        {(2 * 3600 + 30 * 60) * 1000, u"2,5 h"},
        {(12 * 60 + 45) * 1000, u"12,7 min"},
        {45 * 1000, u"45 sec"},
        {350, u"350 ms"},
        {0, u"0 ms"},
        {(3600 + 59) * 1000, u"1,0 h"},
        {60 * 1000 + 999, u"1,0 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.ms), QString::fromUtf16(c.text)) << c.ms;
}

TEST(JobHistory, GroupsRowsAndCells)
{
    cvtest::Sandbox box;
    cvtest::ReportWorld world(box);
    const QDateTime d1(QDate(2026, 5, 1), QTime(9, 0));
    const QDateTime d2(QDate(2026, 5, 2), QTime(9, 0));
    const QDateTime d3(QDate(2026, 5, 3), QTime(9, 0));
    // Three archives are added out of date order, with one lower-case job name. The second "Alpha"
    // archive carries both d3 and d1, while the others leave the second date empty.
    world.addArchive({u"O:\\Zeta\\"_s, u"zeta"_s, 2, d2, {}, 10, 1000, 45000});
    world.addArchive({u"B:\\Alpha2\\"_s, u"Alpha"_s, 1, d3, d1, 20, 4000, 350});
    world.addArchive({u"B:\\Alpha1\\"_s, u"Alpha"_s, 1, d2, {}, 8, 2048, (12 * 60 + 45) * 1000});
    const QList<THistoryGroup> groups = BuildJobHistory(ReadArchiveIndex(world.indexPath()), kGerman);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].jobName, u"Alpha"_s);
    EXPECT_EQ(groups[1].jobName, u"zeta"_s) << "groups by name without regard to case";
    ASSERT_EQ(groups[0].rows.size(), 2);
    // Alpha1 carries d2 and Alpha2 carries d3, so Alpha1 is expected first even though it was
    // added last.
    EXPECT_EQ(groups[0].rows[0].archive.folder, u"B:\\Alpha1\\"_s) << "ascending by Date";
    // The count covers the rows of every group: two "Alpha" rows plus one "zeta" row gives 3.
    EXPECT_EQ(HistoryRowCount(groups), 3);

    // Only full runs: the update columns are empty; no errors: empty.
    const QStringList onlyFull = groups[0].rows[0].Cells(kGerman);
    // Every row yields exactly HistoryColumnCount cells, so the fixed indices used below stay in
    // range.
    ASSERT_EQ(onlyFull.size(), HistoryColumnCount);
    EXPECT_EQ(onlyFull[0], u"Medium 1"_s);
    EXPECT_EQ(onlyFull[2], u"8"_s);
    EXPECT_EQ(onlyFull[4], QString());
    EXPECT_EQ(onlyFull[5], u"12,7 min"_s);
    // Columns 6 and up are the update columns. They stay empty for an archive with no second date.
    for (int c = 6; c < HistoryColumnCount; ++c)
        EXPECT_TRUE(onlyFull[c].isEmpty()) << c;

    const QStringList updated = groups[0].rows[1].Cells(kGerman);
    // The archive with both dates shows d1 in column 1 and d3 in update column 6, both in the
    // locale's short date-time format.
    EXPECT_EQ(updated[1], kGerman.toString(d1, QLocale::ShortFormat));
    EXPECT_EQ(updated[6], kGerman.toString(d3, QLocale::ShortFormat));
    EXPECT_EQ(updated[7], u"10"_s);
    EXPECT_EQ(updated[10], u"350 ms"_s);

    // The chart holds the rows' values.
    const QList<THistoryBar> bars = HistoryBars(groups[0], kGerman);
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0].fullBytes, 2048);
    // A row without an update has zero update bytes, not an absent value.
    EXPECT_EQ(bars[0].updateBytes, 0);
    EXPECT_EQ(bars[1].fullBytes, 4000);
    EXPECT_EQ(bars[1].updateBytes, 2000);
    // The hint joins the update's file count and its duration text. The duration uses
    // DurationText's unit choice, so 350 gives "350 ms".
    EXPECT_EQ(bars[1].updateHint, u"10 Datei(en), 350 ms"_s);
}

} // namespace
