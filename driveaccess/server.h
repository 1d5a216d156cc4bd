#pragma once

#include "driveaccess/access.h"

#include <string>

namespace cv::driveaccess {

class Log;

// Status reports to the service manager; the debug console reports nothing.
// A method returns 0 or a negative error number.
class StatusReporter
{
public:
    virtual ~StatusReporter() = default;
    virtual int starting(const std::string& step) = 0;
    virtual int running(const std::string& socketPath) = 0;
    virtual int stopping() = 0;
};

class NoStatusReporter : public StatusReporter
{
public:
    int starting(const std::string&) override { return 0; }
    int running(const std::string&) override { return 0; }
    int stopping() override { return 0; }
};

// sd_notify: STATUS while starting, READY=1, STOPPING=1.
class SystemdStatusReporter : public StatusReporter
{
public:
    int starting(const std::string& step) override;
    int running(const std::string& socketPath) override;
    int stopping() override;
};

struct ServerOptions
{
    std::string socketPath;
    AccessPolicy policy;
    // A client that connects and sends nothing would hold the only slot for
    // everyone else; it is dropped after this time.
    int requestTimeoutMs = 3000;
};

// Serves one client at a time until `stopFd` becomes readable. Returns 0, or
// the error number when the socket could not be made or a status report failed.
int runServer(const ServerOptions& options, int stopFd, Log& log, StatusReporter& status);

} // namespace cv::driveaccess
