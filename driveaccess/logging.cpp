/*
 * Formats error numbers and sends the service's reports either to the system log (daemon facility,
 * tagged with the service name and pid) or to standard error. Both Log forms build error lines
 * from errorHeadline, so an error reads the same in either place: the headline, " - ", then what
 * failed.
 */
#include "driveaccess/logging.h"

#include <cstdio>
#include <cstring>
#include <syslog.h>

namespace cv::driveaccess {

std::string errorText(int errorNumber)
{
    char buf[512];
    // snprintf cuts a message that is too long to fit the buffer instead of overflowing it.
    std::snprintf(buf, sizeof buf, "%s (0x%x)", std::strerror(errorNumber),
                  static_cast<unsigned>(errorNumber));
    return buf;
}

std::string errorHeadline(int errorNumber)
{
    return std::string(kServiceName) + " error: " + std::to_string(errorNumber);
}

SyslogLog::SyslogLog()
{
    // LOG_NDELAY opens the log connection now instead of at the first message.
    openlog(kServiceName, LOG_PID | LOG_NDELAY, LOG_DAEMON);
}

SyslogLog::~SyslogLog()
{
    closelog();
}

void SyslogLog::error(int errorNumber, const std::string& what)
{
    syslog(LOG_ERR, "%s - %s", errorHeadline(errorNumber).c_str(), what.c_str());
}

void SyslogLog::warning(const std::string& text)
{
    syslog(LOG_WARNING, "%s", text.c_str());
}

void SyslogLog::info(const std::string& text)
{
    syslog(LOG_INFO, "%s", text.c_str());
}

void ConsoleLog::error(int errorNumber, const std::string& what)
{
    std::fprintf(stderr, "%s - %s\n", errorHeadline(errorNumber).c_str(), what.c_str());
    // Each line is flushed so it shows at once, even when stderr is redirected.
    std::fflush(stderr);
}

void ConsoleLog::warning(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void ConsoleLog::info(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace cv::driveaccess
