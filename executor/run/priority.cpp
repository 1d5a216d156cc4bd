#include "executor/run/priority.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace cv {

namespace {

// getpriority may legitimately return -1; errno tells a failure apart.
bool currentNice(int& value)
{
    errno = 0;
    const int v = getpriority(PRIO_PROCESS, 0);
    if (v == -1 && errno != 0)
        return false;
    value = v;
    return true;
}

} // namespace

bool TNicePriority::Raise()
{
    if (m_raised)
        return true;
    int before = 0;
    if (!currentNice(before))
        return false;
    const int wanted = std::max(-20, before - kRaiseSteps);
    if (wanted == before || setpriority(PRIO_PROCESS, 0, wanted) != 0)
        return false; // EPERM/EACCES for an ordinary user: skipped quietly
    m_before = before;
    m_raised = true;
    return true;
}

void TNicePriority::Restore()
{
    if (!m_raised)
        return;
    // Lowering the priority again is always allowed.
    setpriority(PRIO_PROCESS, 0, m_before);
    m_raised = false;
}

std::unique_ptr<TPriorityControl> MakePriorityControl()
{
    return std::make_unique<TNicePriority>();
}

} // namespace cv
