/*
 * Starts an FTP server by running a pyftpdlib script through ScriptServer, passing its settings as
 * positional arguments, and opens loopback sockets for the stalled-server and unused-port cases.
 * The script prints the port it bound and writes CONNECT, LOGIN and every command line to the log
 * file. It exits when its standard input closes. loginCount reads LOGIN lines from that log.
 * StalledServer keeps a listening socket that is never accepted, so connections complete in the
 * kernel but never get a reply.
 */
#include "testsupport/ftpserver.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cvtest {

namespace {

// The nine arguments after the script must come in the order the constructor passes them: home,
// user, password, log path, tls, mlsd, dots, cert, key. Each flag is "1" or "0". With the mlsd
// flag "0", MLSD and MLST are removed from the command table, so clients must list with LIST.
const char kFtpServerScript[] = R"PY(
import logging, os, sys, threading
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

home, user, password, logpath, tls, mlsd, dots, cert, key = sys.argv[1:10]
logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
log = open(logpath, "a", buffering=1)

base = FTPHandler
if tls == "1":
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
    base = TLS_FTPHandler

    # libcurl starts the TLS handshake of a passive data connection as soon
    # as it is connected, before it sends the transfer command; pyftpdlib
    # reads nothing from the connection until that command, so both would
    # wait. Read while the handshake lasts.
    class DataHandler(TLS_DTPHandler):
        def readable(self):
            return getattr(self, "_ssl_accepting", False) or super().readable()

class DotFS(AbstractedFS):
    def listdir(self, path):
        return [".", ".."] + super().listdir(path)

class Handler(base):
    def on_connect(self):
        log.write("CONNECT\n")
    def on_login(self, username):
        log.write("LOGIN %s\n" % username)
    def pre_process_command(self, line, cmd, arg):
        log.write("CMD %s\n" % ("PASS ****" if cmd == "PASS" else line))
        return super().pre_process_command(line, cmd, arg)

auth = DummyAuthorizer()
auth.add_user(user, password, home, perm="elradfmwMT")
Handler.authorizer = auth
if dots == "1":
    Handler.abstracted_fs = DotFS
if tls == "1":
    Handler.certfile = cert
    Handler.keyfile = key
    Handler.tls_control_required = False
    Handler.tls_data_required = False
    Handler.dtp_handler = DataHandler
if mlsd == "0":
    Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k not in ("MLSD", "MLST")}

# End with the test process: its end closes our standard input.
def watch_parent():
    sys.stdin.read()
    os._exit(0)
threading.Thread(target=watch_parent, daemon=True).start()

server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever(handle_exit=True)
)PY";

} // namespace

FtpServer::FtpServer(const QString& home, const QString& workDir, const FtpServerOptions& options)
    : m_options(options), m_home(home), m_server(workDir, QStringLiteral("ftpserver"))
{
    QDir().mkpath(home);
    const QString cert = m_server.filePath(QStringLiteral("cert.pem"));
    const QString key = m_server.filePath(QStringLiteral("key.pem"));
    // With TLS requested, a failed certificate returns before start, so no server process runs.
    if (options.tls && !m_server.makeCertificate(cert, key))
        return;
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // Certificate and key paths are passed even without TLS; the script reads them only when its
    // tls flag is "1".
    m_server.start(QByteArray(kFtpServerScript), {home, options.user, options.password, m_server.logPath(), flag(options.tls),
                                         flag(options.mlsd), flag(options.dotEntries), cert, key});
}

int FtpServer::loginCount() const
{
    int n = 0;
    // Counts one per on_login line, so two logins over one connection count as two.
    for (const QString& l : m_server.logLines())
        if (l.startsWith(QLatin1StringView("LOGIN ")))
            ++n;
    return n;
}

namespace {

int boundLoopbackSocket(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    // sin_port is in network byte order, hence ntohs.
    port = ntohs(a.sin_port);
    return fd;
}

} // namespace

StalledServer::StalledServer()
{
    m_fd = boundLoopbackSocket(m_port);
    // The kernel completes the handshakes of the backlog; nobody ever reads or writes.
    if (m_fd >= 0 && ::listen(m_fd, 16) != 0) {
        ::close(m_fd);
        // Resetting both fields makes port() return 0 and stops the destructor from closing
        // anything.
        m_fd = -1;
        m_port = 0;
    }
}

StalledServer::~StalledServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Returns 0 when binding fails. Otherwise the socket is closed at once, so nothing listens on the
// returned port.
quint16 unusedPort()
{
    quint16 port = 0;
    const int fd = boundLoopbackSocket(port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace cvtest
