// executor_recordwriter protocol <file> <tag> <count> <padding>
//   appends <count> lines, one append each, text "<tag>-<i>-" + padding x's
// executor_recordwriter archiveid <index> <folder> <start ms since epoch>
//   waits for the start moment, prints the folder's archive id
#include "records/archiveindex.h"
#include "records/protocolformat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 6 && args[1] == QLatin1StringView("protocol")) {
        const int count = args[4].toInt();
        const QString padding(args[5].toInt(), QLatin1Char('x'));
        for (int i = 0; i < count; ++i) {
            const QString text = args[3] + QLatin1Char('-') + QString::number(i) + QLatin1Char('-') + padding;
            if (!cv::AppendProtocolFile(args[2], cv::FormatProtocolLine(QDateTime::currentDateTime(),
                                                                        cv::TProtocolLevel::History, text)))
                return 2;
        }
        return 0;
    }
    if (args.size() == 5 && args[1] == QLatin1StringView("archiveid")) {
        const qint64 start = args[4].toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < start)
            QThread::msleep(1);
        QString error;
        const QString id = cv::GetArchiveId(args[2], args[3], &error);
        if (id.isEmpty())
            return 3;
        std::printf("%s\n", id.toLatin1().constData());
        return 0;
    }
    return 1;
}
