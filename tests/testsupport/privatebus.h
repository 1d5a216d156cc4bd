#pragma once

#include <QByteArray>

namespace cvtest {

// A session bus of this test process and its children alone: tests that
// watch the product's broadcasts run side by side without seeing each
// other's. The daemon ends with this object, or with the process if it
// dies.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool running() const { return m_pid > 0; }

private:
    int m_pid = -1;
    QByteArray m_previousAddress;
};

// Starts a private bus when the test's environment asks for one
// (CV_PRIVATE_BUS=1, set by cv_add_test's PRIVATE_BUS option).
bool WantsPrivateBus();

} // namespace cvtest
