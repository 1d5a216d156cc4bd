/*
 * Starts an aiosmtpd server through ScriptServer and reads back what it received. The embedded
 * script logs connections and commands to smtpserver.log, which is the file the stem "smtpserver"
 * makes ScriptServer read. It stores each message as mailNNN.eml plus a parsed mailNNN.json, and
 * messages() turns those JSON files into ReceivedMail values in arrival order. The constructor's
 * argument list must keep the order in which the script unpacks sys.argv.
 */
#include "testsupport/smtpserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cvtest {

namespace {

const char kSmtpServerScript[] = R"PY(
import asyncio, email, email.header, email.policy, json, os, ssl, sys, threading
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

workdir, user, password, starttls, auth, refused, cert, key = sys.argv[1:9]
log = open(os.path.join(workdir, "smtpserver.log"), "a", buffering=1)
counter = [0]

def parsed(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    payload = msg.get_payload(decode=True) or b""
    charset = msg.get_content_charset() or ""
    return {
        "headers": [[k, v] for k, v in msg.items()],
        "subject": str(email.header.make_header(email.header.decode_header(msg.get("Subject", "")))),
        "contentType": msg.get_content_type(),
        "charset": charset,
        "transferEncoding": (msg.get("Content-Transfer-Encoding") or "").lower(),
        "body": payload.decode(charset or "ascii", errors="replace"),
    }

class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if auth != "1":
            responses = [r for r in responses if not r.startswith("250-AUTH")]
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if refused and refused in address:
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        counter[0] += 1
        base = os.path.join(workdir, "mail%03d" % counter[0])
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        info = parsed(envelope.original_content)
        info.update({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                     "tls": session.ssl is not None, "auth": session.authenticated is True})
        with open(base + ".tmp", "w") as f:
            json.dump(info, f)
        os.rename(base + ".tmp", base + ".json")
        return "250 OK"

def authenticator(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == user.encode() and data.password == password.encode()
    log.write("AUTHRESULT %s\n" % ("ok" if ok else "denied"))
    return AuthResult(success=ok, handled=False)

class LoggingSMTP(SMTP):
    async def _handle_client(self):
        log.write("CONNECT\n")
        await super()._handle_client()

    def connection_lost(self, error):
        log.write("DISCONNECT\n")
        super().connection_lost(error)

def logged(name):
    orig = getattr(SMTP, "smtp_" + name)
    async def f(self, arg):
        shown = (arg or "").split(" ")[0] if name == "AUTH" else (arg or "")
        log.write("CMD %s tls=%d\n" % ((name + " " + shown).strip(), 1 if self.session.ssl is not None else 0))
        return await orig(self, arg)
    setattr(LoggingSMTP, "smtp_" + name, f)
for n in ("EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT", "RSET", "NOOP"):
    logged(n)

context = None
if starttls == "1":
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

def factory():
    kw = dict(tls_context=context, require_starttls=False, auth_require_tls=False)
    if auth == "1":
        kw.update(auth_required=True, authenticator=authenticator)
    return LoggingSMTP(Handler(), **kw)

# End with the test process: its end closes our standard input.
def watch_parent():
    sys.stdin.read()
    os._exit(0)

async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    threading.Thread(target=watch_parent, daemon=True).start()
    await server.serve_forever()

asyncio.run(main())
)PY";

QString str(const QJsonObject& o, const char* key)
{
    // A missing key or a non-string value gives an empty string.
    return o.value(QLatin1StringView(key)).toString();
}

} // namespace

QString ReceivedMail::header(const QString& name) const
{
    // The first match wins: with two "Received" headers, the earlier line's value is returned.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool ReceivedMail::hasHeader(const QString& name) const
{
    // Tells an absent header apart from one whose value is empty, which header() cannot do.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

SmtpServer::SmtpServer(const QString& workDir, const SmtpServerOptions& options)
    : m_options(options), m_workDir(workDir), m_server(workDir, QStringLiteral("smtpserver"))
{
    // Both paths go to the script even without STARTTLS. The script loads them only when its
    // starttls flag is "1".
    const QString cert = m_server.filePath(QStringLiteral("smtpcert.pem"));
    const QString key = m_server.filePath(QStringLiteral("smtpkey.pem"));
    // A failed certificate leaves the server unstarted: port() stays 0, isRunning() is false and
    // startError() holds openssl's message.
    if (options.startTls && !m_server.makeCertificate(cert, key))
        return;
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // The return value is dropped; success shows in port() and failure in startError().
    m_server.start(QByteArray(kSmtpServerScript), {workDir, options.user, options.password, flag(options.startTls),
                                         flag(options.auth), options.refusedRecipient, cert, key});
}

QString SmtpServer::address() const
{
    return host() + QLatin1Char(':') + QString::number(port());
}

QList<ReceivedMail> SmtpServer::messages() const
{
    QList<ReceivedMail> out;
    const QDir work(m_workDir);
    // Reads the folder anew on each call, so messages that arrive between calls appear.
    for (const QString& name : work.entryList({QStringLiteral("mail*.json")}, QDir::Files, QDir::Name)) {
        QFile f(work.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Invalid JSON gives an empty object, and the message then comes out with empty fields.
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ReceivedMail m;
        m.envelopeFrom = str(o, "from");
        for (const QJsonValue& v : o.value(QLatin1StringView("to")).toArray())
            m.envelopeTo.append(v.toString());
        m.tls = o.value(QLatin1StringView("tls")).toBool();
        m.authenticated = o.value(QLatin1StringView("auth")).toBool();
        for (const QJsonValue& v : o.value(QLatin1StringView("headers")).toArray()) {
            const QJsonArray pair = v.toArray();
            // A pair with fewer than two entries gives empty strings for the missing parts.
            m.headers.append({pair.at(0).toString(), pair.at(1).toString()});
        }
        m.subject = str(o, "subject");
        m.contentType = str(o, "contentType");
        m.charset = str(o, "charset");
        m.transferEncoding = str(o, "transferEncoding");
        m.body = str(o, "body");
        // "mail001.json" chopped by five becomes "mail001", so the raw copy is "mail001.eml". If
        // that file cannot be opened, raw stays empty.
        QFile raw(work.filePath(name.chopped(5) + QStringLiteral(".eml")));
        if (raw.open(QIODevice::ReadOnly))
            m.raw = raw.readAll();
        out.append(m);
    }
    return out;
}

} // namespace cvtest
