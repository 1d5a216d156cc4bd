/*
 * Asks the drive access service, over a local socket, to open a device node, and retries an open
 * once when access was granted. accessSocketPath takes the socket from CORVANE_QKDACCESS_PIPE or
 * the protocol's default name. requestDeviceAccess sends one encoded request and reads one
 * fixed-size response. openWithAccessRetry chains these: it tries open(), checks whether the node
 * is accessible, asks through the hook or the service, and runs open() a second time only on a
 * grant.
 */
#include "disc/accessclient.h"

#include "driveaccess/protocol.h"

#include <QFile>
#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAccess, "corvane.disc.access")

namespace cv::disc {

QString accessSocketPath()
{
    const QByteArray pipe = qgetenv("CORVANE_QKDACCESS_PIPE");
    const std::string name = pipe.isEmpty() ? std::string(driveaccess::kDefaultPipeName) : pipe.toStdString();
    return QString::fromStdString(driveaccess::socketPathForPipeName(name));
}

AccessAnswer requestDeviceAccess(const QString& nodePath, const QString& socketPath, int timeoutMs)
{
    AccessAnswer answer;
    const QByteArray sock = QFile::encodeName(socketPath);
    sockaddr_un addr{};
    // sun_path must hold the path and its terminating NUL, so a path of sizeof sun_path bytes or
    // more returns an answer with reached still false.
    if (sock.size() >= static_cast<qsizetype>(sizeof addr.sun_path))
        return answer;
    // SOCK_SEQPACKET keeps message boundaries, so one recv below reads exactly one response.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answer;
    addr.sun_family = AF_UNIX;
    // The +1 also copies the NUL that QByteArray keeps after its data.
    std::memcpy(addr.sun_path, sock.constData(), static_cast<size_t>(sock.size()) + 1);
    const std::vector<std::uint8_t> request = driveaccess::encodeRequest(std::u16string_view(
        reinterpret_cast<const char16_t*>(nodePath.utf16()), static_cast<size_t>(nodePath.size())));
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        pollfd p{fd, POLLIN, 0};
        driveaccess::Response response{};
        // The answer counts only when poll reports data within timeoutMs and recv returns a full
        // Response; a short read leaves reached false.
        if (::poll(&p, 1, timeoutMs) == 1 &&
            ::recv(fd, response.data(), response.size(), 0) == static_cast<ssize_t>(response.size())) {
            const std::u16string text = driveaccess::responseText(response);
            answer.reached = true;
            answer.text = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
            // Any answer text not starting with SUCCESS counts as a refusal, though reached is
            // true.
            answer.granted = answer.text.startsWith(u"SUCCESS"_s);
        }
    }
    ::close(fd);
    return answer;
}

bool nodeAccessible(const QString& nodePath)
{
    const QByteArray native = QFile::encodeName(nodePath);
    // errno is read only when access fails, because || stops at a success; ENOENT makes a missing
    // node count as accessible.
    return ::access(native.constData(), R_OK | W_OK) == 0 || errno == ENOENT;
}

bool openWithAccessRetry(const QString& nodePath, const std::function<bool()>& open, const AccessRetry& retry)
{
    if (open())
        return true;
    const auto accessible = retry.accessible ? retry.accessible : nodeAccessible;
    // With no path, or a node already open to this process, the failure has another cause, so the
    // service is not asked.
    if (nodePath.isEmpty() || accessible(nodePath))
        return false;
    bool granted = false;
    if (retry.ask) {
        granted = retry.ask(nodePath);
    } else {
        const AccessAnswer a = requestDeviceAccess(nodePath, accessSocketPath());
        granted = a.granted;
        if (!a.reached)
            qCInfo(lcAccess) << "drive access service not reached for" << nodePath;
        else if (!a.granted)
            qCInfo(lcAccess) << "drive access service refused:" << a.text;
    }
    // open() runs a second time only after a grant; a refusal or an unreached service returns
    // false without retrying.
    return granted && open();
}

} // namespace cv::disc
