#pragma once

#include "testsupport/scriptserver.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace cvtest {

struct SmtpServerOptions
{
    // STARTTLS offered (not required), with a self-signed certificate made
    // for the run.
    bool startTls = false;
    // AUTH (PLAIN, LOGIN) offered, also without TLS, and required before
    // MAIL. Without it the server offers no AUTH at all.
    bool auth = false;
    QString user = QStringLiteral("anna");
    QString password = QStringLiteral("geheim");
    // RCPT TO an address containing this text is refused with 550.
    QString refusedRecipient = QStringLiteral("abgelehnt");
};

// A message as the server received it, read back by Python's own e-mail
// parser, so the checks do not rest on our encoder.
struct ReceivedMail
{
    QString envelopeFrom;
    QStringList envelopeTo;
    bool tls = false;
    bool authenticated = false;
    QList<QPair<QString, QString>> headers; // raw header lines, in order
    QString subject;                        // RFC 2047 decoded
    QString contentType;                    // "text/plain"
    QString charset;                        // as declared
    QString transferEncoding;               // as declared, lower case
    QString body;                           // transfer-decoded, then charset-decoded
    QByteArray raw;

    // Value of the first header of that name (case-insensitive); empty when absent.
    QString header(const QString& name) const;
    bool hasHeader(const QString& name) const;
};

// A real SMTP server (aiosmtpd under /usr/bin/python3) on 127.0.0.1 with a
// free port. Every command it receives is logged with the connection's TLS
// state ("EHLO name tls=0", "AUTH PLAIN tls=1"; AUTH without its data), and
// every message is kept for the tests. Stopped when the object goes away.
class SmtpServer
{
public:
    explicit SmtpServer(const QString& workDir, const SmtpServerOptions& options = {});
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    bool isRunning() const { return m_server.port() != 0; }
    QString startError() const { return m_server.error(); }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_server.port(); }
    // "127.0.0.1:port", as the settings hold it.
    QString address() const;
    const SmtpServerOptions& options() const { return m_options; }

    QStringList commands() const { return m_server.commands(); }
    QStringList commands(const QString& verb) const { return m_server.commands(verb); }
    int connectionCount() const { return m_server.count(QStringLiteral("CONNECT")); }
    // Connections the server saw closed (by either side).
    int closedCount() const { return m_server.count(QStringLiteral("DISCONNECT")); }
    QList<ReceivedMail> messages() const;

private:
    SmtpServerOptions m_options;
    QString m_workDir;
    ScriptServer m_server;
};

} // namespace cvtest
