/*
 * Runs a private dbus-daemon for this process: the constructor forks it, reads the address it
 * prints on a pipe, and only then sets DBUS_SESSION_BUS_ADDRESS and keeps the pid; the destructor
 * stops the daemon and puts the previous address back. On any failure the pid stays -1 and the
 * environment is left unchanged.
 */
#include "testsupport/privatebus.h"

#include <QString>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cvtest {

namespace {

// Reads the address line the daemon prints (it ends with a newline).
QByteArray readLine(int fd)
{
    QByteArray line;
    char c = 0;
    // Stops at the newline or at end of file. The parent closes its write end first, so a daemon
    // that exits without printing gives an empty line.
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

bool WantsPrivateBus()
{
    return qEnvironmentVariable("CV_PRIVATE_BUS") == QLatin1String("1");
}

PrivateSessionBus::PrivateSessionBus() : m_previousAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The daemon goes with the test process, even when that one crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before the death signal was armed, no SIGTERM would ever come, so the
        // child quits instead of starting the daemon.
        if (::getppid() != parent)
            ::_exit(1);
        ::dup2(out[1], 3);
        const std::string fdArg = "--print-address=3";
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", fdArg.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return;
    }
    const QByteArray address = readLine(out[0]);
    ::close(out[0]);
    if (address.isEmpty()) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        std::fputs("test support: no private session bus (dbus-daemon failed)\n", stderr);
        return;
    }
    m_pid = pid;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
}

} // namespace cvtest
