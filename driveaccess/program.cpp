/*
 * Parses the command line and chooses between installing, removing, a console debug run and the
 * service run under systemd. Both runs build ServerOptions from the arguments, block their stop
 * signals into a signalfd, and pass that descriptor, a log and a status reporter to runServer,
 * whose result is the exit code. The debug run logs to standard error and may add a folder of
 * permitted test files. The service run logs to syslog, reports to systemd and ignores that
 * folder. StopSignals must exist before runServer and outlive it, because its descriptor is the
 * server's stop event.
 */
#include "driveaccess/program.h"

#include "driveaccess/logging.h"
#include "driveaccess/protocol.h"
#include "driveaccess/server.h"
#include "driveaccess/servicecontrol.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace cv::driveaccess {

namespace {

bool isOption(const char* arg, const char* word)
{
    // Either '-' or '/' may lead, and case is ignored, so "/DEBUG" matches "debug". An empty
    // argument fails at its first character.
    return (arg[0] == '-' || arg[0] == '/') && ::strcasecmp(arg + 1, word) == 0;
}

// The value after "-NAME", or null.
const char* optionValue(int argc, char** argv, const char* word)
{
    // The bound i + 1 < argc keeps the value in range: an option given as the last argument is
    // ignored, and the first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (isOption(argv[i], word))
            return argv[i + 1];
    }
    return nullptr;
}

std::string socketPathFromArgs(int argc, char** argv)
{
    const char* pipe = optionValue(argc, argv, "pipe");
    return socketPathForPipeName(pipe ? pipe : kDefaultPipeName);
}

// Stop requests arrive as signals; a signalfd turns them into the stop event
// the server waits on, so no handler has to be async-signal-safe.
class StopSignals
{
public:
    explicit StopSignals(std::initializer_list<int> signals)
    {
        sigemptyset(&m_set);
        for (int s : signals)
            sigaddset(&m_set, s);
        ::sigprocmask(SIG_BLOCK, &m_set, nullptr);
        // If signalfd fails, m_fd stays -1 while the signals remain blocked, and that -1 is what
        // fd() hands to the server.
        m_fd = ::signalfd(-1, &m_set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~StopSignals()
    {
        // Consume what is pending, or unblocking would deliver it and kill us.
        if (m_fd >= 0) {
            while (received()) {
            }
            ::close(m_fd);
        }
        ::sigprocmask(SIG_UNBLOCK, &m_set, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int fd() const { return m_fd; }
    bool received() const
    {
        signalfd_siginfo info;
        // The descriptor is non-blocking, so with no signal pending the read fails and this
        // returns false instead of waiting.
        return ::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
    }

private:
    sigset_t m_set;
    int m_fd = -1;
};

void printUsage()
{
    std::printf("%s -install          to install the service\n", kServiceName);
    std::printf("%s -remove           to remove the service\n", kServiceName);
    std::printf("%s -debug <params>   to run as a console app for debugging\n", kServiceName);
    std::printf("\nStartServiceCtrlDispatcher being called.\n");
    std::printf("This may take several seconds.  Please wait.\n");
    std::fflush(stdout);
}

bool startedBySystemd()
{
    const char* notify = std::getenv("NOTIFY_SOCKET");
    if (notify && *notify)
        return true;
    const char* execPid = std::getenv("SYSTEMD_EXEC_PID");
    // Without a notify socket, the process counts as started by systemd only when SYSTEMD_EXEC_PID
    // holds its own pid. A value that is not a number parses as 0, which matches no pid.
    return execPid && std::strtol(execPid, nullptr, 10) == static_cast<long>(::getpid());
}

int runDebug(int argc, char** argv)
{
    std::printf("Debugging %s.\n", kServiceName);
    std::fflush(stdout);

    ServerOptions options;
    options.socketPath = socketPathFromArgs(argc, argv);
    if (const char* allow = optionValue(argc, argv, "allow")) {
        options.policy.allowedDir = canonicalAllowedDir(allow);
        if (options.policy.allowedDir.empty()) {
            std::fprintf(stderr, "Unusable folder for -allow: %s\n", allow);
            return EXIT_FAILURE;
        }
    }
    // Ctrl+C, Ctrl+Break (SIGQUIT on a terminal) and a plain kill.
    StopSignals stop{SIGINT, SIGQUIT, SIGTERM};
    ConsoleLog log;
    NoStatusReporter status;
    const int exitCode = runServer(options, stop.fd(), log, status);
    // The server only polls the descriptor and never reads it, so a stop signal is still queued
    // here. Only then is the stop line printed.
    if (stop.received()) {
        std::printf("Stopping %s.\n", kServiceName);
        std::fflush(stdout);
    }
    return exitCode;
}

int runService(int argc, char** argv)
{
    SyslogLog log;
    ServerOptions options;
    options.socketPath = socketPathFromArgs(argc, argv);
    // The service never permits anything but optical drives.
    if (optionValue(argc, argv, "allow"))
        log.warning("-allow is only honoured with -debug; ignored.");
    StopSignals stop{SIGTERM, SIGINT};
    SystemdStatusReporter status;
    return runServer(options, stop.fd(), log, status);
}

} // namespace

int runProgram(int argc, char** argv)
{
    // With no arguments, first is empty, no option matches, and the usage text is printed.
    const char* first = argc > 1 ? argv[1] : "";
    if (isOption(first, "install"))
        return installService(ServiceManager::fromEnvironment(), stdout);
    if (isOption(first, "remove"))
        return removeService(ServiceManager::fromEnvironment(), stdout);
    if (isOption(first, "debug"))
        return runDebug(argc, argv);

    printUsage();
    // A plain start outside systemd is reported to syslog and to standard error with ENOTCONN,
    // which also becomes the exit status.
    if (!startedBySystemd()) {
        const int err = ENOTCONN;
        SyslogLog().error(err, "StartServiceCtrlDispatcher failed.");
        std::fprintf(stderr, "%s - %s\n", errorHeadline(err).c_str(), "StartServiceCtrlDispatcher failed.");
        return err;
    }
    return runService(argc, argv);
}

} // namespace cv::driveaccess
