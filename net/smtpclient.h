#pragma once

#include "net/mailmessage.h"

#include <QString>
#include <functional>
#include <memory>

namespace cv {

enum class TSmtpTls {
    Off,     // plain SMTP only
    Try,     // STARTTLS when the server offers it, else plain
    Require, // STARTTLS or nothing is sent
};

struct TSmtpSettings
{
    QString host;
    quint16 port = 25; // 0 is taken as 25
    // Port 465 always speaks TLS from the first byte (SMTPS); every other
    // port starts in plain text and follows `tls`.
    TSmtpTls tls = TSmtpTls::Try;
    // Log in with userName and password, by a mechanism the server offers.
    // Without it, or with an empty user name, no AUTH is sent.
    bool authenticate = true;
    QString userName;
    QString password;
    // Certificate checks, off by default as for FTP: servers on a home or
    // office network mostly have self-signed certificates.
    bool verifyPeer = false;
    QString caFile;
    // Name given in EHLO; empty: "localhost".
    QString heloName;
    // TCP connect (and TLS handshake for SMTPS).
    int connectTimeoutMs = 20000;
    // Longest wait for any server reply.
    int replyTimeoutMs = 30000;
    // The whole conversation; a report is a few hundred bytes.
    int totalTimeoutMs = 120000;
};

// "host", "host:587", "[::1]:2525", "::1". A port part that is not a number
// from 1 to 65535 gives port 25 (it never wraps round to another port).
void SplitSmtpHost(const QString& text, QString& host, quint16& port);

// Sends messages over libcurl: each Send() connects, says EHLO, switches to
// TLS and logs in as the settings ask, delivers and disconnects (QUIT),
// also when delivery fails. Nothing is retried and nothing throws.
class TSmtpClient
{
public:
    TSmtpClient() = default;
    explicit TSmtpClient(TSmtpSettings settings) : m_settings(std::move(settings)) {}

    void setSettings(const TSmtpSettings& settings) { m_settings = settings; }
    const TSmtpSettings& settings() const { return m_settings; }

    // Called once per connection that sent the account data (AUTH) without
    // TLS. The caller writes its protocol line.
    void setPlainLoginNotice(std::function<void()> notice) { m_plainNotice = std::move(notice); }

    // Called while a send waits (at least about once a second); returning
    // false cancels the send. Lets a caller keep its events running.
    void setIdle(std::function<bool()> idle) { m_idle = std::move(idle); }

    // Envelope sender = message.from, envelope recipients = message.recipients.
    bool send(const TMailMessage& message);

    // libcurl's or our own explanation of the last failure.
    QString lastError() const { return m_error; }
    // After a failure the server's first refusal (4xx, 5xx), otherwise its
    // last reply; code 0 when it never answered.
    int lastReplyCode() const { return m_replyCode; }
    QString lastReplyText() const { return m_replyText; }
    // The last connection ran under TLS (STARTTLS or SMTPS).
    bool wasEncrypted() const { return m_tls; }

private:
    struct Transfer;
    void onDebug(int type, const char* data, size_t size);

    TSmtpSettings m_settings;
    std::function<void()> m_plainNotice;
    std::function<bool()> m_idle;
    QString m_error;
    int m_replyCode = 0;
    QString m_replyText;
    int m_refusalCode = 0;
    QString m_refusalText;
    bool m_tls = false;
    bool m_startTlsSent = false;
    bool m_plainAuthSent = false;
    QByteArray m_inBuffer;
};

} // namespace cv
