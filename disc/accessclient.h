#pragma once

#include <QString>
#include <functional>

namespace cv::disc {

// Client of the drive access service (QKDAccess). The disc engine runs as
// the user; when a drive's device node is not open to them, it asks the
// service to open it and tries once more.

struct AccessAnswer
{
    bool reached = false; // the service answered
    bool granted = false; // its answer was SUCCESS
    QString text;         // the answer as received
};

// The service's socket: the pipe name in CORVANE_QKDACCESS_PIPE (same forms
// as the service's -pipe option), else the service's default.
QString accessSocketPath();

// One request; never waits longer than timeoutMs for the connection's answer.
AccessAnswer requestDeviceAccess(const QString& nodePath, const QString& socketPath, int timeoutMs = 5000);

// True when this process may read and write the node (a missing node counts
// as accessible: there is nothing the service could open).
bool nodeAccessible(const QString& nodePath);

struct AccessRetry
{
    std::function<bool(const QString&)> accessible = nodeAccessible;
    std::function<bool(const QString&)> ask; // default: requestDeviceAccess at accessSocketPath()
};

// Runs open(); when it fails while the node is not accessible, asks the
// service and, when the service granted access, runs open() once more.
bool openWithAccessRetry(const QString& nodePath, const std::function<bool()>& open,
                         const AccessRetry& retry = {});

} // namespace cv::disc
