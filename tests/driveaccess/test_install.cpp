// "-install" and "-remove" against a fake systemctl and a temporary unit folder.
#include "driveaccess/servicecontrol.h"
#include "testsupport/programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cv::driveaccess;

namespace {

// Records its arguments, one call a line; "is-active" reports the state kept
// in a file, "stop" takes FAKE_STOP_SECONDS and then leaves FAKE_STOP_STATE.
const char* kFakeSystemctl = R"(#!/bin/sh
echo "$*" >> "$FAKE_LOG"
case "$1" in
is-active)
    state=$(cat "$FAKE_STATE" 2>/dev/null || echo inactive)
    echo "$state"
    [ "$state" = active ] && exit 0
    exit 3 ;;
stop)
    sleep "${FAKE_STOP_SECONDS:-0}"
    echo "${FAKE_STOP_STATE:-inactive}" > "$FAKE_STATE"
    exit "${FAKE_STOP_RC:-0}" ;;
enable) exit "${FAKE_ENABLE_RC:-0}" ;;
disable) exit "${FAKE_DISABLE_RC:-0}" ;;
*) exit 0 ;;
esac
)";

// exitCode stays -1 when the program did not finish in time.
struct RunResult
{
    int exitCode = -1;
    QByteArray out;
};

class driveaccess_install : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // The unit folder, the call log, the state file and the fake systemctl all live in the
        // test's temporary folder.
        m_units = m_tmp.filePath(QStringLiteral("units"));
        ASSERT_TRUE(QDir().mkpath(m_units));
        m_unitFile = m_units + QStringLiteral("/QKDAccess.service");
        m_log = m_tmp.filePath(QStringLiteral("calls.log"));
        m_state = m_tmp.filePath(QStringLiteral("state"));
        const QString fake = m_tmp.filePath(QStringLiteral("systemctl"));
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFakeSystemctl);
        f.close();
        // Owner execute permission lets the program run the script directly.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // The system environment is kept so that PATH still finds the sh tools the script calls.
        // The CORVANE_ variables point the program at the fake folder and systemctl.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("CORVANE_UNIT_DIR"), m_units);
        m_env.insert(QStringLiteral("CORVANE_SYSTEMCTL"), fake);
        m_env.insert(QStringLiteral("FAKE_LOG"), m_log);
        m_env.insert(QStringLiteral("FAKE_STATE"), m_state);
    }

    RunResult run(const QString& mode)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(cvtest::programPath(QStringLiteral("QKDAccess")), {mode});
        RunResult r;
        // The 20-second limit covers the remove case whose fake stop sleeps. On timeout the child
        // is killed and exitCode stays -1.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        return r;
    }

    QByteArray calls() const
    {
        QFile f(m_log);
        // A missing log means systemctl was never called, which gives an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The fake's is-active reads this file; without it the fake reports inactive.
    void setState(const char* state)
    {
        QFile f(m_state);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(state);
    }

    void writeUnit(const QByteArray& content)
    {
        QFile f(m_unitFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir m_tmp;
    QString m_units;
    QString m_unitFile;
    QString m_log;
    QString m_state;
    QProcessEnvironment m_env;
};

} // namespace

TEST_F(driveaccess_install, installWritesAndEnablesTheUnit)
{
    const RunResult r = run(QStringLiteral("-install"));
    EXPECT_EQ(r.out, QByteArray("QKDAccess installed.\n"));
    EXPECT_EQ(r.exitCode, 0);
    // The log keeps call order, so daemon-reload must come before enable.
    EXPECT_EQ(calls(), QByteArray("daemon-reload\nenable QKDAccess.service\n"));

    QFile f(m_unitFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray unit = f.readAll();
    const QByteArray program =
        QFileInfo(cvtest::programPath(QStringLiteral("QKDAccess"))).canonicalFilePath().toUtf8();
    // Each expected line is wrapped in newlines so it must appear as a whole line, not inside a
    // longer one.
    for (const QByteArray& line :
         {QByteArray("ExecStart=\"") + program + "\"", QByteArray("Type=notify"), QByteArray("User=root"),
          QByteArray("Restart=on-failure"), QByteArray("RuntimeDirectory=QKDAccess"),
          QByteArray("ProtectSystem=strict"), QByteArray("WantedBy=multi-user.target")})
        EXPECT_TRUE(unit.contains("\n" + line + "\n")) << line.constData();
    // The unit file must not be writable by other users.
    EXPECT_EQ(QFileInfo(m_unitFile).permissions() & QFileDevice::WriteOther, 0);
    // Hidden is included so a leftover dot-named temporary file would also be found.
    EXPECT_TRUE(QDir(m_units).entryList(QDir::Files | QDir::Hidden) ==
                QStringList{QStringLiteral("QKDAccess.service")})
        << "temporary file left behind";
}

TEST_F(driveaccess_install, installFailures)
{
    // An existing unit is never overwritten and systemctl is not asked.
    writeUnit("[Service]\nExecStart=/somewhere/else\n");
    RunResult r = run(QStringLiteral("-install"));
    // The error is printed as text followed by the errno in hex; 0x11 is EEXIST.
    EXPECT_EQ(r.out, QByteArray("CreateService failed - File exists (0x11)\n"));
    EXPECT_NE(r.exitCode, 0);
    // An empty log shows the existing file is detected before any systemctl call.
    EXPECT_EQ(calls(), QByteArray());
    QFile kept(m_unitFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("[Service]\nExecStart=/somewhere/else\n"));
    kept.close();
    // The unit file is removed so the next step starts without one.
    QFile::remove(m_unitFile);

    // A failed enable takes the unit file back.
    m_env.insert(QStringLiteral("FAKE_ENABLE_RC"), QStringLiteral("1"));
    r = run(QStringLiteral("-install"));
    EXPECT_TRUE(r.out.startsWith("CreateService failed - ")) << r.out.constData();
    EXPECT_TRUE(r.out.endsWith("enable QKDAccess.service exited with status 1 (0x1)\n")) << r.out.constData();
    EXPECT_FALSE(QFile::exists(m_unitFile));
    // The second daemon-reload follows the removal of the unit file after the failed enable.
    EXPECT_EQ(calls(), QByteArray("daemon-reload\nenable QKDAccess.service\ndaemon-reload\n"));

    // No unit folder: the service manager cannot be reached.
    m_env.insert(QStringLiteral("CORVANE_UNIT_DIR"), m_tmp.filePath(QStringLiteral("missing")));
    // The test expects the slash form to reach the same install path and to fail on the missing
    // unit folder.
    r = run(QStringLiteral("/INSTALL"));
    EXPECT_EQ(r.out, QByteArray("OpenSCManager failed - No such file or directory (0x2)\n"));
}

TEST_F(driveaccess_install, removeStopsDisablesAndDeletes)
{
    struct Case
    {
        const char* what;
        const char* state; // before "-remove"
        const char* stopSeconds;
        const char* stateAfterStop;
        const char* out; // a pattern: the dots depend on how long the stop takes
        QByteArray calls;
    };
    const Case cases[] = {
        {"not running", "inactive", "0", "inactive", "QKDAccess removed\\.\n",
         "is-active QKDAccess.service\ndisable QKDAccess.service\ndaemon-reload\n"},
        {"failed earlier", "failed", "0", "failed", "QKDAccess removed\\.\n",
         "is-active QKDAccess.service\ndisable QKDAccess.service\ndaemon-reload\n"},
        {"running, slow to stop", "active", "1.5", "inactive",
         "Stopping QKDAccess\\.\\.+\nQKDAccess stopped\\.\nQKDAccess removed\\.\n",
         "is-active QKDAccess.service\nstop QKDAccess.service\nis-active QKDAccess.service\n"
         "disable QKDAccess.service\ndaemon-reload\n"},
        {"running, does not stop", "active", "0", "active",
         "Stopping QKDAccess\\.\nQKDAccess failed to stop\\.\nQKDAccess removed\\.\n",
         "is-active QKDAccess.service\nstop QKDAccess.service\nis-active QKDAccess.service\n"
         "disable QKDAccess.service\ndaemon-reload\n"},
    };
    for (const auto& c : cases) {
        // The log is cleared and the unit rewritten because the previous case deleted the unit.
        QFile::remove(m_log);
        writeUnit("[Service]\n");
        setState(c.state);
        m_env.insert(QStringLiteral("FAKE_STOP_SECONDS"), QString::fromLatin1(c.stopSeconds));
        m_env.insert(QStringLiteral("FAKE_STOP_STATE"), QString::fromLatin1(c.stateAfterStop));
        const RunResult r = run(QStringLiteral("-remove"));
        // anchoredPattern makes the whole output match, not just a part of it.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(QString::fromLatin1(c.out)));
        EXPECT_TRUE(pattern.match(QString::fromUtf8(r.out)).hasMatch())
            << c.what << ": " << r.out.constData();
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(calls(), c.calls) << c.what;
        EXPECT_FALSE(QFile::exists(m_unitFile)) << c.what;
    }
}

TEST_F(driveaccess_install, removeFailures)
{
    // No unit file exists yet, so the program reports ENOENT without calling systemctl.
    RunResult r = run(QStringLiteral("-remove"));
    EXPECT_EQ(r.out, QByteArray("OpenService failed - No such file or directory (0x2)\n"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(calls(), QByteArray());

    // A unit that cannot be disabled stays.
    writeUnit("[Service]\n");
    m_env.insert(QStringLiteral("FAKE_DISABLE_RC"), QStringLiteral("1"));
    r = run(QStringLiteral("-remove"));
    // The failed disable's status is appended to the DeleteService message.
    EXPECT_TRUE(r.out.startsWith("DeleteService failed - ")) << r.out.constData();
    EXPECT_TRUE(r.out.endsWith("disable QKDAccess.service exited with status 1 (0x1)\n"))
        << r.out.constData();
    EXPECT_TRUE(QFile::exists(m_unitFile));

    // A systemctl that cannot be started is reported with the system's error.
    m_env.insert(QStringLiteral("CORVANE_SYSTEMCTL"), m_tmp.filePath(QStringLiteral("no-such-systemctl")));
    r = run(QStringLiteral("-remove"));
    EXPECT_EQ(r.out, QByteArray("DeleteService failed - No such file or directory (0x2)\n"));
}

TEST(driveaccess_unit, execStartIsQuotedForSystemd)
{
    // The path contains a space, a percent sign, a dollar sign and double quotes.
    const std::string unit = unitFileText("/opt/my dir/100%/$HOME/\"q\"/QKDAccess");
    // systemd expands % specifiers and $ variables in ExecStart, so they are doubled. Embedded
    // quotes are backslash-escaped, and the whole path is quoted because of the space.
    EXPECT_NE(unit.find("\nExecStart=\"/opt/my dir/100%%/$$HOME/\\\"q\\\"/QKDAccess\"\n"), std::string::npos)
        << unit;
}
