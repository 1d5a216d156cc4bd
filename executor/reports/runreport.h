#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

namespace cv {

class TExecutor;

// The e-mail report of a spooler run. The spooler fills the run state's
// RunReport (frame lines and one result line per target) and hands it over
// here at its end; building and sending the message belongs to the sender.
class TRunReportSender
{
public:
    virtual ~TRunReportSender() = default;
    // Reads State().runReport and the run's flags; failures are protocolled
    // by the sender, never thrown.
    virtual void SendRunReport(TExecutor& executor) = 0;
};

// EmailReportLevel -1: never; 0: after every run; 1: only when a target failed.
bool RunReportWanted(int emailReportLevel, bool anyTargetFailed);

// The frame lines' time: the locale's short date and long time.
QString RunReportTimeText(const QDateTime& time);

// The sender built into this program; sends nothing until the e-mail
// report exists.
std::unique_ptr<TRunReportSender> MakeRunReportSender();

} // namespace cv
