/*
 * Finds the newest job-end line in the day protocols of the last seven days, searching today first
 * and each day's lines from the end backwards, and returns its time in the locale's short format
 * followed by its text.
 */
#include "tray/lastresult.h"

#include "records/protocolformat.h"

#include <QDate>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace cv::tray {

namespace {
constexpr int kDaysBack = 7;
}

QString LastRunResult(const QString& nativeDataFolder)
{
    QString folder = nativeDataFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // d = 0 is today; a day that yields no job-end line moves the search one day further back, up
    // to six days ago.
    for (int d = 0; d < kDaysBack; ++d) {
        const QDate day = QDate::currentDate().addDays(-d);
        const QList<TProtocolLine> lines =
            ReadProtocolFile(folder + u"Log/SysLog/"_s + ProtocolDayFileName(day));
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (it->level == int(TProtocolLevel::JobEnd))
                return QLocale().toString(it->time(), QLocale::ShortFormat) + u' ' + it->text;
        }
    }
    return QString();
}

} // namespace cv::tray
