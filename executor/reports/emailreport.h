#pragma once

#include "executor/reports/runreport.h"
#include "executor/run/modes.h"
#include "net/mailmessage.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace cv {

class TFoundation;

// The account of section "EmailReport"; the texts are secure values.
struct TEmailReportSettings
{
    QString host; // "name" or "name:port"
    QString userName;
    QString password;
    bool authType = true; // log in with user name and password
    QString from;
    QString to; // one address or a list
};

TEmailReportSettings ReadEmailReportSettings(TFoundation& settings);

// What the report sets beyond the account.
inline constexpr QLatin1StringView kReportMailer{"Corvane Backup Mail Service (5.0)"};
inline constexpr QLatin1StringView kReportSubject{"E-Mail-Benachrichtigung"};
inline constexpr QLatin1StringView kReportSenderName{"Corvane Backup v5"};
inline constexpr QLatin1StringView kTestMailSentence{
    "Dies ist eine Testnachricht des Benachrichtigungssystems."};

// The report message: "Computername: <name>", an empty line, then the
// report lines; highest priority when a target failed.
TMailMessage BuildReportMessage(const TEmailReportSettings& account, const QString& computerName,
                                const QStringList& reportLines, bool anyTargetFailed);

// Limits of one send; the defaults keep a dead server from holding the end
// of a run for more than a few minutes.
struct TEmailReportTimeouts
{
    int connectMs = 20000;
    int replyMs = 30000;
    int totalMs = 120000;
};

// The e-mail report of the spooler and of mode "/18". Sends the run report
// (in mode "/18" followed by the test sentence), writes the protocol line
// of the outcome and, in mode "/18", shows it in the message box.
class TEmailReportSender final : public TRunReportSender, public TTestMailRoutine
{
public:
    explicit TEmailReportSender(TEmailReportTimeouts timeouts = {}) : m_timeouts(timeouts) {}

    void SendRunReport(TExecutor& executor) override;
    // "/18": the same report with the test sentence, whatever the level.
    void SendTestMessage(TExecutor& executor) override { SendRunReport(executor); }

private:
    TEmailReportTimeouts m_timeouts;
};

std::unique_ptr<TRunReportSender> MakeEmailReportSender();
std::unique_ptr<TTestMailRoutine> MakeTestMailRoutine();

} // namespace cv
