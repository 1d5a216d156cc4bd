/*
 * FTP client built on one reused libcurl easy handle. Every operation fills a Request (URL, quote
 * commands, file or buffer for data) and hands it to perform. perform sets every handle option
 * anew, runs the request, and its debug callback files each server reply into the request as a
 * Reply, from which the callers judge success with commandsSucceeded. The client keeps its own
 * current folder (m_cwd) apart from where the server stands (m_serverCwd) and sends only absolute
 * paths. connect must succeed first; the other operations fail without a session.
 */
#include "net/ftpclient.h"

#include "net/curlsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>

#include <curl/curl.h>

#include <cctype>
#include <cstdio>

namespace cv {

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks libcurl's run-time version, not the headers it was built with, so the result matches the
// library actually loaded.
bool activeTlsBroken()
{
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    return v && v->version_num >= 0x075700 && v->version_num < 0x080000;
}

// Any C0 control character or DEL counts; a CR or LF in a path could end the FTP command line
// early and start another command.
bool hasControlChars(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Folder in a 257 reply: "/a ""b""" is current directory.
std::optional<QString> pwdPath(const QString& text)
{
    // Takes the text between the first quote and its closing quote, turning each doubled quote
    // into one; without a closing quote the result is nullopt.
    const qsizetype open = text.indexOf(u'"');
    if (open < 0)
        return std::nullopt;
    QString out;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == u'"') {
            if (i + 1 < text.size() && text[i + 1] == u'"') {
                out += u'"';
                ++i;
                continue;
            }
            return out;
        }
        out += text[i];
    }
    return std::nullopt;
}

QString parentOf(const QString& absolute)
{
    // Trailing slashes go first, keeping a lone "/": "/a/b/" gives "/a", and "/a" or "/" give "/".
    QString p = absolute;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash <= 0 ? u"/"_s : p.left(slash);
}

QString commandVerb(const QByteArray& command)
{
    return QString::fromLatin1(curl::CommandVerb(command));
}

} // namespace

// Owns the easy handle and the buffer libcurl writes its error text into; the static functions are
// the C callbacks, given the client or the current Request as user pointer.
struct TFtpClient::Curl
{
    CURL* handle = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    ~Curl()
    {
        if (handle)
            curl_easy_cleanup(handle);
    }

    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        static_cast<TFtpClient*>(self)->onDebug(type, data, size);
        return 0;
    }
    static size_t write(char* data, size_t size, size_t count, void* request);
    static size_t read(char* data, size_t size, size_t count, void* request);
    static int progress(void* request, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow);
};

// One libcurl run: what to send, where data goes, and afterwards the result and the replies the
// debug callback filed for this run.
struct TFtpClient::Request
{
    QString url;
    QStringList quote;     // sent before the transfer
    QStringList postQuote; // sent after a completed transfer
    QByteArray customRequest;
    bool transfer = false; // false: commands only

    QFile* uploadFrom = nullptr;
    qint64 uploadSize = 0;
    QFile* downloadTo = nullptr;
    qint64 resumeFrom = 0;
    QByteArray* listing = nullptr;
    // Set by the read and write callbacks when the local side fails; perform then reports a local
    // error over libcurl's code.
    bool localError = false;
    const TFtpProgress* progress = nullptr;
    bool cancelled = false;

    CURLcode result = CURLE_OK;
    // True when libcurl opened a control connection during this run, that is, logged in again.
    bool newConnection = false;

    struct Reply
    {
        QString command; // verb of the command answered, empty for a greeting
        int code = 0;
        QString text;
    };
    QList<Reply> replies;

    // Searches from the end, so if a verb was sent twice the later reply is returned.
    const Reply* replyTo(QStringView verb) const
    {
        for (auto it = replies.crbegin(); it != replies.crend(); ++it)
            if (it->command == verb)
                return &*it;
        return nullptr;
    }
};

// A listing collects everything in memory; otherwise the whole chunk must reach the file.
// Returning 0 makes libcurl abort, and localError marks the failure as local.
size_t TFtpClient::Curl::write(char* data, size_t size, size_t count, void* p)
{
    auto* r = static_cast<Request*>(p);
    const qint64 n = static_cast<qint64>(size * count);
    if (r->listing) {
        r->listing->append(data, n);
        return size * count;
    }
    if (r->downloadTo && r->downloadTo->write(data, n) == n)
        return size * count;
    r->localError = true;
    return 0;
}

// A read of 0 bytes is end of file for libcurl; a failed read, or no file at all, aborts the
// upload.
size_t TFtpClient::Curl::read(char* data, size_t size, size_t count, void* p)
{
    auto* r = static_cast<Request*>(p);
    const qint64 n = r->uploadFrom ? r->uploadFrom->read(data, static_cast<qint64>(size * count)) : -1;
    if (n < 0) {
        r->localError = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(n);
}

// Uploads report against the local file size. Downloads add resumeFrom to both counts, so a
// resumed file shows its whole progress: resuming at 400 of 1000 with 100 received reports 500 of
// 1000; with no size from the server the total is -1.
int TFtpClient::Curl::progress(void* p, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t ulNow)
{
    auto* r = static_cast<Request*>(p);
    if (!r->progress || !*r->progress)
        return 0;
    bool go = true;
    if (r->uploadFrom)
        go = (*r->progress)(ulNow, r->uploadSize);
    else if (r->downloadTo)
        go = (*r->progress)(r->resumeFrom + dlNow, dlTotal > 0 ? r->resumeFrom + dlTotal : -1);
    if (!go)
        r->cancelled = true;
    // A nonzero return makes libcurl abort the transfer; cancelled lets perform name the reason.
    return go ? 0 : 1;
}

TFtpClient::TFtpClient()
{
    curl::GlobalInit();
}

TFtpClient::~TFtpClient()
{
    disconnect();
}

// A change of server, port, account, TLS, certificate or proxy drops the live session; other
// settings, such as timeouts or passive mode, take effect on the next request over the same
// connection. Port 0 counts as 21.
void TFtpClient::setSettings(const TFtpSettings& s)
{
    const TFtpSettings& o = m_settings;
    const bool sameServer = s.host == o.host && (s.port ? s.port : 21) == (o.port ? o.port : 21)
                            && s.userName == o.userName && s.password == o.password && s.tls == o.tls
                            && s.verifyPeer == o.verifyPeer && s.caFile == o.caFile && s.proxy.kind == o.proxy.kind
                            && s.proxy.host == o.proxy.host && s.proxy.port == o.proxy.port
                            && s.proxy.userName == o.proxy.userName && s.proxy.password == o.proxy.password;
    if (m_session && !sameServer)
        disconnect();
    m_settings = s;
}

void TFtpClient::resetReply()
{
    m_replyCode = 0;
    m_replyText.clear();
    m_error.clear();
}

QString TFtpClient::temporaryNameFor(const QString& remotePath)
{
    return remotePath + u".~part"_s;
}

bool TFtpClient::checkPath(const QString& path)
{
    if (hasControlChars(path)) {
        // CR and LF become spaces so the rejected path shows on one line.
        m_error = u"Ungültiger Pfad (Steuerzeichen): "_s + QString(path).replace(u'\r', u' ').replace(u'\n', u' ');
        return false;
    }
    return true;
}

bool TFtpClient::ensureConnected()
{
    if (m_session)
        return true;
    m_error = u"Keine Verbindung zum FTP-Server"_s;
    return false;
}

QString TFtpClient::absolutePath(const QString& path) const
{
    // Relative paths are joined to m_cwd, or to "/" when no folder is known; an empty path is that
    // folder itself. Example: cwd "/data" and "x.txt" give "/data/x.txt".
    if (path.startsWith(u'/'))
        return path;
    QString base = m_cwd.isEmpty() ? u"/"_s : m_cwd;
    if (path.isEmpty())
        return base;
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + path;
}

QString TFtpClient::urlFor(const QString& absolute, bool folder) const
{
    QString host = m_settings.host;
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    QString url = u"ftp://"_s + host + u':' + QString::number(m_settings.port ? m_settings.port : 21) + u'/';
    // A second "/" makes the path absolute for libcurl, which then never
    // changes folders itself: the server's folder stays the one we set.
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& p : parts)
        path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(p));
    url += path.isEmpty() ? u"/"_s : path;
    if (folder && !url.endsWith(u'/'))
        url += u'/';
    return url;
}

void TFtpClient::onDebug(int type, const char* data, size_t size)
{
    // CV_FTP_TRACE=1 shows the dialogue on stderr for diagnosis (passwords masked).
    static const bool trace = qEnvironmentVariableIntValue("CV_FTP_TRACE") != 0;
    if (trace && (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN || type == CURLINFO_TEXT)) {
        QByteArray line(data, static_cast<qsizetype>(size));
        if (line.startsWith("PASS "))
            line = "PASS ****\r\n";
        const char* mark = type == CURLINFO_HEADER_OUT ? "> " : type == CURLINFO_HEADER_IN ? "< " : "* ";
        fprintf(stderr, "ftp %s%s", mark, line.trimmed().append('\n').constData());
    }
    // The request being performed collects the replies; m_collect points to it.
    if (type == CURLINFO_HEADER_OUT) {
        // Each command sent becomes m_lastCommand, the verb its reply is filed under; a USER sent
        // before TLS is up marks a plain-text log-in.
        const QByteArray cmd(data, static_cast<qsizetype>(size));
        m_lastCommand = commandVerb(cmd.trimmed());
        if (m_lastCommand == u"USER" && !m_connTls)
            m_plainLogin = true;
        return;
    }
    if (type != CURLINFO_HEADER_IN)
        return;
    // Incoming chunks may split or join reply lines; only whole lines are passed on, and the rest
    // waits in m_inBuffer.
    m_inBuffer.append(data, static_cast<qsizetype>(size));
    qsizetype nl;
    while ((nl = m_inBuffer.indexOf('\n')) >= 0) {
        QByteArray line = m_inBuffer.left(nl);
        m_inBuffer.remove(0, nl + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        onReplyLine(line);
    }
}

// A line "ddd-" opens a multi-line reply, which ends at a line starting with the same code
// followed by a space or nothing; lines in between are kept whole, and lines without a code
// outside a reply are ignored. Example: "211-Features", " MLSD", "211 End" give code 211 with text
// "Features", " MLSD", "End" joined by CRLF.
void TFtpClient::onReplyLine(const QByteArray& line)
{
    const bool coded = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0]))
                       && std::isdigit(static_cast<unsigned char>(line[1]))
                       && std::isdigit(static_cast<unsigned char>(line[2]));
    if (m_multiCode.isEmpty()) {
        if (!coded)
            return;
        if (line.size() > 3 && line[3] == '-') {
            m_multiCode = line.left(3);
            m_multiLines = {line.mid(4)};
            return;
        }
        m_multiLines = {line.size() > 4 ? line.mid(4) : QByteArray()};
    } else {
        if (!(line.startsWith(m_multiCode) && (line.size() == 3 || line[3] == ' '))) {
            m_multiLines.append(line);
            return;
        }
        m_multiLines.append(line.size() > 4 ? line.mid(4) : QByteArray());
    }
    const int code = (coded ? line.left(3) : m_multiCode).toInt();
    m_multiCode.clear();
    QStringList texts;
    for (const QByteArray& l : std::as_const(m_multiLines))
        texts.append(QString::fromUtf8(l));
    m_multiLines.clear();

    QString command = m_lastCommand;
    if (code == 220) {
        // A greeting: a new control connection, not yet under TLS.
        command.clear();
        m_connTls = false;
        m_lastCommand.clear();
    }
    // Only a 234 answer to AUTH puts the control connection under TLS; m_connTls decides whether a
    // later USER counts as a plain log-in.
    if (command == u"AUTH")
        m_connTls = code == 234;
    m_replyCode = code;
    m_replyText = texts.join(u"\r\n"_s);
    // m_collect is set only while perform runs, so replies outside a request update only the last
    // reply.
    if (m_collect)
        m_collect->replies.append({command, code, m_replyText});
}

bool TFtpClient::perform(Request& r)
{
    // Made on first use and kept across requests so libcurl can reuse its control connection;
    // disconnect drops it.
    if (!m_curl) {
        m_curl = std::make_unique<Curl>();
        m_curl->handle = curl_easy_init();
        if (!m_curl->handle) {
            m_curl.reset();
            m_error = u"libcurl konnte nicht initialisiert werden"_s;
            return false;
        }
    }
    CURL* h = m_curl->handle;
    // A reset keeps the live connection; every request states all its options.
    curl_easy_reset(h);
    const TFtpSettings& s = m_settings;
    const QByteArray url = r.url.toUtf8();
    const QByteArray user = s.userName.toUtf8();
    const QByteArray password = s.password.toUtf8();
    const QByteArray caFile = s.caFile.toUtf8();
    const QByteArray proxyHost = s.proxy.host.toUtf8();
    const QByteArray proxyUser = s.proxy.userName.toUtf8();
    const QByteArray proxyPassword = s.proxy.password.toUtf8();
    // "*": libcurl drops a connection after a refused quote command; we
    // judge the replies ourselves and keep the connection.
    curl::TStringList quote;
    curl::TStringList postQuote;
    // The quote lists stay alive until curl_easy_perform returns, because they are locals of this
    // function.
    for (const QString& c : r.quote)
        quote.append((u'*' + c).toUtf8());
    for (const QString& c : r.postQuote)
        postQuote.append((u'*' + c).toUtf8());

    // Cleared so a message from an earlier request is not reported for this one.
    m_curl->error[0] = 0;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_curl->error);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());

    // Timeouts of zero or less become 1 ms or 1 s, never libcurl's 0.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, s.connectTimeoutMs)));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, curl::WholeSeconds(s.readTimeoutMs));
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(std::max(1, s.readTimeoutMs)));
    // A transfer slower than 1 byte per second for the read timeout is aborted.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, curl::WholeSeconds(s.readTimeoutMs));
    // Long uploads leave the control connection idle; keep routers from dropping it.
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);

    // libcurl sends no CWD of its own; together with absolute URLs only this client moves the
    // server between folders.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // libcurl 7.87 and 7.88 accept an active-mode data connection of a TLS
    // session without its TLS layer and send the file in plain text (the
    // server then refuses it). Such sessions transfer in passive mode.
    const bool tlsSession = s.tls == TFtpTls::Require || (s.tls == TFtpTls::Try && m_encrypted);
    const bool active = !s.passive && !(tlsSession && activeTlsBroken());
    // "-" lets libcurl pick the local address for active mode; nullptr selects passive mode.
    curl_easy_setopt(h, CURLOPT_FTPPORT, active ? "-" : nullptr);
    // In passive mode libcurl connects to the control connection's host, not the address in the
    // PASV reply.
    curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);

    const long ssl = s.tls == TFtpTls::Off ? CURLUSESSL_NONE
                     : s.tls == TFtpTls::Try ? CURLUSESSL_TRY
                                              : CURLUSESSL_ALL;
    curl_easy_setopt(h, CURLOPT_USE_SSL, ssl);
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    // Under TLS 1.3 a server sends its session tickets after the handshake,
    // also on a data connection. libcurl 7.88 never reads them on an upload
    // and closes the connection with them unread: the kernel then resets it
    // and the server drops the file's last records, while both sides report
    // success. TLS 1.2 sends its tickets within the handshake.
    curl_easy_setopt(h, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_DEFAULT | CURL_SSLVERSION_MAX_TLSv1_2));
    // Host verification level 2 checks that the certificate's name matches the host; both checks
    // go off together.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, s.verifyPeer ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, s.verifyPeer ? 2L : 0L);
    if (s.verifyPeer && !caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());

    // Only proxy.ini decides about a proxy; *_proxy variables are not ours.
    long proxyType = -1;
    switch (s.proxy.kind) {
    case 1:
        proxyType = CURLPROXY_HTTP;
        break;
    case 2:
        proxyType = CURLPROXY_SOCKS4;
        break;
    case 3:
        proxyType = CURLPROXY_SOCKS5_HOSTNAME;
        break;
    default:
        break;
    }
    // With no proxy kind or host, an empty CURLOPT_PROXY turns off any proxy libcurl would take
    // from the environment.
    if (proxyType >= 0 && !proxyHost.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxyHost.constData());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(s.proxy.port));
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, proxyType);
        // An HTTP proxy is passed through with a CONNECT tunnel so the FTP dialogue goes
        // unchanged.
        curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, proxyType == CURLPROXY_HTTP ? 1L : 0L);
        if (!proxyUser.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }

    // Verbose stays on for every request: the debug callback is the only path by which replies
    // reach onReplyLine, not just the trace.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Curl::debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);

    // A command-only request logs in if needed, runs its quote commands and transfers nothing.
    curl_easy_setopt(h, CURLOPT_NOBODY, r.transfer ? 0L : 1L);
    if (!r.customRequest.isEmpty())
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.customRequest.constData());
    if (quote.get())
        curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
    if (postQuote.get())
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, postQuote.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Curl::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    if (r.uploadFrom) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Curl::read);
        curl_easy_setopt(h, CURLOPT_READDATA, &r);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(r.uploadSize));
    }
    // The server starts sending at resumeFrom; the local file is opened for appending.
    if (r.resumeFrom > 0)
        curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(r.resumeFrom));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Curl::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &r);

    // Reply parsing state belongs to one request; a half-read reply from a failed request must not
    // run into this one.
    m_inBuffer.clear();
    m_multiCode.clear();
    m_multiLines.clear();
    m_plainLogin = false;
    m_collect = &r;
    r.result = curl_easy_perform(h);
    m_collect = nullptr;

    // NUM_CONNECTS counts connections made in this run; 0 means the old control connection was
    // reused.
    long connects = 0;
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
    r.newConnection = connects > 0;
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK)
        socket = CURL_SOCKET_BAD;
    // ACTIVESOCKET tells whether libcurl still holds a live connection afterwards; connect fails
    // without one.
    m_connected = socket != CURL_SOCKET_BAD;
    m_encrypted = m_connected && m_connTls;
    if (r.newConnection) {
        // A new control connection starts in the log-in folder.
        const char* entry = nullptr;
        curl_easy_getinfo(h, CURLINFO_FTP_ENTRY_PATH, &entry);
        // Falls back to "/" when the server gave no entry path or one that is not absolute.
        m_entry = entry && *entry == '/' ? QString::fromUtf8(entry) : u"/"_s;
        m_serverCwd = m_entry;
    }
    // Reported once per request in which USER went out before TLS was up.
    if (m_plainLogin) {
        m_plainLogin = false;
        if (m_plainNotice)
            m_plainNotice();
    }

    // Success needs both libcurl's CURLE_OK and no local error.
    if (r.result == CURLE_OK && !r.localError)
        return true;
    // Cancel, then local error, then libcurl's own text, preferring its error buffer over the
    // generic text for the code.
    if (r.cancelled)
        m_error = u"Übertragung abgebrochen"_s;
    else if (r.localError)
        m_error = u"Lokaler Dateifehler"_s;
    else
        m_error = QString::fromUtf8(m_curl->error[0] ? m_curl->error : curl_easy_strerror(r.result));
    return false;
}

bool TFtpClient::commandsSucceeded(const Request& r, const QStringList& commands)
{
    // The commands were the last ones sent, so theirs are the last replies.
    const qsizetype first = r.replies.size() - commands.size();
    // Fewer replies than commands: not every command was answered.
    if (first < 0) {
        m_error = u"Keine Antwort des FTP-Servers"_s;
        return false;
    }
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const Request::Reply& rep = r.replies[first + i];
        // Each reply must carry its command's verb, so a missing answer cannot pass a later reply
        // off as the answer to an earlier command.
        if (rep.command != commandVerb(commands[i].toUtf8())) {
            m_error = u"Keine Antwort des FTP-Servers auf "_s + commandVerb(commands[i].toUtf8());
            return false;
        }
        // Codes from 400 up are refusals; the refusing reply becomes the one callers see.
        if (rep.code >= 400) {
            m_replyCode = rep.code;
            m_replyText = rep.text;
            m_error = u"Befehl abgelehnt: "_s + rep.command;
            return false;
        }
    }
    return true;
}

bool TFtpClient::runCommands(const QStringList& commands)
{
    Request r;
    // Command-only on the root URL: every command carries an absolute path, so the URL's folder
    // plays no part.
    r.url = urlFor(u"/"_s, true);
    r.quote = commands;
    return perform(r) && commandsSucceeded(r, commands);
}

bool TFtpClient::connect()
{
    if (isConnected()) {
        m_error = u"Die Verbindung besteht bereits"_s;
        return false;
    }
    resetReply();
    if (m_settings.host.trimmed().isEmpty()) {
        m_error = u"Kein FTP-Server angegeben"_s;
        return false;
    }
    // Whitespace, control characters and the URL's path, query, fragment and user separators are
    // refused, since the host is pasted into the URL.
    for (QChar c : m_settings.host)
        if (c.isSpace() || QStringView(u"/\\?#@").contains(c) || c.unicode() < 0x20) {
            m_error = u"Ungültiger Servername"_s;
            return false;
        }
    // Start clean: a handle of an earlier session may hold a dead connection.
    disconnect();

    Request r;
    r.url = urlFor(u"/"_s, true);
    // Features tell whether MLSD is there; UTF-8 names where the server knows them.
    r.quote = {u"FEAT"_s, u"OPTS UTF8 ON"_s};
    const bool ok = perform(r);
    // Reset before reading FEAT, so a server without FEAT or without MLST or MLSD gets LIST.
    m_mlsd = false;
    if (const Request::Reply* feat = r.replyTo(u"FEAT"); feat && feat->code == 211) {
        for (QStringView line : QStringView(feat->text).split(u"\r\n"_s)) {
            const QStringView f = line.trimmed();
            if (f.startsWith(u"MLST", Qt::CaseInsensitive) || f.startsWith(u"MLSD", Qt::CaseInsensitive))
                m_mlsd = true;
        }
    }
    // The log-in answer is the one callers want to see.
    const Request::Reply* login = r.replyTo(u"PASS");
    if (!login)
        login = r.replyTo(u"USER");
    if (ok && login) {
        m_replyCode = login->code;
        m_replyText = login->text;
    }
    // A failure, or a connection libcurl did not keep, ends in disconnect so no half-made session
    // remains.
    if (!ok || !m_connected) {
        disconnect();
        return false;
    }
    m_session = true;
    // The client's folder starts at the log-in folder perform recorded.
    m_cwd = m_entry;
    return true;
}

void TFtpClient::disconnect()
{
    // Cleaning up the handle sends QUIT on a live connection and closes it.
    m_curl.reset();
    // All connection state goes, so the next connect starts from the server's greeting.
    m_session = false;
    m_connected = false;
    m_encrypted = false;
    m_connTls = false;
    m_lastCommand.clear();
    m_cwd.clear();
    m_serverCwd.clear();
    m_entry.clear();
}

bool TFtpClient::folderCommand(const QString& command, const QString& fallback)
{
    resetReply();
    if (!ensureConnected())
        return false;
    Request r;
    QStringList commands;
    // At most two runs: a second only when the first ran without a leading CWD, libcurl logged in
    // anew during it, and the log-in folder differs from m_cwd; perform has then set m_serverCwd
    // to the log-in folder, so the retry leads with CWD.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The server must stand where we think before a relative command.
        const bool based = m_serverCwd != m_cwd;
        commands = based ? QStringList{u"CWD "_s + m_cwd, command, u"PWD"_s} : QStringList{command, u"PWD"_s};
        r = Request();
        r.url = urlFor(u"/"_s, true);
        r.quote = commands;
        if (!perform(r))
            return false;
        // Logged in anew during this very request: the command ran in the
        // log-in folder, not in ours. Once more from the right place.
        if (based || !r.newConnection || m_cwd == m_entry)
            break;
    }
    // PWD itself is not judged (a server without it still changes folders),
    // but its answer tells where the server now stands.
    const bool pwdAnswered = !r.replies.isEmpty() && r.replies.last().command == u"PWD";
    const auto where =
        pwdAnswered && r.replies.last().code == 257 ? pwdPath(r.replies.last().text) : std::nullopt;
    // PWD leaves the commands and its reply leaves the copy, so commandsSucceeded matches the rest
    // against the replies just before it.
    commands.removeLast();
    Request judged = r;
    if (pwdAnswered)
        judged.replies.removeLast();
    else
        m_error = u"Keine Antwort des FTP-Servers"_s;
    const bool ok = pwdAnswered && commandsSucceeded(judged, commands);
    // Unless PWD said where, the server's folder is unknown, and the next folder command sends CWD
    // to m_cwd first.
    m_serverCwd = where ? *where : QString();
    if (!ok)
        return false;
    m_cwd = where ? *where : fallback;
    // With no PWD answer, the server is taken to stand at the fallback folder.
    if (!where)
        m_serverCwd = m_cwd;
    // The folder command's own reply, not PWD's, is what callers see.
    m_replyCode = judged.replies.last().code;
    m_replyText = judged.replies.last().text;
    m_error.clear();
    return true;
}

bool TFtpClient::changeFolder(const QString& path)
{
    if (!checkPath(path))
        return false;
    // The fallback is where CWD would lead when PWD does not say.
    return folderCommand(u"CWD "_s + path, absolutePath(path));
}

bool TFtpClient::changeFolderUp()
{
    // parentOf gives the folder CDUP should reach when PWD does not say.
    return folderCommand(u"CDUP"_s, parentOf(m_cwd));
}

bool TFtpClient::makeFolder(const QString& path)
{
    resetReply();
    if (!ensureConnected() || !checkPath(path))
        return false;
    const QString target = absolutePath(path);
    if (runCommands({u"MKD "_s + target}))
        return true;
    // Refused: fine when the folder is already there (into it and back).
    const int code = m_replyCode;
    const QString text = m_replyText;
    const QString error = m_error;
    // Where the server is believed to stand after the refused MKD; if unknown, the client's
    // folder.
    const QString back = m_serverCwd.isEmpty() ? m_cwd : m_serverCwd;
    Request r;
    r.url = urlFor(u"/"_s, true);
    r.quote = {u"CWD "_s + target, u"CWD "_s + back};
    bool exists = false;
    // The last two replies belong to the two CWDs; if the first is refused the folder is not
    // there, or cannot be entered, and the MKD error stands.
    if (perform(r) && r.replies.size() >= 2) {
        const Request::Reply& into = r.replies[r.replies.size() - 2];
        const Request::Reply& out = r.replies.last();
        exists = into.command == u"CWD" && into.code / 100 == 2;
        if (exists && out.code / 100 != 2)
            m_serverCwd.clear(); // stuck in the folder: the next relative command goes back first
    }
    if (exists) {
        m_error.clear();
        return true;
    }
    // Restores the MKD refusal that the CWD test overwrote.
    m_replyCode = code;
    m_replyText = text;
    m_error = error;
    return false;
}

bool TFtpClient::makeFolderPath(const QString& path)
{
    if (!checkPath(path))
        return false;
    const QString target = absolutePath(path);
    // Each level is made from the root down, and makeFolder counts an existing level as success.
    // Example: "a/b" with cwd "/x" runs "/x", "/x/a", "/x/a/b".
    const QStringList parts = target.split(u'/', Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& p : parts) {
        prefix += u'/' + p;
        if (!makeFolder(prefix))
            return false;
    }
    return true;
}

bool TFtpClient::removeFolder(const QString& path)
{
    resetReply();
    if (!ensureConnected() || !checkPath(path))
        return false;
    return runCommands({u"RMD "_s + absolutePath(path)});
}

bool TFtpClient::deleteFile(const QString& path)
{
    resetReply();
    if (!ensureConnected() || !checkPath(path))
        return false;
    return runCommands({u"DELE "_s + absolutePath(path)});
}

bool TFtpClient::rename(const QString& from, const QString& to)
{
    resetReply();
    if (!ensureConnected() || !checkPath(from) || !checkPath(to))
        return false;
    // RNFR and RNTO go in one request, so both reach the server over the same connection, one
    // right after the other.
    return runCommands({u"RNFR "_s + absolutePath(from), u"RNTO "_s + absolutePath(to)});
}

bool TFtpClient::fileSize(const QString& path, qint64& size)
{
    size = -1;
    resetReply();
    if (!ensureConnected() || !checkPath(path))
        return false;
    // Some servers refuse SIZE in ASCII mode.
    if (!runCommands({u"TYPE I"_s, u"SIZE "_s + absolutePath(path)}))
        return false;
    bool ok = false;
    // The reply text must be just the size; other text, a negative number or a code other than 213
    // is unreadable.
    const qint64 n = m_replyText.trimmed().toLongLong(&ok);
    if (m_replyCode != 213 || !ok || n < 0) {
        m_error = u"Unlesbare Antwort auf SIZE"_s;
        return false;
    }
    size = n;
    return true;
}

bool TFtpClient::modificationTime(const QString& path, QDateTime& time)
{
    time = {};
    resetReply();
    if (!ensureConnected() || !checkPath(path) || !runCommands({u"MDTM "_s + absolutePath(path)}))
        return false;
    // "YYYYMMDDHHMMSS" with optional fractions, always UTC.
    const QString stamp = m_replyText.trimmed().left(14);
    // left(14) drops fractions of a second; the fixed format leaves no room for other lengths.
    time = QDateTime::fromString(stamp, u"yyyyMMddHHmmss"_s);
    time.setTimeZone(QTimeZone::utc());
    if (m_replyCode != 213 || !time.isValid()) {
        m_error = u"Unlesbare Antwort auf MDTM"_s;
        time = {};
        return false;
    }
    return true;
}

bool TFtpClient::list(const QString& folder, QList<TFtpEntry>& entries)
{
    entries.clear();
    resetReply();
    if (!ensureConnected() || !checkPath(folder))
        return false;
    const QString target = absolutePath(folder);
    // Up to two runs: a MLSD listing answered 500 or 502 turns MLSD off for the session and tries
    // LIST.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QByteArray data;
        Request r;
        r.url = urlFor(target, true);
        r.transfer = true;
        // The custom request replaces libcurl's own listing command.
        r.customRequest = m_mlsd ? "MLSD" : "LIST";
        r.listing = &data;
        if (perform(r)) {
            // The parser is told which format the server sent.
            entries = ParseFtpListing(data, m_mlsd);
            return true;
        }
        // FEAT promised MLSD but the server does not know it after all.
        if (!(m_mlsd && (m_replyCode == 500 || m_replyCode == 502)))
            return false;
        m_mlsd = false;
    }
    return false;
}

bool TFtpClient::upload(const QString& localFile, const QString& remotePath, bool viaTemporary,
                        const TFtpProgress& progress)
{
    resetReply();
    if (!ensureConnected() || !checkPath(remotePath))
        return false;
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = u"Datei nicht lesbar: "_s + localFile;
        return false;
    }
    const QString target = absolutePath(remotePath);
    // With a temporary name the data goes to "<target>.~part" and is renamed after the transfer in
    // the same request, so a broken transfer leaves the target as it was.
    const QString stored = viaTemporary ? temporaryNameFor(target) : target;
    const QStringList renameCommands = {u"RNFR "_s + stored, u"RNTO "_s + target};
    Request r;
    r.url = urlFor(stored, false);
    r.transfer = true;
    r.uploadFrom = &file;
    // The local size goes to libcurl as the upload size and to the progress callback as the total.
    r.uploadSize = file.size();
    r.progress = &progress;
    if (viaTemporary)
        r.postQuote = renameCommands;
    const bool transferred = perform(r);
    // Success needs the transfer and, with a temporary name, both rename replies.
    if (transferred && (!viaTemporary || commandsSucceeded(r, renameCommands)))
        return true;
    if (!viaTemporary)
        return false;

    // Kept so the first failure is what callers see, whatever the recovery commands answer.
    const int code = m_replyCode;
    const QString text = m_replyText;
    const QString error = m_error;
    // After a broken transfer the connection may be gone; these commands log in again.
    if (transferred) {
        // The data is complete under the temporary name; some servers will
        // not rename onto an existing file. Replace the old one, and if even
        // that fails keep the temporary file: it is the only complete copy.
        if (runCommands({u"DELE "_s + target, u"RNFR "_s + stored, u"RNTO "_s + target}))
            return true;
    } else {
        // Removes the partial temporary file; its result is not checked.
        runCommands({u"DELE "_s + stored});
    }
    // Restores the failure that the recovery commands overwrote.
    m_replyCode = code;
    m_replyText = text;
    m_error = error;
    return false;
}

bool TFtpClient::download(const QString& remotePath, const QString& localFile, bool resume,
                          const TFtpProgress& progress)
{
    resetReply();
    if (!ensureConnected() || !checkPath(remotePath))
        return false;
    QFile file(localFile);
    // Resume appends to the local file; otherwise it is truncated to start afresh.
    const QIODevice::OpenMode mode =
        resume ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file.open(mode)) {
        m_error = u"Datei nicht schreibbar: "_s + localFile;
        return false;
    }
    Request r;
    r.url = urlFor(absolutePath(remotePath), false);
    r.transfer = true;
    r.downloadTo = &file;
    // Resuming asks the server to start at the local file's current size.
    r.resumeFrom = resume ? file.size() : 0;
    r.progress = &progress;
    bool ok = perform(r);
    // Flushing before judging catches a write that fails late, such as a full disk, even after
    // libcurl finished; an earlier libcurl error keeps its own message.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        if (ok)
            m_error = u"Lokaler Dateifehler: "_s + localFile;
        ok = false;
    }
    file.close();
    return ok;
}

} // namespace cv
