#pragma once

#include <memory>

namespace cv {

// The run's own scheduling priority (HighPrio). Raising it needs a
// privilege an ordinary user usually lacks; then it stays as it was and the
// run goes on.
class TPriorityControl
{
public:
    virtual ~TPriorityControl() = default;
    // True when the priority was raised.
    virtual bool Raise() = 0;
    // Back to what it was before Raise; nothing when Raise did nothing.
    virtual void Restore() = 0;
};

// The process's nice value: Raise lowers it by kRaiseSteps (not below -20).
class TNicePriority final : public TPriorityControl
{
public:
    static constexpr int kRaiseSteps = 5;
    bool Raise() override;
    void Restore() override;

private:
    bool m_raised = false;
    int m_before = 0;
};

std::unique_ptr<TPriorityControl> MakePriorityControl();

} // namespace cv
