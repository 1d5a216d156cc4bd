/*
 * Runs the service's listener: a seqpacket Unix socket at the configured path that every local
 * user may connect to, serving one client at a time. runServer creates the default directory when
 * needed, removes a stale socket, binds and listens, and reports readiness through the
 * StatusReporter. It then accepts clients until the stop descriptor turns readable. serveClient
 * waits for one request with a timeout, parses it, passes a well-formed name to openForEveryone,
 * logs the outcome and sends one fixed-size response. The stop descriptor is polled in every wait,
 * so a stop ends both the accept loop and a client wait.
 */
#include "driveaccess/server.h"

#include "driveaccess/logging.h"
#include "driveaccess/protocol.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace cv::driveaccess {

namespace {

class Socket
{
public:
    explicit Socket(int fd = -1) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool fillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path also needs room for the terminating zero, so a path exactly its size is refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // A path with no slash, or only a leading one, maps to "/". For example, "/run/QKDAccess/x"
    // gives "/run/QKDAccess".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Removes a socket file left by an earlier run. Anything that is not a
// socket, or a socket someone still listens on, is left alone.
int clearStaleSocket(const std::string& path, const sockaddr_un& addr)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISSOCK(st.st_mode))
        return EEXIST;
    Socket probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (probe.get() < 0)
        return errno;
    // A successful connect means a live server owns the path. Only ECONNREFUSED shows that nobody
    // listens, and only then is the file removed.
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return EADDRINUSE;
    if (errno != ECONNREFUSED)
        return errno;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

// Waits until `fd` is readable. 1: readable, 0: timed out, -1: stop requested or poll failed.
int waitReadable(int fd, int stopFd, int timeoutMs)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        // The stop descriptor is checked before the timeout and before readiness, so a pending
        // stop wins even when the client is readable too.
        if (n < 0 || (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            return -1;
        if (n == 0)
            return 0;
        return 1;
    }
}

std::string peerText(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return "unknown client";
    return "uid " + std::to_string(cred.uid) + ", pid " + std::to_string(cred.pid);
}

enum class ClientEnd { Served, Stop };

ClientEnd serveClient(int clientFd, const ServerOptions& options, int stopFd, Log& log)
{
    const std::string peer = peerText(clientFd);
    // The timeout keeps a silent client from holding up the single-threaded server.
    const int ready = waitReadable(clientFd, stopFd, options.requestTimeoutMs);
    if (ready < 0)
        return ClientEnd::Stop;
    if (ready == 0) {
        log.warning("Client (" + peer + ") sent no request in time; disconnected.");
        return ClientEnd::Served;
    }

    std::uint8_t buffer[kMessageSize];
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t got;
    do {
        // MSG_DONTWAIT keeps a wake-up without data from blocking the server. On a seqpacket
        // socket one call takes exactly one message, and MSG_TRUNC in msg_flags marks one longer
        // than the buffer.
        got = ::recvmsg(clientFd, &msg, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        log.warning("Reading the request of " + peer + " failed: " + errorText(errno));
        return ClientEnd::Served;
    }
    if (got == 0)
        return ClientEnd::Served; // closed without a request

    const bool truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    const Request request = parseRequest(buffer, static_cast<std::size_t>(got), truncated);
    const std::string shown = printable(request.units);

    bool success = false;
    if (!request.wellFormed) {
        log.warning("Malformed request from " + peer + " (" +
                    (truncated ? "longer than 1024 bytes" : "no terminating zero") + "): " + shown);
    } else {
        std::string name;
        OpenResult result;
        if (!utf16ToUtf8(request.units, name))
            result = {false, "name is not valid UTF-16"};
        else
            result = openForEveryone(name, options.policy);
        success = result.success;
        if (success)
            log.info("Opened " + shown + " for everyone (requested by " + peer + ").");
        else
            log.warning("Not opened " + shown + " (requested by " + peer + "): " + result.detail);
    }

    // The reply echoes the raw units, even for malformed or undecodable requests, and makeResponse
    // cuts them to fit.
    const Response response = makeResponse(success, request.units);
    // MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE in the service.
    if (::send(clientFd, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
        log.warning("Sending the response to " + peer + " failed: " + errorText(errno));
    return ClientEnd::Served;
}

} // namespace

int SystemdStatusReporter::starting(const std::string& step)
{
    return sd_notifyf(0, "STATUS=Starting: %s", step.c_str());
}

int SystemdStatusReporter::running(const std::string& socketPath)
{
    return sd_notifyf(0, "READY=1\nSTATUS=Waiting for requests on %s", socketPath.c_str());
}

int SystemdStatusReporter::stopping()
{
    return sd_notify(0, "STOPPING=1\nSTATUS=Stopping");
}

int runServer(const ServerOptions& options, int stopFd, Log& log, StatusReporter& status)
{
    // Logs the error and returns its positive number as the exit code. The reporter's negative
    // results are negated before they get here.
    auto fail = [&](int err, const char* what) {
        log.error(err, what);
        return err;
    };
    if (int r = status.starting("creating the socket"); r < 0)
        return fail(-r, "SetServiceStatus");

    const std::string& path = options.socketPath;
    sockaddr_un addr;
    if (!fillAddress(path, addr))
        return fail(ENAMETOOLONG, "Unable to create named pipe");
    // Only the default directory is created. A socket elsewhere needs an existing parent.
    if (parentOf(path) == kSocketDir && ::mkdir(kSocketDir, 0755) != 0 && errno != EEXIST)
        return fail(errno, "Unable to create named pipe");
    if (int err = clearStaleSocket(path, addr))
        return fail(err, "Unable to create named pipe");

    Socket listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (listener.get() < 0)
        return fail(errno, "Unable to create named pipe");
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return fail(errno, "Unable to create named pipe");
    struct stat bound;
    // Every local user may connect, as the disc engine runs as the backup's user.
    if (::chmod(path.c_str(), 0666) != 0 || ::lstat(path.c_str(), &bound) != 0 ||
        ::listen(listener.get(), 16) != 0) {
        // errno is saved first because unlink may overwrite it.
        const int err = errno;
        ::unlink(path.c_str());
        return fail(err, "Unable to create named pipe");
    }

    int exitCode = 0;
    // If readiness cannot be reported, no client is accepted. The socket is cleaned up and that
    // error becomes the exit code.
    if (int r = status.running(path); r < 0) {
        exitCode = fail(-r, "SetServiceStatus");
    } else {
        for (;;) {
            if (waitReadable(listener.get(), stopFd, -1) < 0)
                break;
            Socket client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (client.get() < 0) {
                // EINTR and ECONNABORTED concern only this attempt and are retried at once.
                if (errno != EINTR && errno != ECONNABORTED) {
                    log.warning("Accepting a client failed: " + errorText(errno));
                    ::usleep(100 * 1000); // e.g. out of descriptors: do not spin
                }
                continue;
            }
            if (serveClient(client.get(), options, stopFd, log) == ClientEnd::Stop)
                break;
        }
        // Stopping is reported only after running was reported successfully.
        status.stopping();
    }

    // Remove the socket file only when it is still ours.
    struct stat now;
    // Matching inode and device with the values taken after bind keeps a socket made by another
    // instance at the same path from being removed.
    if (::lstat(path.c_str(), &now) == 0 && now.st_ino == bound.st_ino && now.st_dev == bound.st_dev)
        ::unlink(path.c_str());
    return exitCode;
}

} // namespace cv::driveaccess
