#include "executor/reports/runreport.h"

#include "executor/reports/emailreport.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace cv {

bool RunReportWanted(int emailReportLevel, bool anyTargetFailed)
{
    return emailReportLevel == 0 || (emailReportLevel == 1 && anyTargetFailed);
}

QString RunReportTimeText(const QDateTime& time)
{
    const QLocale locale;
    // The long time form without its zone name, as the report always had.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression(u"\\s*t+\\s*$"_s));
    return locale.toString(time.date(), QLocale::ShortFormat) + u' ' + locale.toString(time.time(), timeFormat);
}

std::unique_ptr<TRunReportSender> MakeRunReportSender()
{
    return MakeEmailReportSender();
}

} // namespace cv
