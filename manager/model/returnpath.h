#pragma once

#include "manager/model/pages.h"

#include <bitset>
#include <optional>

namespace cv::manager {

// Which pages the open page was reached from; Back follows it.
enum TReturnFlag : int {
    rfJobList = 0,
    rfJobPage = 1,
    rfJobOverview = 2,
    rfBackupPlan = 3,
    rfBackupCalendar = 4,
    rfTargetOptions = 5,
    rfReport = 6,
    rfRestore = 7,
    rfRestoreSelection = 8,
    rfGeneralEx = 9,
};
inline constexpr int ReturnFlagCount = 10;

// The flag a page leaves behind when it opens another page, if any.
std::optional<TReturnFlag> ReturnFlagOf(TPageId page);

class TReturnPath
{
public:
    bool Test(TReturnFlag flag) const { return m_flags.test(flag); }
    void Set(TReturnFlag flag) { m_flags.set(flag); }
    void ClearAll() { m_flags.reset(); }
    bool Empty() const { return m_flags.none(); }

    // `from` opens another page (not by Back): it leaves its flag.
    void Opening(TPageId from);
    // A page is shown: it clears its own flag; the menu clears all.
    void Shown(TPageId page);
    // Where Back leads from `current`.
    TPageId BackTarget(TPageId current) const;

private:
    std::bitset<ReturnFlagCount> m_flags;
};

} // namespace cv::manager
