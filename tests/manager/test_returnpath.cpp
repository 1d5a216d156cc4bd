/*
 * Checks TReturnPath, which decides where Back leads, together with the menu command table and the
 * page table. A parameterised table sets return flags and asks BackTarget for the page shown. An
 * ordered test drives Opening and Shown as page switches would and checks each Back step; others
 * check that showing the menu clears all flags and that some pages set none. The last two tests
 * pin the menu keys in table order and that AllPages is indexed by page id.
 */
#include "manager/model/returnpath.h"

#include <gtest/gtest.h>
#include <vector>

using namespace cv::manager;

namespace {

// One row: a readable name, the flags set before the query, the page shown, and where Back must
// lead.
struct BackCase
{
    const char* name;
    std::vector<TReturnFlag> flags;
    TPageId current;
    TPageId expected;
};

// PrintTo lets gtest print a case by its name in failure messages.
void PrintTo(const BackCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReturnPathTable : public ::testing::TestWithParam<BackCase>
{
};

TEST_P(ReturnPathTable, BackGoesToTheFirstThatApplies)
{
    const BackCase& c = GetParam();
    TReturnPath path;
    // Flags are only set here. No page is shown, so nothing clears them before BackTarget is
    // asked.
    for (TReturnFlag f : c.flags)
        path.Set(f);
    // Both sides are cast to int so a mismatch prints as numbers.
    EXPECT_EQ(int(path.BackTarget(c.current)), int(c.expected)) << c.name;
}

// Each row's name states the priority it pins. Settings sub-pages such as Exclusions and General
// lead to Options whatever lower flags are set, unless rfGeneralEx is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnPathTable,
    ::testing::Values(
        BackCase{"nothing set", {}, TPageId::About, TPageId::Menu},
        BackCase{"job list", {rfJobList}, TPageId::EditJob, TPageId::JobList},
        BackCase{"job page wins over job list", {rfJobList, rfJobPage}, TPageId::JobFiles, TPageId::EditJob},
        BackCase{"overview wins over job page",
                 {rfJobList, rfJobPage, rfJobOverview},
                 TPageId::SpaceOverview,
                 TPageId::JobOverview},
        BackCase{"target options wins over job page",
                 {rfJobList, rfJobPage, rfTargetOptions},
                 TPageId::TargetOptions2,
                 TPageId::TargetOptions},
        BackCase{"plan wins over job list", {rfJobList, rfBackupPlan}, TPageId::EditJob, TPageId::BackupPlan},
        BackCase{"calendar wins over plan",
                 {rfBackupPlan, rfBackupCalendar},
                 TPageId::EditJob,
                 TPageId::BackupCalendar},
        BackCase{"report", {rfReport}, TPageId::ReportDetails, TPageId::Report},
        BackCase{"restore selection wins over restore",
                 {rfRestore, rfRestoreSelection},
                 TPageId::RestoreStart,
                 TPageId::RestoreSelection},
        BackCase{"restore", {rfRestore}, TPageId::RestoreSelection, TPageId::Restore},
        BackCase{"settings sub-page leads to options", {rfJobList}, TPageId::Exclusions, TPageId::Options},
        BackCase{"extended options win over the settings rule",
                 {rfGeneralEx},
                 TPageId::Exclusions,
                 TPageId::GeneralEx},
        BackCase{"a settings sub-page beats every flag below 9",
                 {rfJobList, rfRestore},
                 TPageId::General,
                 TPageId::Options}),
    [](const auto& info) {
        // Spaces and other non-alphanumeric characters become '_', since gtest accepts only
        // letters, digits and '_' in parameter names.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(ReturnPath, PagesLeaveAndClearTheirOwnFlags)
{
    TReturnPath path;
    // Menu -> job list -> job page -> file types -> Back -> Back -> Back.
    path.Shown(TPageId::JobList);
    // Opening records the flag of the page being left. Shown of a page clears that page's own
    // flag, so each Back step drops one level: first EditJob, then JobList, then Menu.
    path.Opening(TPageId::JobList);
    path.Shown(TPageId::EditJob);
    path.Opening(TPageId::EditJob);
    path.Shown(TPageId::JobFileTypes);
    EXPECT_EQ(path.BackTarget(TPageId::JobFileTypes), TPageId::EditJob);
    path.Shown(TPageId::EditJob);
    EXPECT_EQ(path.BackTarget(TPageId::EditJob), TPageId::JobList);
    path.Shown(TPageId::JobList);
    EXPECT_EQ(path.BackTarget(TPageId::JobList), TPageId::Menu);
}

TEST(ReturnPath, TheMenuClearsEveryFlag)
{
    TReturnPath path;
    // Every flag from 0 to ReturnFlagCount-1 is set before the menu is shown.
    for (int f = 0; f < ReturnFlagCount; ++f)
        path.Set(TReturnFlag(f));
    path.Shown(TPageId::Menu);
    EXPECT_TRUE(path.Empty());
}

TEST(ReturnPath, PagesWithoutAFlagLeaveNone)
{
    TReturnPath path;
    // Leaving About or JobFiles records no flag.
    path.Opening(TPageId::About);
    path.Opening(TPageId::JobFiles);
    EXPECT_TRUE(path.Empty());
}

TEST(MenuCommands, NineCommandsInThreeGroupsWithTheirKeys)
{
    QString keys;
    // The keyText of each command is joined in table order.
    for (const TMenuCommand& c : MenuCommands())
        keys += c.keyText;
    EXPECT_EQ(keys, QStringLiteral("NÜAWRPOEI"));
    // Command 31 leads to Options and 12 to JobList; 14 is no command and yields nullptr.
    ASSERT_NE(FindMenuCommand(31), nullptr);
    EXPECT_EQ(FindMenuCommand(31)->page, TPageId::Options);
    EXPECT_EQ(FindMenuCommand(12)->page, TPageId::JobList);
    EXPECT_EQ(FindMenuCommand(14), nullptr);
}

TEST(PageTable, IsInEnumOrder)
{
    // Entry i must carry page id i, so the table can be indexed by the id.
    for (int i = 0; i < AllPages().size(); ++i)
        EXPECT_EQ(int(AllPages()[i].id), i);
}

} // namespace
