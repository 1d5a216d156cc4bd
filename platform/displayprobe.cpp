/*
 * Tells whether a display server really answers by connecting to its socket, not by reading the
 * environment alone. DisplayServerAnswers asks Wayland first and X11 only when Wayland does not
 * answer. For X11, X11SocketPath turns DISPLAY into a local socket path, which is tried both as a
 * file path and as an abstract name; a remote host is tried over TCP instead. Each probe opens and
 * closes its own socket through UniqueFd, and no state is shared between calls. Only the TCP probe
 * can block, for up to kTcpTimeoutMs per resolved address.
 */
#include "platform/displayprobe.h"

#include "platform/uniquefd.h"

#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace cv::platform {

namespace {

// Longest wait for one non-blocking TCP connect; a host that resolves to several addresses can
// wait this long once per address.
constexpr int kTcpTimeoutMs = 1500;

// `abstractName`: Linux abstract socket (leading zero byte), as X servers offer too.
bool unixSocketAnswers(const QByteArray& path, bool abstractName)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const int offset = abstractName ? 1 : 0;
    // The name must fit in sun_path together with its leading zero byte (abstract) or its trailing
    // NUL (path); longer names are refused rather than cut.
    if (path.isEmpty() || path.size() + offset >= int(sizeof(addr.sun_path)))
        return false;
    std::memcpy(addr.sun_path + offset, path.constData(), size_t(path.size()));
    // The length counts the trailing NUL for a path but not for an abstract name, whose bytes are
    // matched exactly up to the given length.
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstractName ? 0 : 1));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.valid() && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), length) == 0;
}

bool tcpAnswers(const QByteArray& host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return false;
    bool answered = false;
    for (addrinfo* a = found; a && !answered; a = a->ai_next) {
        // Non-blocking, so connect returns at once with EINPROGRESS and poll bounds the wait.
        UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd.valid())
            continue;
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0) {
            answered = true;
            break;
        }
        // Any other error means this address refused; the loop moves on to the next one.
        if (errno != EINPROGRESS)
            continue;
        pollfd p{fd.get(), POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof(error);
        // Becoming writable is not enough, because a failed connect also wakes poll; SO_ERROR
        // tells whether the connect succeeded.
        answered = ::poll(&p, 1, kTcpTimeoutMs) == 1 &&
                   ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    ::freeaddrinfo(found);
    return answered;
}

// "host:n.s" -> host and n; false when it does not parse.
bool splitDisplay(const QString& display, QString& host, int& number)
{
    // The last colon splits, so an IPv6 host stays whole: "::1:0" gives host "::1" and number 0.
    const qsizetype colon = display.lastIndexOf(u':');
    if (colon < 0)
        return false;
    host = display.left(colon);
    QString rest = display.mid(colon + 1);
    // The screen after the dot is dropped: "host:10.0" gives 10.
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    bool ok = false;
    number = rest.toInt(&ok);
    return ok && number >= 0;
}

bool waylandAnswers()
{
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    QString path = name;
    // A relative name lies under XDG_RUNTIME_DIR; without that directory there is no socket to
    // try.
    if (!name.startsWith(u'/')) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + u'/' + name;
    }
    return unixSocketAnswers(QFile::encodeName(path), false);
}

bool x11Answers()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return false;
    const QString local = X11SocketPath(display);
    if (!local.isEmpty())
        return unixSocketAnswers(QFile::encodeName(local), false) ||
               unixSocketAnswers(QFile::encodeName(local), true);
    QString host;
    int number = 0;
    // Remote display "host:2" is tried on port 6002.
    return splitDisplay(display, host, number) && tcpAnswers(host.toUtf8(), 6000 + number);
}

} // namespace

QString X11SocketPath(const QString& display)
{
    QString host;
    int number = 0;
    if (!splitDisplay(display, host, number))
        return {};
    // A leading "/" is a launchd-style socket path given in full.
    if (display.startsWith(u'/'))
        return display.left(display.lastIndexOf(u':'));
    // Any host other than empty or "unix" is remote, so the caller falls back to TCP.
    if (!host.isEmpty() && host != QLatin1StringView("unix"))
        return {};
    return QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
}

bool DisplayServerAnswers()
{
    return waylandAnswers() || x11Answers();
}

} // namespace cv::platform
