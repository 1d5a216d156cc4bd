// The SMTP client and the MIME message against a real aiosmtpd server; the
// server reads every message back with Python's own e-mail parser.
#include "net/mailmessage.h"
#include "net/smtpclient.h"
#include "testsupport/ftpserver.h"
#include "testsupport/sandbox.h"
#include "testsupport/smtpserver.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace cv;
using namespace cvtest;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds one message used by most tests: one recipient without and one with a display name, and a
// body with an empty line, Latin-1 letters outside ASCII and a 200-character line. Together these
// exercise charset choice, line breaks and base64 wrapping.
TMailMessage sampleMessage()
{
    TMailMessage m;
    m.mailer = u"Corvane Backup Mail Service (5.0)"_s;
    m.subject = u"E-Mail-Benachrichtigung"_s;
    m.from = {u"Corvane Backup v5"_s, u"backup@example.org"_s};
    m.replyTo = u"backup@example.org"_s;
    m.recipients = {{QString(), u"anna@example.org"_s}, {u"Bea Bauer"_s, u"bea@example.org"_s}};
    m.bodyLines = {u"Computername: PC-1"_s, QString(),
                   u"Auftrag \"Bürodaten\" wurde auf Medium \"Platte\" ausgeführt"_s,
                   QString(u'x').repeated(200)};
    return m;
}

class SmtpClientTest : public testing::Test
{
protected:
    // Takes address and account from the server. totalTimeoutMs caps a whole send at 20 s. The
    // notice callback counts each plain-text login into plainNotices.
    void start(const SmtpServerOptions& options = {})
    {
        server = std::make_unique<SmtpServer>(box.path(u"smtp"_s), options);
        ASSERT_TRUE(server->isRunning()) << server->startError().toStdString();
        TSmtpSettings s;
        s.host = server->host();
        s.port = server->port();
        s.userName = options.user;
        s.password = options.password;
        s.connectTimeoutMs = 5000;
        s.replyTimeoutMs = 5000;
        s.totalTimeoutMs = 20000;
        client.setSettings(s);
        client.setPlainLoginNotice([this] { ++plainNotices; });
    }
    // Read-modify-write, so every field set in start() survives the edit.
    void change(const std::function<void(TSmtpSettings&)>& edit)
    {
        TSmtpSettings s = client.settings();
        edit(s);
        client.setSettings(s);
    }
    // EXPECT rather than ASSERT: with no message, value(0) returns a default ReceivedMail and the
    // later checks fail instead of crashing.
    ReceivedMail onlyMessage() const
    {
        const QList<ReceivedMail> all = server->messages();
        EXPECT_EQ(all.size(), 1);
        return all.value(0);
    }

    Sandbox box;
    std::unique_ptr<SmtpServer> server;
    TSmtpClient client;
    int plainNotices = 0;
};

TEST_F(SmtpClientTest, MessageFieldsAsTheReceiverReadsThem)
{
    start();
    TMailMessage message = sampleMessage();
    ASSERT_TRUE(client.send(message)) << client.lastError().toStdString();
    message.priority = TMailPriority::Highest;
    // The same message goes out a second time with the highest priority; each send is its own
    // message.
    ASSERT_TRUE(client.send(message)) << client.lastError().toStdString();

    const QList<ReceivedMail> mails = server->messages();
    ASSERT_EQ(mails.size(), 2);
    const ReceivedMail& m = mails[0];
    // The envelope carries bare addresses, while the headers keep display names in quotes.
    EXPECT_EQ(m.envelopeFrom, u"backup@example.org"_s);
    EXPECT_EQ(m.envelopeTo, (QStringList{u"anna@example.org"_s, u"bea@example.org"_s}));
    EXPECT_EQ(m.header(u"X-Mailer"_s), u"Corvane Backup Mail Service (5.0)"_s);
    EXPECT_EQ(m.subject, u"E-Mail-Benachrichtigung"_s);
    EXPECT_EQ(m.header(u"From"_s), u"\"Corvane Backup v5\" <backup@example.org>"_s);
    EXPECT_EQ(m.header(u"Reply-To"_s), u"backup@example.org"_s);
    EXPECT_EQ(m.header(u"To"_s), u"anna@example.org, \"Bea Bauer\" <bea@example.org>"_s);
    EXPECT_EQ(m.header(u"MIME-Version"_s), u"1.0"_s);
    EXPECT_TRUE(m.hasHeader(u"Date"_s));
    EXPECT_TRUE(m.hasHeader(u"Message-ID"_s));
    EXPECT_EQ(m.contentType, u"text/plain"_s);
    // All body text fits Latin-1, so iso-8859-1 is chosen, with base64 as the transfer encoding.
    EXPECT_EQ(m.charset, u"iso-8859-1"_s);
    EXPECT_EQ(m.transferEncoding, u"base64"_s);
    // Body lines are joined with CRLF and end with one more CRLF.
    EXPECT_EQ(m.body, sampleMessage().bodyLines.join(u"\r\n"_s) + u"\r\n"_s);
    // Normal priority is the receiver's default: no priority headers.
    EXPECT_FALSE(m.hasHeader(u"X-Priority"_s));
    EXPECT_FALSE(m.hasHeader(u"Importance"_s));
    // Base64 lines stay within the 76 characters of MIME.
    for (const QByteArray& line : m.raw.split('\n'))
        EXPECT_LE(line.size(), 78) << line.constData();

    // Highest priority is written as three headers for different mail readers.
    EXPECT_EQ(mails[1].header(u"X-Priority"_s), u"1 (Highest)"_s);
    EXPECT_EQ(mails[1].header(u"Importance"_s), u"High"_s);
    EXPECT_EQ(mails[1].header(u"X-MSMail-Priority"_s), u"High"_s);
}

TEST_F(SmtpClientTest, TextOutsideLatin1IsNotLost)
{
    start();
    TMailMessage message = sampleMessage();
    // The subject holds characters outside Latin-1 and is long enough to be folded; the receiver
    // must get it back unchanged.
    message.subject = u"Prüfung ✓ für Ωmega-Auftrag mit einem recht langen Betreff, der umbrochen wird"_s;
    message.bodyLines = {u"Auftrag \"Ωmega €\" wurde ausgeführt"_s};
    ASSERT_TRUE(client.send(message)) << client.lastError().toStdString();
    const ReceivedMail m = onlyMessage();
    // Text outside Latin-1 switches the charset to utf-8.
    EXPECT_EQ(m.charset, u"utf-8"_s);
    EXPECT_EQ(m.body, u"Auftrag \"Ωmega €\" wurde ausgeführt\r\n"_s);
    EXPECT_EQ(m.subject, message.subject);
}

TEST_F(SmtpClientTest, StartTlsThenAuthentication)
{
    // The server offers STARTTLS and requires authentication.
    start({.startTls = true, .auth = true});
    ASSERT_TRUE(client.send(sampleMessage())) << client.lastError().toStdString();
    EXPECT_TRUE(client.wasEncrypted());
    EXPECT_EQ(plainNotices, 0);
    const QStringList auth = server->commands(u"AUTH"_s);
    ASSERT_EQ(auth.size(), 1);
    // The server's AUTH log entry ends in tls=1, showing that the account was sent after STARTTLS.
    EXPECT_TRUE(auth[0].endsWith(u"tls=1"_s)) << auth[0].toStdString();
    EXPECT_EQ(server->commands(u"STARTTLS"_s).size(), 1);
    const ReceivedMail m = onlyMessage();
    EXPECT_TRUE(m.tls);
    EXPECT_TRUE(m.authenticated);
}

TEST_F(SmtpClientTest, PlainServerGetsTheAccountWithOneNoticePerConnection)
{
    // Without STARTTLS the account still goes out in plain text. Each send opens its own
    // connection and raises one notice.
    start({.auth = true});
    ASSERT_TRUE(client.send(sampleMessage())) << client.lastError().toStdString();
    EXPECT_FALSE(client.wasEncrypted());
    EXPECT_EQ(plainNotices, 1);
    ASSERT_TRUE(client.send(sampleMessage()));
    EXPECT_EQ(plainNotices, 2);
    EXPECT_EQ(server->connectionCount(), 2);
    EXPECT_TRUE(server->commands(u"STARTTLS"_s).isEmpty());
    for (const ReceivedMail& m : server->messages())
        EXPECT_TRUE(m.authenticated);
}

TEST_F(SmtpClientTest, WithoutAuthenticationNoAccountIsSent)
{
    start();
    // With authentication off, no AUTH is sent and so no plain-login notice arises.
    change([](TSmtpSettings& s) { s.authenticate = false; });
    ASSERT_TRUE(client.send(sampleMessage())) << client.lastError().toStdString();
    EXPECT_TRUE(server->commands(u"AUTH"_s).isEmpty());
    EXPECT_EQ(plainNotices, 0);
    EXPECT_EQ(server->messages().size(), 1);
}

// The server logs a closed connection a moment after the client let go.
bool allConnectionsClosed(const SmtpServer& server)
{
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms for at most 3 s. The result is false if no connection was ever made, so a
    // client that never connected cannot pass.
    while (server.closedCount() < server.connectionCount() && t.elapsed() < 3000)
        QThread::msleep(20);
    return server.connectionCount() > 0 && server.closedCount() == server.connectionCount();
}

// A failure after the greeting still ends the connection.
TEST_F(SmtpClientTest, RefusalsFailTheSendAndDisconnect)
{
    struct Case
    {
        const char* name;
        SmtpServerOptions options;
        std::function<void(TSmtpSettings&)> settings;
        std::function<void(TMailMessage&)> message;
        int replyCode;
    };
    // 535 is a refused login; 530 means the server requires authentication the client did not
    // attempt. In the third case one refused recipient among two accepted ones (550) fails the
    // whole send.
    const Case cases[] = {
        {"wrong password", {.auth = true}, [](TSmtpSettings& s) { s.password = u"falsch"_s; }, {}, 535},
        {"authentication switched off",
         {.auth = true},
         [](TSmtpSettings& s) { s.authenticate = false; },
         {},
         530},
        {"recipient refused",
         {},
         {},
         [](TMailMessage& m) {
             m.recipients.append({QString(), u"abgelehnt@example.org"_s});
         },
         550},
    };
    for (const Case& c : cases) {
        // A sandbox and server per case make messages and counts start fresh; assigning the new
        // server destroys the previous one.
        Sandbox local;
        server = std::make_unique<SmtpServer>(local.path(u"smtp"_s), c.options);
        ASSERT_TRUE(server->isRunning()) << c.name;
        TSmtpSettings s;
        s.host = server->host();
        s.port = server->port();
        s.userName = c.options.user;
        s.password = c.options.password;
        s.replyTimeoutMs = 5000;
        if (c.settings)
            c.settings(s);
        client.setSettings(s);
        TMailMessage m = sampleMessage();
        if (c.message)
            c.message(m);
        EXPECT_FALSE(client.send(m)) << c.name;
        EXPECT_EQ(client.lastReplyCode(), c.replyCode) << c.name;
        EXPECT_FALSE(client.lastError().isEmpty()) << c.name;
        // Nothing is delivered, not even to the accepted recipients of the refused-recipient case.
        EXPECT_TRUE(server->messages().isEmpty()) << c.name;
        EXPECT_TRUE(allConnectionsClosed(*server)) << c.name;
    }
}

TEST_F(SmtpClientTest, RequiredTlsSendsNothingToAPlainServer)
{
    start({.auth = true});
    // Requiring TLS against a server without STARTTLS must fail before any account data or
    // envelope is sent, and raises no notice.
    change([](TSmtpSettings& s) { s.tls = TSmtpTls::Require; });
    EXPECT_FALSE(client.send(sampleMessage()));
    EXPECT_TRUE(server->commands(u"AUTH"_s).isEmpty());
    EXPECT_TRUE(server->commands(u"MAIL"_s).isEmpty());
    EXPECT_EQ(plainNotices, 0);
}

TEST_F(SmtpClientTest, UnusableMessagesAreRefusedBeforeConnecting)
{
    start();
    // No recipient, an empty sender, and line breaks in an address or the reply-to all fail the
    // send.
    const std::function<void(TMailMessage&)> edits[] = {
        [](TMailMessage& m) { m.recipients.clear(); },
        [](TMailMessage& m) { m.from.address.clear(); },
        // A line break would smuggle a second envelope command or header.
        [](TMailMessage& m) { m.recipients[0].address = u"anna@example.org>\r\nRCPT TO:<eve@example.org"_s; },
        [](TMailMessage& m) { m.replyTo = u"a@b.de\r\nBcc: eve@example.org"_s; },
    };
    for (const auto& edit : edits) {
        TMailMessage m = sampleMessage();
        edit(m);
        EXPECT_FALSE(client.send(m));
        EXPECT_FALSE(client.lastError().isEmpty());
    }
    // None of the refused messages opened a connection.
    EXPECT_EQ(server->connectionCount(), 0);
    // Header text with line breaks is flattened, not passed on.
    TMailMessage m = sampleMessage();
    // A line break in the subject does not refuse the send; the receiver gets no Bcc header.
    m.subject = u"Betreff\r\nBcc: eve@example.org"_s;
    ASSERT_TRUE(client.send(m));
    EXPECT_FALSE(onlyMessage().hasHeader(u"Bcc"_s));
}

TEST(SmtpClient, UnreachableServersFailWithinTheTimeOut)
{
    StalledServer stalled;
    ASSERT_NE(stalled.port(), 0);
    struct Case
    {
        const char* name;
        quint16 port;
        bool cancelWhileWaiting;
        qint64 limitMs;
    };
    // The first case fails fast because nothing listens. The second waits out the 2000 ms reply
    // timeout. The third has a 30000 ms reply timeout, but the idle callback returns true on its
    // first call and false on its second, so the send must stop within 4 s.
    const Case cases[] = {
        {"nothing listens", unusedPort(), false, 3000},
        {"no greeting", stalled.port(), false, 6000},
        {"cancelled while waiting", stalled.port(), true, 4000},
    };
    for (const Case& c : cases) {
        TSmtpSettings s;
        s.host = u"127.0.0.1"_s;
        s.port = c.port;
        s.connectTimeoutMs = 2000;
        s.replyTimeoutMs = c.cancelWhileWaiting ? 30000 : 2000;
        s.totalTimeoutMs = 30000;
        TSmtpClient client(s);
        int idleCalls = 0;
        client.setIdle([&] {
            ++idleCalls;
            return !c.cancelWhileWaiting || idleCalls < 2;
        });
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(client.send(sampleMessage())) << c.name;
        EXPECT_LT(timer.elapsed(), c.limitMs) << c.name;
        EXPECT_EQ(client.lastReplyCode(), 0) << c.name;
        EXPECT_FALSE(client.lastError().isEmpty()) << c.name;
        // The idle callback runs at least once in each case, even when nothing listens.
        EXPECT_GT(idleCalls, 0) << c.name;
    }
}

TEST(SmtpClient, HostWithPort)
{
    struct Case
    {
        QString text;
        QString host;
        quint16 port;
    };
    // Blanks are trimmed. A missing, unreadable, zero or out-of-range port gives 25; 70000 in 16
    // bits would be 70000 - 65536 = 4464. Brackets mark an IPv6 host with a port, and a bare "::1"
    // is not split at its colons.
    const Case cases[] = {
        {u"mail.example.org"_s, u"mail.example.org"_s, 25},
        {u" mail.example.org:587 "_s, u"mail.example.org"_s, 587},
        {u"mail.example.org:"_s, u"mail.example.org"_s, 25},
        {u"mail.example.org:abc"_s, u"mail.example.org"_s, 25},
        {u"mail.example.org:70000"_s, u"mail.example.org"_s, 25}, // never wraps to 4464
        {u"mail.example.org:0"_s, u"mail.example.org"_s, 25},
        {u"[::1]:2525"_s, u"::1"_s, 2525},
        {u"[::1]"_s, u"::1"_s, 25},
        {u"::1"_s, u"::1"_s, 25},
    };
    for (const Case& c : cases) {
        QString host;
        quint16 port = 0;
        SplitSmtpHost(c.text, host, port);
        EXPECT_EQ(host, c.host) << c.text.toStdString();
        EXPECT_EQ(port, c.port) << c.text.toStdString();
    }
}

TEST(SmtpClient, AddressLists)
{
    struct Case
    {
        QString text;
        QList<TMailAddress> expected;
    };
    // Both ';' and ',' separate addresses, blanks are trimmed and empty items are skipped. A
    // quoted display name may hold commas and escaped quotes, and an unquoted name before
    // <address> is kept too.
    const Case cases[] = {
        {u"anna@example.org"_s, {{{}, u"anna@example.org"_s}}},
        {u" a@x.de; b@y.de ,c@z.de;"_s, {{{}, u"a@x.de"_s}, {{}, u"b@y.de"_s}, {{}, u"c@z.de"_s}}},
        {u"Bea <b@y.de>, \"Cox, C.\" <c@z.de>"_s, {{u"Bea"_s, u"b@y.de"_s}, {u"Cox, C."_s, u"c@z.de"_s}}},
        {u"\"Say \\\"hi\\\"\" <d@w.de>"_s, {{u"Say \"hi\""_s, u"d@w.de"_s}}},
        {u" ; , "_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMailAddressList(c.text), c.expected) << c.text.toStdString();
}

} // namespace
