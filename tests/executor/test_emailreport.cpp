// The e-mail report in-process: the spooler's decision by level, the
// message from the settings, the protocol lines and mode "/18", each
// against a real SMTP server on loopback.
#include "executor/reports/emailreport.h"
#include "executor/run/executor.h"
#include "executor/run/exitaction.h"
#include "executor/run/progress.h"
#include "executor/spooler/spooler.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/notifier.h"
#include "platform/power.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "testsupport/ftpserver.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"
#include "testsupport/smtpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

// Every Notify call is dropped, so the spooler's notifications have no effect on what these tests
// check.
class NoNotifier final : public TNotifier
{
public:
    void Notify(int, int) override {}
};

// Short limits, so that the tests of dead servers stay quick.
constexpr TEmailReportTimeouts kTestTimeouts{2000, 2000, 10000};

// Each test, and each case in a loop, builds its own Fixture, so settings, protocol and mail
// account never carry over from one run to the next. The constructor prepares media set 1 with the
// caption "Platte" and writes the one source file that a queued job backs up.
struct Fixture
{
    Fixture()
    {
        // The store is configured and opened before any value is written to it.
        ConfigureFoundation(core);
        core.Open();
        core.WriteBool(MediaSetSection(1), u"SetupDone"_s, true);
        core.WriteBool(MediaSetSection(1), u"MediaEnabled"_s, true);
        // The report names the medium by this caption: the job line in SpoolerSendsByLevel expects
        // "Platte".
        core.WriteString(MediaSetSection(1), u"Caption"_s, u"Platte"_s);
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
        // The Files entry written by queueJob points at this file; its content does not matter to
        // the tests.
        sandbox.writeFile(u"src/a.txt"_s, "a");
    }
    // Reports need both the Options switch and a level. The "off" case in SpoolerSendsByLevel
    // writes the level alone and expects no mail.
    void enableReports(int level)
    {
        core.WriteBool(u"Options"_s, u"EmailReport"_s, true);
        core.WriteInteger(u"EmailReport"_s, u"Level"_s, level);
    }
    // Host, credentials and addresses go through WriteSecureValue, and AuthType is a plain
    // boolean. The To value holds two addresses separated by "; ". MessageFromTheSettings expects
    // them as two envelope recipients and joined with ", " in the header.
    void account(const QString& host, bool authType = true)
    {
        core.WriteSecureValue(u"EmailReport"_s, u"Host"_s, host);
        core.WriteSecureValue(u"EmailReport"_s, u"Username"_s, u"anna"_s);
        core.WriteSecureValue(u"EmailReport"_s, u"Password"_s, u"geheim"_s);
        core.WriteBool(u"EmailReport"_s, u"AuthType"_s, authType);
        core.WriteSecureValue(u"EmailReport"_s, u"From"_s, u"backup@example.org"_s);
        core.WriteSecureValue(u"EmailReport"_s, u"To"_s, u"anna@example.org; bea@example.org"_s);
    }
    // The server keeps its files under "smtp" in the sandbox, and the account is pointed at its
    // address. A failed start is only an EXPECT, so the server is still returned and the test goes
    // on to fail on the mails it expects.
    std::unique_ptr<cvtest::SmtpServer> startServer(const cvtest::SmtpServerOptions& options = {})
    {
        auto server = std::make_unique<cvtest::SmtpServer>(sandbox.path(u"smtp"_s), options);
        EXPECT_TRUE(server->isRunning()) << server->startError().toStdString();
        account(server->address());
        return server;
    }
    // Job "J" on media set 1, queued once.
    void queueJob()
    {
        // Job files sit in Config under the sandbox's data directory; mkpath creates that folder
        // when it is missing.
        const QString folder = sandbox.dataDir() + u"/Config/"_s;
        QDir().mkpath(folder);
        TIniFile job(folder + u"J.cvj"_s);
        job.WriteInteger(u"General"_s, u"Category"_s, 4);
        // The key is the source path in backslash form with "C:" in front. For example,
        // "/tmp/x/src/a.txt" becomes "C:\tmp\x\src\a.txt".
        job.WriteString(u"Files"_s, u"C:"_s + sandbox.path(u"src/a.txt"_s).replace(u'/', u'\\'), u"1"_s);
        job.WriteBool(TargetSection(1), u"Enabled"_s, true);
        // An ASSERT failing inside this void helper returns from the helper only, so the calling
        // test records the failure but keeps running.
        ASSERT_TRUE(job.UpdateFile());
        ASSERT_TRUE(AddSpoolerEntry(core, u"J"_s, stUser, u"11111"_s, QDateTime::currentDateTime()));
    }
    // "/11" with the target run replaced by its result.
    int runSpooler(bool targetSucceeds)
    {
        TSpoolerServices services;
        // The target step copies nothing and just returns the case's result. That result is all
        // the report needs to choose its wording and priority.
        services.runTarget = [targetSucceeds](TExecutor&, const QString&, int, const QDateTime&) {
            return targetSucceeds;
        };
        services.runReport = std::make_unique<TEmailReportSender>(kTestTimeouts);
        // No pause after the finish sound, so each spooler run ends without waiting.
        services.finishSoundPauseMs = 0;
        TModeRoutines routines;
        routines.spooler = std::make_unique<TSpooler>(std::move(services));
        // Mode "/11" runs the spooler routine, and its exit code goes back to the test.
        return run(std::move(routines), u"/11"_s);
    }
    int runTestMail()
    {
        TModeRoutines routines;
        // Only the testMail routine is set, and mode "/18" selects it.
        routines.testMail = std::make_unique<TEmailReportSender>(kTestTimeouts);
        return run(std::move(routines), u"/18"_s);
    }
    // A fresh executor gets the fixture's notifier, power control, progress and message display.
    // Power lines end up in powerLog and shown messages in messageLog, so tests read the outcome
    // from those buffers.
    int run(TModeRoutines routines, const QString& mode)
    {
        TExecutorServices es;
        es.notifier = &notifier;
        es.power = &power;
        es.progress = &progress;
        es.messages = &messages;
        TExecutor exec(std::move(es), std::move(routines));
        return exec.Run({mode});
    }
    QString protocolText() const { return sandbox.protocolText(); }
    // The trailing CRLF is checked and cut before splitting. So "a\r\n\r\nb\r\n" gives the three
    // lines "a", "", "b" rather than a fourth empty one.
    static QStringList bodyLines(const cvtest::ReceivedMail& mail)
    {
        QString body = mail.body;
        EXPECT_TRUE(body.endsWith(u"\r\n"_s));
        body.chop(2);
        return body.split(u"\r\n"_s);
    }

    // Members are built in declaration order, so the sandbox exists before the constructor body
    // configures core, and it is destroyed after core.
    cvtest::Sandbox sandbox;
    TFoundation core;
    NoNotifier notifier;
    QByteArray powerLog;
    // The lambda appends to powerLog, which is declared above and therefore already built.
    platform::DryRunPowerControl power{[this](const QByteArray& b) { powerLog += b; }};
    THeadlessProgress progress{[](const QByteArray&) {}, false};
    QByteArray messageLog;
    // No answers are prepared, and every shown message is appended to messageLog.
    TAnsweredMessageDisplay messages{{}, [this](const QByteArray& b) { messageLog += b; }};
};

// Protocol lines are matched with their leading digit and CRLF. kPlain has neither, so it also
// matches inside a longer line.
const QString kSent = u"5E-Mail-Benachrichtigung wurde versandt\r\n"_s;
const QString kFailed = u"2E-Mail-Benachrichtigung konnte nicht versandt werden\r\n"_s;
const QString kPlain = u"E-Mail-Zugangsdaten wurden unverschlüsselt übertragen"_s;

} // namespace

// A level alone does not switch reports on. Level 0 mails after a successful target, and level 1
// mails only after a failed one.
TEST(EmailReport, SpoolerSendsByLevel)
{
    struct Case
    {
        const char* name;
        int level; // -1: reports switched off
        bool targetSucceeds;
        bool mailed;
    };
    const Case cases[] = {
        {"off, target failed", -1, false, false},
        {"level 0, target succeeded", 0, true, true},
        {"level 1, target succeeded", 1, true, false},
        {"level 1, target failed", 1, false, true},
    };
    // A fresh fixture and server for each case, so the mail count belongs to this case alone.
    for (const Case& c : cases) {
        Fixture f;
        auto server = f.startServer();
        if (c.level >= 0)
            f.enableReports(c.level);
        else
            f.core.WriteInteger(u"EmailReport"_s, u"Level"_s, 0); // a level alone does not switch reports on
        f.queueJob();
        EXPECT_EQ(f.runSpooler(c.targetSucceeds), 0) << c.name;
        const QList<cvtest::ReceivedMail> mails = server->messages();
        // ASSERT_EQ inside the loop leaves the whole test on a mismatch, so later cases then do
        // not run.
        ASSERT_EQ(mails.size(), c.mailed ? 1 : 0) << c.name;
        EXPECT_EQ(f.protocolText().contains(kSent), c.mailed) << c.name;
        if (!c.mailed)
            continue;
        const cvtest::ReceivedMail& m = mails[0];
        // Highest priority only for a failed target.
        EXPECT_EQ(m.header(u"X-Priority"_s), c.targetSucceeds ? QString() : u"1 (Highest)"_s) << c.name;

        const QStringList lines = Fixture::bodyLines(m);
        // Seven lines: computer name, blank, start, blank, one line for the job, blank, end.
        ASSERT_EQ(lines.size(), 7) << c.name << ": " << m.body.toStdString();
        EXPECT_EQ(lines[0], u"Computername: "_s + ComputerName());
        EXPECT_EQ(lines[1], QString());
        // The line is compared with its own text from index 26 on, so only the 26-character prefix
        // "Datensicherung gestartet: " is really checked here.
        EXPECT_EQ(lines[2], u"Datensicherung gestartet: "_s + lines[2].mid(26));
        EXPECT_EQ(lines[3], QString());
        EXPECT_EQ(lines[4],
                  u"Auftrag \"J\" wurde auf Medium \"Platte\" "_s +
                      (c.targetSucceeds ? u"ausgeführt"_s : u"fehlerhaft oder unvollständig ausgeführt"_s));
        EXPECT_EQ(lines[5], QString());
        EXPECT_TRUE(lines[6].startsWith(u"Datensicherung beendet: "_s)) << lines[6].toStdString();
        // The start line must carry a time of the form hh:mm:ss.
        EXPECT_TRUE(lines[2].contains(QRegularExpression(u"\\d\\d:\\d\\d:\\d\\d"_s)))
            << lines[2].toStdString();
    }
}

// Level 0 with nothing queued still sends a mail.
TEST(EmailReport, MessageFromTheSettings)
{
    Fixture f;
    auto server = f.startServer();
    f.enableReports(0);
    f.runSpooler(true);
    const QList<cvtest::ReceivedMail> mails = server->messages();
    ASSERT_EQ(mails.size(), 1);
    const cvtest::ReceivedMail& m = mails[0];
    EXPECT_EQ(m.envelopeFrom, u"backup@example.org"_s);
    // The "; "-separated To setting arrives as two envelope recipients.
    EXPECT_EQ(m.envelopeTo, (QStringList{u"anna@example.org"_s, u"bea@example.org"_s}));
    EXPECT_EQ(m.header(u"From"_s), u"\"Corvane Backup v5\" <backup@example.org>"_s);
    EXPECT_EQ(m.header(u"Reply-To"_s), u"backup@example.org"_s);
    EXPECT_EQ(m.header(u"To"_s), u"anna@example.org, bea@example.org"_s);
    EXPECT_EQ(m.subject, u"E-Mail-Benachrichtigung"_s);
    EXPECT_EQ(m.header(u"X-Mailer"_s), u"Corvane Backup Mail Service (5.0)"_s);
    EXPECT_EQ(m.contentType, u"text/plain"_s);
    EXPECT_EQ(m.charset, u"iso-8859-1"_s);
    EXPECT_EQ(m.transferEncoding, u"base64"_s);
    // Nothing queued: the frame lines alone, and no priority.
    const QStringList lines = Fixture::bodyLines(m);
    ASSERT_EQ(lines.size(), 6) << m.body.toStdString();
    EXPECT_TRUE(lines[2].startsWith(u"Datensicherung gestartet: "_s));
    EXPECT_EQ(lines[4], QString());
    EXPECT_TRUE(lines[5].startsWith(u"Datensicherung beendet: "_s));
    EXPECT_FALSE(m.hasHeader(u"X-Priority"_s));
}

TEST(EmailReport, EncryptionAndAuthentication)
{
    struct Case
    {
        const char* name;
        cvtest::SmtpServerOptions server;
        bool authType;
        bool tls, authenticated, plainLine;
    };
    // With STARTTLS offered, the log-in runs over TLS and no plain-text line is written. A plain
    // server still gets AUTH, and the protocol warns once with kPlain. AuthType false sends no
    // AUTH and writes no warning, even without TLS.
    const Case cases[] = {
        {"STARTTLS offered, log-in", {.startTls = true, .auth = true}, true, true, true, false},
        {"plain server, log-in", {.auth = true}, true, false, true, true},
        {"AuthType false", {}, false, false, false, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto server = f.startServer(c.server);
        // startServer already wrote the account with AuthType true; it is written again with the
        // case's value.
        f.account(server->address(), c.authType);
        f.enableReports(0);
        f.runSpooler(true);
        const QList<cvtest::ReceivedMail> mails = server->messages();
        ASSERT_EQ(mails.size(), 1) << c.name << "\n" << f.protocolText().toStdString();
        EXPECT_EQ(mails[0].tls, c.tls) << c.name;
        EXPECT_EQ(mails[0].authenticated, c.authenticated) << c.name;
        // AUTH commands the server received: exactly one when logging in, none otherwise.
        EXPECT_EQ(server->commands(u"AUTH"_s).size(), c.authenticated ? 1 : 0) << c.name;
        const QString p = f.protocolText();
        EXPECT_EQ(p.count(kPlain), c.plainLine ? 1 : 0) << c.name;
        EXPECT_TRUE(p.contains(kSent)) << c.name;
    }
}

TEST(EmailReport, DeadServersGiveOneErrorLineWithinTheTimeOut)
{
    cvtest::StalledServer stalled;
    ASSERT_NE(stalled.port(), 0);
    // Three failing hosts: a port nobody listens on, a server that accepts but never answers, and
    // an empty host.
    const QString hosts[] = {
        u"127.0.0.1:"_s + QString::number(cvtest::unusedPort()),
        u"127.0.0.1:"_s + QString::number(stalled.port()),
        QString(), // no server set up
    };
    for (const QString& host : hosts) {
        Fixture f;
        f.account(host);
        f.enableReports(0);
        // A shutdown exit action is set, so the test can check it still runs after the failed
        // mail.
        f.core.WriteInteger(InfoSection, u"SpoolerExitAction"_s, eaShutdown);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(f.runSpooler(true), 0) << host.toStdString();
        // 8000 ms lies below the last test limit of 10000, so a sender that waited that limit out
        // fails here.
        EXPECT_LT(timer.elapsed(), 8000) << host.toStdString();
        const QString p = f.protocolText();
        EXPECT_EQ(p.count(kFailed), 1) << host.toStdString();
        // Only one line starting "2E-Mail-" appears, so the failure is reported once.
        EXPECT_EQ(p.count(u"2E-Mail-"_s), 1) << host.toStdString();
        EXPECT_FALSE(p.contains(kSent)) << host.toStdString();
        EXPECT_TRUE(p.contains(u"5Ursache: "_s)) << host.toStdString();
        // The exit action still runs after a failed report.
        EXPECT_TRUE(p.contains(u"4Computer wird heruntergefahren\r\n"_s)) << host.toStdString();
        // The dry-run power control logged the shutdown request.
        EXPECT_FALSE(f.powerLog.isEmpty()) << host.toStdString();
    }
}

TEST(EmailReport, TestMessageMode)
{
    // Reports switched off: "/18" sends anyway.
    {
        Fixture f;
        auto server = f.startServer({.startTls = true, .auth = true});
        // Exit code 0 even though reports are switched off in this fixture.
        EXPECT_EQ(f.runTestMail(), 0);
        const QList<cvtest::ReceivedMail> mails = server->messages();
        ASSERT_EQ(mails.size(), 1);
        EXPECT_EQ(Fixture::bodyLines(mails[0]),
                  (QStringList{u"Computername: "_s + ComputerName(), QString(),
                               u"Dies ist eine Testnachricht des Benachrichtigungssystems."_s}));
        EXPECT_TRUE(mails[0].tls);
        EXPECT_FALSE(mails[0].hasHeader(u"X-Priority"_s));
        // The result is shown as a message with a full stop, besides the protocol line.
        EXPECT_TRUE(f.messageLog.contains("MESSAGE: E-Mail-Benachrichtigung wurde versandt.\n"))
            << f.messageLog.constData();
        EXPECT_TRUE(f.protocolText().contains(kSent));
    }
    {
        Fixture f;
        // A port nobody listens on: the connection fails, yet the exit code is still 0.
        f.account(u"127.0.0.1:"_s + QString::number(cvtest::unusedPort()));
        EXPECT_EQ(f.runTestMail(), 0);
        EXPECT_TRUE(f.messageLog.contains("MESSAGE: E-Mail-Benachrichtigung konnte nicht versandt werden.\n"))
            << f.messageLog.constData();
        EXPECT_EQ(f.protocolText().count(kFailed), 1);
    }
}

// The real program. Enabled once cvexec has the "/18" routine built in.
TEST(EmailReport, TestMessageThroughCvexec)
{
    Fixture f;
    auto server = f.startServer({.startTls = true, .auth = true});
    // The 60000 argument bounds the wait. The checks then need the program to have finished,
    // exited with 0 and printed the result on its error stream.
    const cvtest::ProgramResult r =
        cvtest::runProgram(cvtest::programPath(u"cvexec"_s), {u"/18"_s}, {}, 60000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("MESSAGE: E-Mail-Benachrichtigung wurde versandt.\n")) << r.err.constData();
    const QList<cvtest::ReceivedMail> mails = server->messages();
    ASSERT_EQ(mails.size(), 1);
    // value(2) yields an empty string on a shorter body, so a short mail fails the comparison
    // instead of indexing out of range.
    EXPECT_EQ(Fixture::bodyLines(mails[0]).value(2),
              u"Dies ist eine Testnachricht des Benachrichtigungssystems."_s);
    EXPECT_TRUE(mails[0].tls);
    EXPECT_TRUE(f.protocolText().contains(kSent));
}
