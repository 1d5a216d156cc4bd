#pragma once

#include <string>

namespace cv::driveaccess {

constexpr const char* kServiceName = "QKDAccess";

// Where the service reports. The service writes to the system log; the debug
// console writes to standard error instead, so the system log stays quiet.
class Log
{
public:
    virtual ~Log() = default;
    // A failure of the service itself: "QKDAccess error: N" and what failed.
    virtual void error(int errorNumber, const std::string& what) = 0;
    // A refused or failed request, or a note worth keeping.
    virtual void warning(const std::string& text) = 0;
    virtual void info(const std::string& text) = 0;
};

class SyslogLog : public Log
{
public:
    SyslogLog();
    ~SyslogLog() override;
    void error(int errorNumber, const std::string& what) override;
    void warning(const std::string& text) override;
    void info(const std::string& text) override;
};

class ConsoleLog : public Log
{
public:
    void error(int errorNumber, const std::string& what) override;
    void warning(const std::string& text) override;
    void info(const std::string& text) override;
};

// The console form of a system error: its message and "(0x<hex>)".
std::string errorText(int errorNumber);
// The first line of an error report: "QKDAccess error: N".
std::string errorHeadline(int errorNumber);

} // namespace cv::driveaccess
