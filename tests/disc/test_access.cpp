// The disc engine's client of the drive access service, against QKDAccess -debug.
#include "disc/accessclient.h"
#include "testsupport/programs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace cv::disc;

namespace {

// Permission bits of the ACL's "other" entry.
int otherBits(const QString& path)
{
    // acl_get_file reads the access ACL of the path; when it cannot be read the helper returns -1
    // at once, and a caller can tell that apart from a real 0.
    acl_t acl = acl_get_file(QFile::encodeName(path).constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return -1;
    // bits stays -1 when the ACL has no ACL_OTHER entry. acl_get_entry returns 1 while there are
    // entries, 0 at the end and -1 on error, so the loop stops in both of the last two cases.
    int bits = -1;
    acl_entry_t e;
    for (int more = acl_get_entry(acl, ACL_FIRST_ENTRY, &e); more == 1;
         more = acl_get_entry(acl, ACL_NEXT_ENTRY, &e)) {
        acl_tag_t tag;
        acl_get_tag_type(e, &tag);
        if (tag != ACL_OTHER)
            continue;
        acl_permset_t ps;
        acl_get_permset(e, &ps);
        // The entry's rights are packed like one octal digit: read 4, write 2, execute 1. For
        // example, rw- gives 6. The tests expect 0 before the service acts and 7 after it grants.
        bits = (acl_get_perm(ps, ACL_READ) ? 4 : 0) | (acl_get_perm(ps, ACL_WRITE) ? 2 : 0) |
               (acl_get_perm(ps, ACL_EXECUTE) ? 1 : 0);
    }
    acl_free(acl);
    return bits;
}

// Each test gets a temporary root holding an "allowed" folder and the service socket path. A
// service started by a test is stopped in TearDown.
class disc_access : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // The canonical path resolves symlinks in the temporary path, so every path built from
        // m_root is in resolved form. The granted answer text is compared against such a path.
        m_root = QDir(m_tmp.path()).canonicalPath();
        m_allowed = m_root + u"/allowed"_s;
        ASSERT_TRUE(QDir().mkpath(m_allowed));
        m_socket = m_root + u"/QKDAccessU"_s;
    }
    void TearDown() override
    {
        // The service is terminated first and killed only if it is still running after 5 s. The
        // final wait reaps the process before the QProcess is destroyed.
        if (m_service.state() != QProcess::NotRunning) {
            m_service.terminate();
            if (!m_service.waitForFinished(5000))
                m_service.kill();
            m_service.waitForFinished(2000);
        }
    }
    void startService()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These are systemd's notification variables. They are removed so the child started here
        // does not act on a notify socket it may have inherited.
        env.remove(u"NOTIFY_SOCKET"_s);
        env.remove(u"SYSTEMD_EXEC_PID"_s);
        m_service.setProcessEnvironment(env);
        m_service.start(cvtest::programPath(u"QKDAccess"_s),
                        {u"-debug"_s, u"-pipe"_s, m_socket, u"-allow"_s, m_allowed});
        ASSERT_TRUE(m_service.waitForStarted(5000));
        // The loop polls up to 100 times, with 50 ms between tries, until the socket file exists
        // and a probe request is answered. The probe lies outside the allowed folder, so only its
        // reached flag counts and the probe changes no file.
        for (int i = 0; i < 100; ++i) {
            if (QFile::exists(m_socket) && requestDeviceAccess(m_root + u"/probe"_s, m_socket, 2000).reached)
                return;
            QThread::msleep(50);
        }
        FAIL() << "service did not listen: " << m_service.readAllStandardError().toStdString();
    }
    QString file(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // The new file gets owner read and write only, so its ACL "other" entry starts at 0, as
        // the test checks before asking.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    QTemporaryDir m_tmp;
    QString m_root, m_allowed, m_socket;
    QProcess m_service;
};

TEST_F(disc_access, request_is_answered_by_the_service)
{
    startService();
    const QString image = file(m_allowed + u"/disc.iso"_s);
    EXPECT_EQ(otherBits(image), 0);
    // No time-out is passed here, so the client's default wait applies.
    const AccessAnswer granted = requestDeviceAccess(image, m_socket);
    EXPECT_TRUE(granted.reached);
    EXPECT_TRUE(granted.granted);
    EXPECT_EQ(granted.text, u"SUCCESS - ScsiAccess was able to modify "_s + image);
    EXPECT_EQ(otherBits(image), 7);

    // The same request for a file directly under the root, outside the allowed folder, reaches the
    // service but is refused, and the rights stay 0.
    const QString outside = file(m_root + u"/outside.iso"_s);
    const AccessAnswer refused = requestDeviceAccess(outside, m_socket);
    EXPECT_TRUE(refused.reached);
    EXPECT_FALSE(refused.granted);
    EXPECT_TRUE(refused.text.startsWith(u"FAILURE"_s));
    EXPECT_EQ(otherBits(outside), 0);
}

TEST_F(disc_access, no_service_is_a_quick_refusal)
{
    // No socket file exists at this path, so the request fails without any service being reached.
    EXPECT_FALSE(requestDeviceAccess(u"/dev/sr0"_s, m_root + u"/none"_s).reached);
    // A socket nobody answers on: the wait ends with the time-out.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    // A SOCK_SEQPACKET listener is bound with a backlog of 1 and never accepts. A connect can
    // succeed, but no answer ever comes.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_socket);
    // The size + 1 copies the path's terminating NUL into sun_path.
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    QElapsedTimer t;
    t.start();
    // With a 300 ms time-out the refusal must come well under the 3000 ms bound.
    EXPECT_FALSE(requestDeviceAccess(u"/dev/sr0"_s, m_socket, 300).reached);
    EXPECT_LT(t.elapsed(), 3000);
    ::close(fd);
}

TEST_F(disc_access, pipe_name_from_the_environment)
{
    // A name in named-pipe form is mapped to the same name under /run/QKDAccess, while an absolute
    // path is taken as it stands. Unsetting the variable gives the default QKDAccessU socket.
    qputenv("CORVANE_QKDACCESS_PIPE", "\\\\.\\pipe\\Other");
    EXPECT_EQ(accessSocketPath(), u"/run/QKDAccess/Other"_s);
    qputenv("CORVANE_QKDACCESS_PIPE", "/tmp/x.sock");
    EXPECT_EQ(accessSocketPath(), u"/tmp/x.sock"_s);
    qunsetenv("CORVANE_QKDACCESS_PIPE");
    EXPECT_EQ(accessSocketPath(), u"/run/QKDAccess/QKDAccessU"_s);
}

TEST_F(disc_access, open_retries_once_after_the_service_granted)
{
    // The test runs as root, for whom every node is accessible: the
    // accessibility probe is replaced, the service is real.
    startService();
    const QString image = file(m_allowed + u"/disc.iso"_s);
    const QString outside = file(m_root + u"/outside.iso"_s);
    const struct
    {
        const char* name;
        QString node;
        QList<bool> opens; // what each open() call returns
        bool accessible;
        int wantOpens;
        bool want;
    } cases[] = {
        {"opens at once", image, {true}, false, 1, true},
        {"accessible but failing: no question", image, {false, true}, true, 1, false},
        {"denied, granted, second open works", image, {false, true}, false, 2, true},
        {"denied, granted, second open fails too", image, {false, false}, false, 2, false},
        {"denied and refused: no second open", outside, {false, true}, false, 1, false},
    };
    // Each case starts a fresh open counter. The open callback returns the case's entry at that
    // index and then increments, and QList::value gives false past the end. For example, {false,
    // true} yields false, then true.
    for (const auto& c : cases) {
        int opens = 0;
        AccessRetry retry;
        // The accessibility probe is faked from the case, but ask goes to the real service. That
        // service grants only for files under m_allowed, so "outside" is always refused.
        retry.accessible = [&](const QString&) { return c.accessible; };
        retry.ask = [&](const QString& node) { return requestDeviceAccess(node, m_socket).granted; };
        const bool ok = openWithAccessRetry(
            c.node, [&] { return c.opens.value(opens++, false); }, retry);
        EXPECT_EQ(ok, c.want) << c.name;
        EXPECT_EQ(opens, c.wantOpens) << c.name;
    }
}

} // namespace
