/*
 * Test client for the drive-access socket. A DriveAccessClient owns one Unix seqpacket descriptor:
 * connect binds it to a path, send writes one request, and receive or closedByPeer wait with poll.
 * roundTrip chains connect, send and receive, and it accepts only a reply of exactly kMessageSize
 * bytes.
 */
#include "client.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace cvtest {

DriveAccessClient::~DriveAccessClient()
{
    // m_fd starts at -1, so a client that never connected closes nothing.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DriveAccessClient::connect(const std::string& socketPath)
{
    // SOCK_SEQPACKET keeps message boundaries, so one send is one request and one recv returns one
    // whole reply.
    m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path of sizeof sun_path bytes or more is
    // refused.
    if (m_fd < 0 || socketPath.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool DriveAccessClient::send(const std::vector<std::uint8_t>& message)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A partial
    // write counts as failure.
    return ::send(m_fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

std::optional<cv::driveaccess::Response> DriveAccessClient::receive(int timeoutMs, std::size_t* size)
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1)
        return std::nullopt;
    // Room for more than one message, to see that exactly 1024 bytes come.
    std::uint8_t buf[4096];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n <= 0)
        return std::nullopt;
    if (size)
        *size = static_cast<std::size_t>(n);
    cv::driveaccess::Response r{};
    // Extra bytes are dropped and missing ones stay zero, while size still reports the real packet
    // length.
    std::memcpy(r.data(), buf, std::min<std::size_t>(static_cast<std::size_t>(n), r.size()));
    return r;
}

bool DriveAccessClient::closedByPeer(int timeoutMs)
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1)
        return false;
    char c;
    // Only an orderly shutdown makes recv return 0. Pending data gives a value above 0 and counts
    // as not closed.
    return ::recv(m_fd, &c, 1, MSG_DONTWAIT) == 0;
}

std::u16string roundTrip(const std::string& socketPath, const std::vector<std::uint8_t>& message,
                         int timeoutMs)
{
    DriveAccessClient c;
    if (!c.connect(socketPath) || !c.send(message))
        return {};
    std::size_t size = 0;
    const auto r = c.receive(timeoutMs, &size);
    if (!r || size != cv::driveaccess::kMessageSize)
        return {};
    return cv::driveaccess::responseText(*r);
}

} // namespace cvtest
