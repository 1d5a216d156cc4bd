/*
 * Tracks, as a bitset of flags, which pages led to the page now open, and picks the page that Back
 * returns to. Opening sets the flag of the page being left, and Shown clears the shown page's own
 * flag; the menu clears all of them. BackTarget reads the flags in a fixed priority order.
 * ReturnFlagOf maps ten pages to the ten flags, one each.
 */
#include "manager/model/returnpath.h"

namespace cv::manager {

std::optional<TReturnFlag> ReturnFlagOf(TPageId page)
{
    switch (page) {
    case TPageId::JobList:
        return rfJobList;
    case TPageId::EditJob:
        return rfJobPage;
    case TPageId::JobOverview:
        return rfJobOverview;
    case TPageId::BackupPlan:
        return rfBackupPlan;
    case TPageId::BackupCalendar:
        return rfBackupCalendar;
    case TPageId::TargetOptions:
        return rfTargetOptions;
    case TPageId::Report:
        return rfReport;
    case TPageId::Restore:
        return rfRestore;
    case TPageId::RestoreSelection:
        return rfRestoreSelection;
    case TPageId::GeneralEx:
        return rfGeneralEx;
    default:
        // Pages without a flag, such as the menu, leave nothing behind when they open another
        // page.
        return std::nullopt;
    }
}

void TReturnPath::Opening(TPageId from)
{
    if (const auto flag = ReturnFlagOf(from))
        Set(*flag);
}

void TReturnPath::Shown(TPageId page)
{
    if (page == TPageId::Menu) {
        // Showing the menu drops every flag, so Back from the next page leads to the menu.
        ClearAll();
        return;
    }
    if (const auto flag = ReturnFlagOf(page))
        m_flags.reset(*flag);
}

TPageId TReturnPath::BackTarget(TPageId current) const
{
    // The first that applies; the order settles the combinations (job list
    // only without plan, calendar and settings pages; the job page only
    // without overview and target options; the restore page only without
    // its selection).
    if (Test(rfGeneralEx))
        return TPageId::GeneralEx;
    // A settings sub-page goes back to Options unless the GeneralEx flag, checked before it, is
    // set.
    if (PageInfo(current).settingsSubPage)
        return TPageId::Options;
    if (Test(rfRestoreSelection))
        return TPageId::RestoreSelection;
    if (Test(rfRestore))
        return TPageId::Restore;
    if (Test(rfReport))
        return TPageId::Report;
    if (Test(rfTargetOptions))
        return TPageId::TargetOptions;
    if (Test(rfBackupCalendar))
        return TPageId::BackupCalendar;
    if (Test(rfBackupPlan))
        return TPageId::BackupPlan;
    if (Test(rfJobOverview))
        return TPageId::JobOverview;
    if (Test(rfJobPage))
        return TPageId::EditJob;
    if (Test(rfJobList))
        return TPageId::JobList;
    // With no flag set, Back leads to the menu.
    return TPageId::Menu;
}

} // namespace cv::manager
