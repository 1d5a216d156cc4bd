/*
 * Name and text helpers for a target run: the suffix added to the archive name, the rotation
 * generation to overwrite, the relative target folder, the source folder without its drive and the
 * protocol's execution code. They work on their arguments; the rotation choice gets its times from
 * the caller's lastWrite function.
 */
#include "executor/target/targetnaming.h"

#include "jobmodel/jobenums.h"
#include "platform/filetimes.h"
#include "support/comnutil.h"

using namespace Qt::StringLiterals;

namespace cv {

QString NameSuffix(int extension, const QDateTime& jobStart, int counter, int generation, const QLocale& locale)
{
    QString inner;
    switch (extension) {
    case 1:
        inner = jobStart.toString(u"yyyy.MM.dd hh:mm:ss"_s);
        break;
    case 2:
        // Extension 2 with counter 12 gives " (12)"; extension 5 in week 7 gives " (Woche 7)".
        inner = QString::number(counter);
        break;
    case 3:
        inner = locale.dayName(jobStart.date().dayOfWeek(), QLocale::LongFormat);
        break;
    case 4:
        inner = locale.monthName(jobStart.date().month(), QLocale::LongFormat);
        break;
    case 5:
        inner = u"Woche "_s + QString::number(jobStart.date().weekNumber());
        break;
    case 6:
        inner = jobStart.toString(u"yyyy.MM.dd"_s);
        break;
    default:
        // Extension 0, and any other without rotation generations, gives no suffix; a rotating one
        // gives " (#3)" for generation 3.
        if (RotationGenerations(extension) == 0)
            return QString();
        inner = u'#' + QString::number(generation);
        break;
    }
    return MakeNameSafe(u" ("_s + inner + u')');
}

int ChooseRotationGeneration(int generations, const std::function<std::optional<QDateTime>(int)>& lastWrite)
{
    // With generations 0 or less the loop never runs and 1 is returned.
    int chosen = 1;
    quint32 oldest = 0;
    for (int k = 1; k <= generations; ++k) {
        const std::optional<QDateTime> t = lastWrite(k);
        if (!t)
            return k;
        const quint32 dos = platform::toDosDateTime(*t);
        // Strict less-than keeps the lower k on equal DOS times; 4 and 5 seconds map to the same
        // value.
        if (k == 1 || dos < oldest) {
            oldest = dos;
            chosen = k;
        }
    }
    return chosen;
}

QString RelativeTargetFolder(const QString& mediaSetFolder, const QString& userFolder,
                             const QString& categoryFolder, bool forceAlternatePath, const QString& alternatePath)
{
    QString rel;
    if (forceAlternatePath) {
        rel = alternatePath;
    } else {
        rel = mediaSetFolder + u'\\' + userFolder;
        if (!categoryFolder.isEmpty()) {
            if (!rel.endsWith(u'\\'))
                rel += u'\\';
            rel += categoryFolder + u'\\';
        }
    }
    // A leading "\" would make "T:\\..." below the drive root.
    while (rel.startsWith(u'\\'))
        rel.remove(0, 1);
    while (rel.endsWith(u'\\'))
        rel.chop(1);
    rel.replace(u"\\\\"_s, u"\\"_s);
    return rel.isEmpty() ? rel : rel + u'\\';
}

QString FolderWithoutDrive(const QString& sourcePath)
{
    const qsizetype first = sourcePath.indexOf(u'\\');
    const qsizetype last = sourcePath.lastIndexOf(u'\\');
    if (first < 0 || last <= first)
        return QString();
    // The length last - first keeps the trailing backslash.
    return sourcePath.mid(first + 1, last - first);
}

QString ExecutionCodeText(int mediaType, int mode, int format, int extension, qint64 fileCount)
{
    // Pads to two digits only; a value of 100 or more prints in full.
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    return u"Execution Code: ax"_s + two(mediaType) + u"-bx"_s + two(mode) + u"-cx"_s + two(format) + u"-dx"_s
           + two(extension) + u"-ex"_s + QString::number(fileCount);
}

} // namespace cv
