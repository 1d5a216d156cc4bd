// The QKDAccess program as a child process, talked to over its socket.
#include "client.h"
#include "testsupport/programs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <acl/libacl.h>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/acl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace cv::driveaccess;
using cvtest::DriveAccessClient;
using cvtest::roundTrip;

namespace {

// These are the expected reply prefixes; the requested name follows them.
const std::u16string kSuccess = u"SUCCESS - ScsiAccess was able to modify ";
const std::u16string kFailure = u"FAILURE - ScsiAccess was not able to modify ";

std::u16string u16(const std::string& s)
{
    std::u16string out;
    // EXPECT rather than ASSERT lets a bad test string fail the test while still returning a
    // value.
    EXPECT_TRUE(utf8ToUtf16(s, out));
    return out;
}

std::vector<std::uint8_t> request(const std::string& name)
{
    // The name is encoded the way a client sends it: UTF-8 to UTF-16, then encodeRequest.
    return encodeRequest(u16(name));
}

// The entries other than "other" as (tag, (qualifier, permission bits)) in
// ACL order; the "other" entries are counted and their bits returned apart.
std::vector<std::pair<acl_tag_t, std::pair<unsigned, int>>> aclEntries(const std::string& path, int* others,
                                                                       int* otherBits = nullptr)
{
    std::vector<std::pair<acl_tag_t, std::pair<unsigned, int>>> out;
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    EXPECT_NE(acl, nullptr) << path;
    if (!acl)
        return out;
    *others = 0;
    acl_entry_t e;
    // acl_get_entry returns 1 while entries remain, and 0 at the end or -1 on error; either one
    // ends the loop.
    for (int more = acl_get_entry(acl, ACL_FIRST_ENTRY, &e); more == 1;
         more = acl_get_entry(acl, ACL_NEXT_ENTRY, &e)) {
        acl_tag_t tag;
        acl_get_tag_type(e, &tag);
        // ~0u marks entries without a qualifier, so owner, group and mask entries compare by tag
        // and bits alone.
        unsigned qualifier = ~0u;
        if (tag == ACL_USER || tag == ACL_GROUP) {
            void* q = acl_get_qualifier(e);
            qualifier = *static_cast<unsigned*>(q);
            acl_free(q);
        }
        acl_permset_t ps;
        acl_get_permset(e, &ps);
        // The bits follow a mode digit, 4 read, 2 write, 1 execute; rw- gives 6.
        const int bits = (acl_get_perm(ps, ACL_READ) ? 4 : 0) | (acl_get_perm(ps, ACL_WRITE) ? 2 : 0) |
                         (acl_get_perm(ps, ACL_EXECUTE) ? 1 : 0);
        // "other" is kept apart so the rest can be compared before and after while other changes.
        if (tag != ACL_OTHER) {
            out.push_back({tag, {qualifier, bits}});
            continue;
        }
        // Counting the other entries lets a test check that exactly one remains after repeated
        // requests.
        ++*others;
        if (otherBits)
            *otherBits = bits;
    }
    acl_free(acl);
    return out;
}

class driveaccess_server : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // The canonical root makes the names echoed in replies match the names the test built.
        m_root = QDir(m_tmp.path()).canonicalPath().toStdString();
        m_allowed = m_root + "/allowed";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_allowed)));
        // The socket lives in the temporary folder so tests don't touch the service's usual path.
        m_socket = m_root + "/QKDAccessU";
    }
    void TearDown() override
    {
        // Each child still running is asked to stop with terminate and killed after five seconds.
        for (auto& p : m_procs) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    std::string file(const std::string& rel, const char* aclText = "u::rw-,g::r--,o::---")
    {
        const std::string p = m_root + "/" + rel;
        QFile f(QString::fromStdString(p));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        acl_t acl = acl_from_text(aclText);
        EXPECT_EQ(acl_set_file(p.c_str(), ACL_TYPE_ACCESS, acl), 0) << p;
        acl_free(acl);
        return p;
    }

    // The default environment drops NOTIFY_SOCKET and SYSTEMD_EXEC_PID inherited from the runner.
    // Only the test that sets NOTIFY_SOCKET itself hands the child a notification socket.
    QProcess* startProgram(const QStringList& args, const QProcessEnvironment& env = cleanEnvironment())
    {
        // Each QProcess is owned here so TearDown can stop it even when a test returns early.
        m_procs.push_back(std::make_unique<QProcess>());
        QProcess* p = m_procs.back().get();
        p->setProcessEnvironment(env);
        p->start(cvtest::programPath(QStringLiteral("QKDAccess")), args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    // Starts the debug console with the test's socket and allowed folder and
    // waits until it accepts clients.
    QProcess* startDebug(const QString& debugWord = QStringLiteral("-debug"))
    {
        QProcess* p = startProgram({debugWord, QStringLiteral("-pipe"), QString::fromStdString(m_socket),
                                    QStringLiteral("-allow"), QString::fromStdString(m_allowed)});
        EXPECT_TRUE(waitListening(p)) << p->readAllStandardError().toStdString();
        return p;
    }

    bool waitListening(QProcess* p)
    {
        // Up to 100 tries at 50 ms, about five seconds, stopping early if the process exits.
        for (int i = 0; i < 100 && p->state() == QProcess::Running; ++i) {
            DriveAccessClient probe;
            // A successful connect shows the socket is bound and listening; the probe closes at
            // the end of its scope.
            if (probe.connect(m_socket))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    static QProcessEnvironment cleanEnvironment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("NOTIFY_SOCKET"));
        env.remove(QStringLiteral("SYSTEMD_EXEC_PID"));
        return env;
    }

    QTemporaryDir m_tmp;
    std::string m_root;
    std::string m_allowed;
    std::string m_socket;
    std::vector<std::unique_ptr<QProcess>> m_procs;
};

} // namespace

TEST_F(driveaccess_server, opensFileWithNamedEntriesForEveryone)
{
    // The named group entry asks for rw-, but the mask r-- limits it, so a widened mask would show
    // in the check.
    const std::string p = file("allowed/disc", "u::rw-,u:1234:r--,g::r--,g:1234:rw-,m::r--,o::---");
    int others = -1;
    const auto before = aclEntries(p, &others);
    startDebug();

    // Twice: a second request must not add a further "other" entry.
    for (int round = 0; round < 2; ++round) {
        // Each round must succeed and echo the full name.
        EXPECT_EQ(roundTrip(m_socket, request(p)), kSuccess + u16(p)) << "round " << round;
        int otherBits = 0;
        // before was taken while other was ---, so equality proves the named entries and the mask
        // stayed unchanged.
        EXPECT_EQ(aclEntries(p, &others, &otherBits), before) << "named entries or mask changed";
        EXPECT_EQ(others, 1);
        // 7 means rwx for other.
        EXPECT_EQ(otherBits, 7);
    }

    QProcess getfacl;
    // -n prints numeric ids, -p keeps the absolute path, and --no-effective drops the
    // effective-rights comments so each line ends after its permissions.
    getfacl.start(QStringLiteral("getfacl"), {QStringLiteral("-n"), QStringLiteral("-p"),
                                              QStringLiteral("--no-effective"), QString::fromStdString(p)});
    ASSERT_TRUE(getfacl.waitForFinished(10000));
    const QString text = QString::fromUtf8(getfacl.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("\nother::rwx\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nuser:1234:r--\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\ngroup:1234:rw-\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nmask::r--\n"))) << text.toStdString();
}

TEST_F(driveaccess_server, refusesEverythingButTheAllowedSet)
{
    const std::string outside = file("outside", "u::rw-,u:1234:r--,g::r--,m::r--,o::---");
    const std::string inside = file("allowed/inside");
    const std::string linkOut = m_allowed + "/to-outside";
    const std::string linkIn = m_root + "/to-inside";
    ASSERT_EQ(::symlink(outside.c_str(), linkOut.c_str()), 0);
    ASSERT_EQ(::symlink(inside.c_str(), linkIn.c_str()), 0);
    QDir().mkpath(QString::fromStdString(m_allowed + "/folder"));
    // The outside file's full getfacl text is captured before the server starts.
    const std::string outsideBefore = [&] {
        QProcess g;
        g.start(QStringLiteral("getfacl"), {QStringLiteral("-n"), QString::fromStdString(outside)});
        g.waitForFinished(10000);
        return g.readAllStandardOutput().toStdString();
    }();
    int others = 0;
    int otherBitsBefore = -1;
    const auto insideBefore = aclEntries(inside, &others, &otherBitsBefore);
    QProcess* server = startDebug();

    // Each name must be refused and echoed back after the failure prefix.
    const std::string cases[] = {
        m_allowed + "/missing", // a missing object
        outside,                // outside the allowed set
        linkOut,                // a link in the folder that leads out
        linkIn,                 // a link from outside that leads in
        "allowed/inside",       // not an absolute name
        m_allowed + "/folder",  // not a regular file
        "/etc/passwd",
    };
    for (const auto& name : cases)
        EXPECT_EQ(roundTrip(m_socket, request(name)), kFailure + u16(name)) << name;

    QProcess g;
    g.start(QStringLiteral("getfacl"), {QStringLiteral("-n"), QString::fromStdString(outside)});
    g.waitForFinished(10000);
    EXPECT_EQ(g.readAllStandardOutput().toStdString(), outsideBefore);
    int otherBitsAfter = -1;
    EXPECT_EQ(aclEntries(inside, &others, &otherBitsAfter), insideBefore);
    // Unchanged other bits on the target show the link from outside was not followed.
    EXPECT_EQ(otherBitsAfter, otherBitsBefore) << "the link from outside changed the file";

    // The server is ended first so that its standard error can be read in full.
    server->terminate();
    ASSERT_TRUE(server->waitForFinished(5000));
    // Every refusal is logged (the debug console logs to standard error).
    const QString log = QString::fromUtf8(server->readAllStandardError());
    // Every refused request must produce exactly one "Not opened" line.
    EXPECT_EQ(log.count(QStringLiteral("Not opened")), int(std::size(cases))) << log.toStdString();
}

TEST_F(driveaccess_server, malformedRequestsAreAnsweredWithFailure)
{
    startDebug();
    const std::string p = file("allowed/f");

    std::vector<std::uint8_t> noZero = request(p);
    // The two terminator bytes are dropped.
    noZero.resize(noZero.size() - 2);
    std::vector<std::uint8_t> tooLong(3000, 'a'); // "a\0" repeated, no terminator
    // Each 'a' becomes the UTF-16LE unit "a\0", and 3000 bytes exceed one message.
    for (std::size_t i = 1; i < tooLong.size(); i += 2)
        tooLong[i] = 0;
    // 600 extra units push the name past 512 units, so its terminator lands beyond byte 1024.
    std::vector<std::uint8_t> tooLongWithZero = request(p + std::string(600, 'x')); // zero after byte 1024
    std::vector<std::uint8_t> oddByte = request("/x");
    // Only one terminator byte is removed, leaving an odd length.
    oddByte.resize(oddByte.size() - 1);

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> message;
        std::u16string echoStart;
    };
    const Case cases[] = {
        {"no terminator", noZero, u16(p)},
        {"more than 1024 bytes", tooLong, u"aaaa"},
        {"terminator beyond 1024 bytes", tooLongWithZero, u16(p)},
        {"odd length, half a terminator", oddByte, u"/x"},
    };
    for (const auto& c : cases) {
        DriveAccessClient client;
        ASSERT_TRUE(client.connect(m_socket)) << c.what;
        ASSERT_TRUE(client.send(c.message)) << c.what;
        std::size_t size = 0;
        const auto r = client.receive(5000, &size);
        ASSERT_TRUE(r) << c.what;
        // Even malformed requests get a full-size reply.
        EXPECT_EQ(size, kMessageSize) << c.what;
        const std::u16string text = responseText(*r);
        // The reply must start with the failure prefix and the decoded part of the request, e.g.
        // "aaaa" for the overlong case.
        EXPECT_EQ(text.substr(0, kFailure.size() + c.echoStart.size()), kFailure + c.echoStart) << c.what;
        // The text must leave room for the terminating unit.
        EXPECT_LE(text.size(), kMessageSize / 2 - 1) << c.what;
        // The server closes the connection after each reply.
        EXPECT_TRUE(client.closedByPeer(5000)) << c.what;
    }
    // Nothing was changed, and the server still serves.
    acl_t acl = acl_get_file(p.c_str(), ACL_TYPE_ACCESS);
    char* t = acl_to_any_text(acl, nullptr, ',', 0);
    // The failed requests did not change the file's ACL; other still has no rights.
    EXPECT_STREQ(t, "user::rw-,group::r--,other::---");
    acl_free(t);
    acl_free(acl);
    // The server keeps serving after malformed input.
    EXPECT_EQ(roundTrip(m_socket, request(p)), kSuccess + u16(p));
}

TEST_F(driveaccess_server, secondClientWaitsWhileTheFirstIsServed)
{
    const std::string a = file("allowed/a");
    const std::string b = file("allowed/b");
    startDebug();

    DriveAccessClient first;
    ASSERT_TRUE(first.connect(m_socket));
    // The pause lets the server accept the first connection and block waiting for its request.
    QThread::msleep(200); // the server now waits for the first client's request
    DriveAccessClient second;
    ASSERT_TRUE(second.connect(m_socket));
    ASSERT_TRUE(second.send(request(b)));
    // No answer within 500 ms shows the second client is queued behind the first.
    EXPECT_FALSE(second.receive(500)) << "second client served before the first";

    ASSERT_TRUE(first.send(request(a)));
    const auto r1 = first.receive(5000);
    ASSERT_TRUE(r1);
    EXPECT_EQ(responseText(*r1), kSuccess + u16(a));
    // The second request, sent earlier, is answered only after the first.
    const auto r2 = second.receive(5000);
    ASSERT_TRUE(r2);
    EXPECT_EQ(responseText(*r2), kSuccess + u16(b));
}

TEST_F(driveaccess_server, silentClientDoesNotBlockOthersForever)
{
    const std::string b = file("allowed/b");
    startDebug();
    DriveAccessClient silent;
    ASSERT_TRUE(silent.connect(m_socket));
    // The pause lets the server accept the silent client before the next one connects.
    QThread::msleep(100);
    // The waiting client is served once the silent one is dropped.
    EXPECT_EQ(roundTrip(m_socket, request(b), 10000), kSuccess + u16(b));
    // The dropped silent client then sees its connection closed.
    EXPECT_TRUE(silent.closedByPeer(1000));
}

TEST_F(driveaccess_server, ctrlCAndCtrlBreakEndTheDebugServer)
{
    // SIGINT is tried with "-debug" and SIGQUIT with "/DEBUG"; both must end the server with exit
    // code 0.
    for (int sig : {SIGINT, SIGQUIT}) {
        QProcess* p = startDebug(sig == SIGQUIT ? QStringLiteral("/DEBUG") : QStringLiteral("-debug"));
        DriveAccessClient idle; // a connected client must not delay the stop
        ASSERT_TRUE(idle.connect(m_socket));
        QThread::msleep(100);
        ASSERT_EQ(::kill(static_cast<pid_t>(p->processId()), sig), 0);
        // The two-second limit shows the idle connection does not hold up the stop.
        ASSERT_TRUE(p->waitForFinished(2000)) << "signal " << sig;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(p->readAllStandardOutput(), QByteArray("Debugging QKDAccess.\nStopping QKDAccess.\n"));
        struct stat st;
        // lstat must fail because the socket file has been removed on exit.
        EXPECT_NE(::lstat(m_socket.c_str(), &st), 0) << "socket file left behind";
    }
}

TEST_F(driveaccess_server, socketIsOpenToEveryUserAndNotShared)
{
    QProcess* first = startDebug();
    struct stat st;
    ASSERT_EQ(::lstat(m_socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Mode 0666 lets any local user connect.
    EXPECT_EQ(st.st_mode & 0777, 0666u);

    // A second server on the same socket fails and leaves the first alone.
    QProcess* second =
        startProgram({QStringLiteral("-debug"), QStringLiteral("-pipe"), QString::fromStdString(m_socket)});
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_NE(second->exitCode(), 0);
    // The second server must fail while the first still listens on the socket.
    EXPECT_TRUE(second->readAllStandardError().contains("Unable to create named pipe"));
    EXPECT_EQ(first->state(), QProcess::Running);
    const std::string f = file("allowed/f");
    EXPECT_EQ(roundTrip(m_socket, request(f)), kSuccess + u16(f));

    // Something that is not a socket is never removed to make room.
    const std::string plain = file("plain");
    QProcess* third =
        startProgram({QStringLiteral("-debug"), QStringLiteral("-pipe"), QString::fromStdString(plain)});
    ASSERT_TRUE(third->waitForFinished(5000));
    EXPECT_NE(third->exitCode(), 0);
    EXPECT_EQ(::lstat(plain.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(driveaccess_server, staleSocketFileIsReplaced)
{
    // A socket file nobody listens on, as left by a crash.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, m_socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    // startDebug succeeds only if the server replaces the stale file and listens.
    startDebug();
    const std::string f = file("allowed/f");
    EXPECT_EQ(roundTrip(m_socket, request(f)), kSuccess + u16(f));
}

TEST_F(driveaccess_server, withoutArgumentsOutsideSystemdPrintsUsageAndFails)
{
    // No arguments and no NOTIFY_SOCKET: the program prints usage and fails.
    QProcess* p = startProgram({});
    ASSERT_TRUE(p->waitForFinished(5000));
    EXPECT_EQ(p->readAllStandardOutput(),
              QByteArray("QKDAccess -install          to install the service\n"
                         "QKDAccess -remove           to remove the service\n"
                         "QKDAccess -debug <params>   to run as a console app for debugging\n"
                         "\nStartServiceCtrlDispatcher being called.\n"
                         "This may take several seconds.  Please wait.\n"));
    // The failure message goes to standard error, not to standard output.
    EXPECT_TRUE(p->readAllStandardError().contains("StartServiceCtrlDispatcher failed."));
    EXPECT_NE(p->exitCode(), 0);
}

TEST_F(driveaccess_server, serviceModeReportsToSystemdAndNeverHonoursAllow)
{
    // Stand-in for systemd's notification socket.
    const std::string notifyPath = m_root + "/notify";
    const int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, notifyPath.c_str());
    ASSERT_EQ(::bind(notify, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // This reads up to 10 notifications, each within five seconds, joins them with '|', and stops
    // once wanted appears. The whole collection is returned for the failure message.
    auto nextNotification = [&](const char* wanted) {
        std::string all;
        for (int i = 0; i < 10; ++i) {
            pollfd pfd{notify, POLLIN, 0};
            if (::poll(&pfd, 1, 5000) != 1)
                break;
            char buf[1024];
            const ssize_t n = ::recv(notify, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            all.append(buf, static_cast<std::size_t>(n)).append("|");
            if (all.find(wanted) != std::string::npos)
                break;
        }
        return all;
    };

    QProcessEnvironment env = cleanEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromStdString(notifyPath));
    // Without "-debug" the program runs in service mode.
    QProcess* p = startProgram({QStringLiteral("-pipe"), QString::fromStdString(m_socket),
                                QStringLiteral("-allow"), QString::fromStdString(m_allowed)},
                               env);
    // READY=1 must arrive once the server is listening.
    EXPECT_NE(nextNotification("READY=1").find("READY=1"), std::string::npos);

    const std::string f = file("allowed/f");
    // Service mode ignores "-allow", so even a file in the allowed folder is refused.
    EXPECT_EQ(roundTrip(m_socket, request(f)), kFailure + u16(f));

    // SIGTERM must end service mode with STOPPING=1 and exit code 0.
    ASSERT_EQ(::kill(static_cast<pid_t>(p->processId()), SIGTERM), 0);
    EXPECT_NE(nextNotification("STOPPING=1").find("STOPPING=1"), std::string::npos);
    ASSERT_TRUE(p->waitForFinished(5000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    ::close(notify);
}
