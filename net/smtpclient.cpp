/*
 * Sends one composed mail per call through a libcurl easy handle, and splits server addresses into
 * host and port. send resets its per-send state, checks the host, composes the message and
 * configures the handle from the settings. libcurl then pulls the bytes through Transfer::read,
 * asks Transfer::progress whether to go on, and passes every protocol line to onDebug. onDebug
 * records the last reply, the first refusal, a successful STARTTLS and an unencrypted AUTH, which
 * send reads afterwards.
 */
#include "net/smtpclient.h"

#include "net/curlsupport.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstdio>
#include <curl/curl.h>

namespace cv {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint16 kDefaultPort = 25;
constexpr quint16 kSmtpsPort = 465;

bool validPort(const QString& text, quint16& port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // Zero and values above 65535 are refused rather than truncated; on refusal, port keeps the
    // value the caller set.
    if (!ok || value == 0 || value > 65535)
        return false;
    port = static_cast<quint16>(value);
    return true;
}

} // namespace

void SplitSmtpHost(const QString& text, QString& host, quint16& port)
{
    const QString t = text.trimmed();
    port = kDefaultPort;
    if (t.startsWith(u'[')) {
        // "[v6]" or "[v6]:port"
        const qsizetype close = t.indexOf(u']');
        if (close < 0) {
            host = t;
            return;
        }
        host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        // "[::1]:2525" gives ::1 and 2525; anything after "]" other than ":port" leaves 25.
        if (rest.startsWith(u':'))
            validPort(rest.mid(1), port);
        return;
    }
    // More than one colon and no brackets: a bare IPv6 address.
    if (t.count(u':') != 1) {
        host = t;
        return;
    }
    // With exactly one colon, "mail:587" gives mail and 587, while "mail:x" gives mail and 25. An
    // empty text falls in the case above and gives an empty host.
    const qsizetype colon = t.indexOf(u':');
    host = t.left(colon);
    validPort(t.mid(colon + 1), port);
}

struct TSmtpClient::Transfer
{
    QByteArray data;
    qsizetype offset = 0;

    static size_t read(char* buffer, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        // Hands out no more than libcurl's buffer holds and what is left; returning 0 at the end
        // tells libcurl the upload is complete.
        const qsizetype n =
            std::min<qsizetype>(static_cast<qsizetype>(size * count), t->data.size() - t->offset);
        memcpy(buffer, t->data.constData() + t->offset, static_cast<size_t>(n));
        t->offset += n;
        return static_cast<size_t>(n);
    }
    static int progress(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto& idle = static_cast<TSmtpClient*>(client)->m_idle;
        // A nonzero return makes libcurl abort the transfer; with no idle callback, the send
        // always continues.
        return !idle || idle() ? 0 : 1;
    }
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* client)
    {
        static_cast<TSmtpClient*>(client)->onDebug(type, data, size);
        return 0;
    }
};

void TSmtpClient::onDebug(int type, const char* data, size_t size)
{
    // CV_SMTP_TRACE=1 shows the dialogue on stderr (account data masked).
    static const bool trace = qEnvironmentVariableIntValue("CV_SMTP_TRACE") != 0;
    const QByteArray chunk(data, static_cast<qsizetype>(size));
    if (type == CURLINFO_HEADER_OUT) {
        const QByteArray line = chunk.trimmed();
        const QByteArray verb = curl::CommandVerb(line);
        if (trace) {
            // AUTH shows its mechanism only; answers to a challenge not at all.
            const QByteArray shown = verb == "AUTH"       ? "AUTH " + curl::CommandVerb(line.mid(5))
                                     : m_replyCode == 334 ? QByteArrayLiteral("****")
                                                          : line;
            fprintf(stderr, "smtp > %s\n", shown.constData());
        }
        if (verb == "STARTTLS")
            m_startTlsSent = true;
        // Fires the notice at most once per send, for an AUTH sent while the connection is not
        // marked as TLS.
        if (verb == "AUTH" && !m_tls && !m_plainAuthSent) {
            m_plainAuthSent = true;
            if (m_plainNotice)
                m_plainNotice();
        }
        return;
    }
    if (type == CURLINFO_TEXT && trace)
        fprintf(stderr, "smtp * %s\n", chunk.trimmed().constData());
    if (type != CURLINFO_HEADER_IN)
        return;
    // Received data may end mid-line, so bytes are buffered and only lines up to a LF are handled;
    // the rest waits for the next chunk.
    m_inBuffer += chunk;
    qsizetype nl;
    while ((nl = m_inBuffer.indexOf('\n')) >= 0) {
        QByteArray line = m_inBuffer.left(nl);
        m_inBuffer.remove(0, nl + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (trace)
            fprintf(stderr, "smtp < %s\n", line.constData());
        // Only the last line of a reply ("250 ..." after "250-...") counts.
        if (line.size() < 3 || (line.size() > 3 && line[3] != ' '))
            continue;
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        if (!ok)
            continue;
        m_replyCode = code;
        m_replyText = QString::fromUtf8(line.mid(4));
        // Only the first code of 400 or more is kept as the refusal, so later replies such as the
        // one to QUIT cannot replace it.
        if (code >= 400 && m_refusalCode == 0) {
            m_refusalCode = code;
            m_refusalText = m_replyText;
        }
        // A 220 after STARTTLS is taken as the switch to TLS; the greeting's 220 arrives before
        // STARTTLS and does not count.
        if (m_startTlsSent && !m_tls && code == 220)
            m_tls = true;
    }
}

bool TSmtpClient::send(const TMailMessage& message)
{
    curl::GlobalInit();
    m_error.clear();
    m_replyCode = 0;
    m_replyText.clear();
    m_refusalCode = 0;
    m_refusalText.clear();
    m_startTlsSent = false;
    m_plainAuthSent = false;
    m_inBuffer.clear();

    const TSmtpSettings& s = m_settings;
    const quint16 port = s.port ? s.port : kDefaultPort;
    const bool smtps = port == kSmtpsPort;
    m_tls = false;

    if (s.host.trimmed().isEmpty()) {
        m_error = u"Kein SMTP-Server angegeben"_s;
        return false;
    }
    if (s.host.contains(u'/') || s.host.contains(u'@') ||
        s.host.contains(QRegularExpression(u"[\\s\\x00-\\x1f]"_s))) {
        m_error = u"Ungültiger SMTP-Server: "_s + s.host.simplified();
        return false;
    }
    Transfer transfer;
    transfer.data = message.Compose(&m_error);
    if (transfer.data.isEmpty())
        return false;

    QString host = s.host.trimmed();
    // A host with a colon is taken as an IPv6 literal and bracketed for the URL: "::1" becomes
    // "[::1]".
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString helo = s.heloName;
    // Only a name of letters, digits, dots and hyphens that starts and ends with a letter or digit
    // is used. Anything else, empty included, becomes "localhost".
    if (!QRegularExpression(u"^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"_s).match(helo).hasMatch())
        helo = u"localhost"_s;
    const QByteArray url =
        ((smtps ? u"smtps://"_s : u"smtp://"_s) + host + u':' + QString::number(port) + u'/' + helo).toUtf8();
    const QByteArray user = s.userName.toUtf8();
    const QByteArray password = s.password.toUtf8();
    const QByteArray caFile = s.caFile.toUtf8();
    const QByteArray from = '<' + message.from.address.toUtf8() + '>';
    curl::TStringList recipients;
    for (const TMailAddress& r : message.recipients)
        recipients.append('<' + r.address.toUtf8() + '>');

    CURL* h = curl_easy_init();
    if (!h) {
        m_error = u"libcurl konnte nicht initialisiert werden"_s;
        return false;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A fresh connection per message, closed (QUIT) when the transfer ends,
    // whether it succeeded or not.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    // An empty proxy string keeps libcurl from using any proxy, including one set in the
    // environment.
    curl_easy_setopt(h, CURLOPT_PROXY, "");

    // libcurl reads 0 as no limit, so settings of 0 or below become 1 ms.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, s.connectTimeoutMs)));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, curl::WholeSeconds(s.replyTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1, s.totalTimeoutMs)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, curl::WholeSeconds(s.replyTimeoutMs));

    // SMTPS is encrypted from the start, so the STARTTLS choice applies only to other ports.
    if (!smtps) {
        const long ssl = s.tls == TSmtpTls::Off   ? CURLUSESSL_NONE
                         : s.tls == TSmtpTls::Try ? CURLUSESSL_TRY
                                                  : CURLUSESSL_ALL;
        curl_easy_setopt(h, CURLOPT_USE_SSL, ssl);
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, s.verifyPeer ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, s.verifyPeer ? 2L : 0L);
    if (s.verifyPeer && !caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());

    if (s.authenticate && !user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }

    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &Transfer::read);
    curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.data.size()));

    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // libcurl calls the debug function only with verbose output on, and onDebug needs it to see
    // every command and reply.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Transfer::debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);

    if (smtps)
        m_tls = true; // until the handshake fails, which fails the send as well
    const CURLcode result = curl_easy_perform(h);
    curl_easy_cleanup(h);
    if (result == CURLE_OK)
        return true;
    // With SMTPS and no reply at all, the connection or handshake failed, so nothing ran under
    // TLS.
    if (smtps && m_replyCode == 0)
        m_tls = false;
    // The refusal decided the outcome, not the QUIT that may follow it.
    if (m_refusalCode) {
        m_replyCode = m_refusalCode;
        m_replyText = m_refusalText;
    }
    m_error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
    return false;
}

} // namespace cv
