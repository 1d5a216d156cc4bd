/*
 * Reads the mail account from the secure values of section "EmailReport", builds the report
 * message and sends it over SMTP. SendRunReport is the one path through the file: it copies the
 * run report, appends the test sentence in test-mail mode, reads the account, builds the message,
 * fills the SMTP settings from the account and the sender's timeouts, and writes the outcome to
 * the protocol. In test-mail mode the outcome also appears in a message box. Both factory
 * functions return the same sender type, so the run report and the test mail share this code.
 */
#include "executor/reports/emailreport.h"

#include "executor/run/executor.h"
#include "net/smtpclient.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

#include <QSysInfo>

namespace cv {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSection = u"EmailReport"_s;

QString helo(const QString& computerName)
{
    // EHLO wants a domain; the computer's own name is the best we know.
    const QString local = QSysInfo::machineHostName();
    // An empty machine host name falls back to the computer name taken from the run state.
    return local.isEmpty() ? computerName : local;
}

} // namespace

TEmailReportSettings ReadEmailReportSettings(TFoundation& settings)
{
    TEmailReportSettings a;
    // Host and From are trimmed, while Username, Password and To are kept exactly as read;
    // AuthType falls back to true.
    a.host = settings.ReadSecureValue(kSection, u"Host"_s).trimmed();
    a.userName = settings.ReadSecureValue(kSection, u"Username"_s);
    a.password = settings.ReadSecureValue(kSection, u"Password"_s);
    a.authType = settings.ReadBool(kSection, u"AuthType"_s, true);
    a.from = settings.ReadSecureValue(kSection, u"From"_s).trimmed();
    a.to = settings.ReadSecureValue(kSection, u"To"_s);
    return a;
}

TMailMessage BuildReportMessage(const TEmailReportSettings& account, const QString& computerName,
                                const QStringList& reportLines, bool anyTargetFailed)
{
    TMailMessage m;
    m.mailer = kReportMailer;
    m.subject = kReportSubject;
    m.from = {kReportSenderName, account.from};
    m.replyTo = account.from;
    m.recipients = ParseMailAddressList(account.to);
    m.charset = QByteArrayLiteral("iso-8859-1");
    // Example: computer "PC1" and two report lines give four body lines: "Computername: PC1", an
    // empty line, then the two report lines.
    m.bodyLines = QStringList{u"Computername: "_s + computerName, QString()} + reportLines;
    m.priority = anyTargetFailed ? TMailPriority::Highest : TMailPriority::Normal;
    return m;
}

void TEmailReportSender::SendRunReport(TExecutor& e)
{
    TRunState& s = e.State();
    const bool testMode = s.runMode == rmTestMail;
    // A copy, so the test sentence is added to the message only and never to the run state's
    // report.
    QStringList lines = s.runReport;
    if (testMode)
        lines.append(kTestMailSentence);

    const TEmailReportSettings account = ReadEmailReportSettings(e.Settings());
    const TMailMessage message = BuildReportMessage(account, s.computerName, lines, s.anyTargetFailed);

    TSmtpSettings smtp;
    // The stored host may carry a port after a colon; both parts go into the SMTP settings.
    SplitSmtpHost(account.host, smtp.host, smtp.port);
    smtp.authenticate = account.authType;
    smtp.userName = account.userName;
    smtp.password = account.password;
    smtp.heloName = helo(s.computerName);
    smtp.connectTimeoutMs = m_timeouts.connectMs;
    smtp.replyTimeoutMs = m_timeouts.replyMs;
    smtp.totalTimeoutMs = m_timeouts.totalMs;

    TSmtpClient client(smtp);
    client.setPlainLoginNotice([&e] {
        e.AddProtocolLine(TProtocolLevel::Other,
                          u"E-Mail-Zugangsdaten wurden unverschlüsselt übertragen, da der Server keine "
                          "Verschlüsselung (STARTTLS) anbietet"_s);
    });
    // Progress windows and signals stay alive while the server is slow.
    client.setIdle([&e] {
        e.ProcessEvents();
        return true;
    });

    QString text;
    if (client.send(message)) {
        text = u"E-Mail-Benachrichtigung wurde versandt"_s;
        e.AddProtocolLine(TProtocolLevel::Other, text);
    } else {
        text = u"E-Mail-Benachrichtigung konnte nicht versandt werden"_s;
        e.AddProtocolLine(TProtocolLevel::Error, text);
        QString reason = client.lastError();
        // Only a server reply of 400 or more is appended to the reason: error "X" with reply 550
        // and text "Y" gives "X (550 Y)".
        if (client.lastReplyCode() >= 400)
            reason +=
                u" ("_s + QString::number(client.lastReplyCode()) + u' ' + client.lastReplyText() + u')';
        e.AddProtocolLine(TProtocolLevel::Other, u"Ursache: "_s + reason);
    }
    // Only the test mail shows the outcome to the user; a spooler run records it in the protocol
    // alone.
    if (testMode)
        e.Messages().ShowMessageBox(text + u'.');
}

std::unique_ptr<TRunReportSender> MakeEmailReportSender()
{
    return std::make_unique<TEmailReportSender>();
}

std::unique_ptr<TTestMailRoutine> MakeTestMailRoutine()
{
    return std::make_unique<TEmailReportSender>();
}

} // namespace cv
