/*
 * Registers the job monitor to start at log-in through an XDG autostart desktop entry and can
 * start it at once. AutostartEntryText builds the entry with two levels of escaping, and
 * WriteAutostartEntry stores it through QSaveFile. RegisterAndStartJobMonitor does both steps,
 * plus the launch, only while the Autorun option is on.
 */
#include "manager/model/jobmonitor.h"

#include "jobmodel/launch.h"
#include "jobmodel/optiondefaults.h"
#include "support/foundation.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// An argument of an Exec line: double quotes, with the characters the
// desktop entry rules reserve escaped, "%" doubled.
QString quoteExecArgument(const QString& text)
{
    // Example: /opt/a$b becomes "/opt/a\$b" here. escapeAutostartValue then doubles the backslash,
    // so the file holds "/opt/a\\$b".
    QString quoted;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

// A string value of a desktop entry: backslashes doubled, no line breaks.
QString escapeAutostartValue(const QString& text)
{
    QString escaped = text;
    escaped.replace(u"\\"_s, u"\\\\"_s);
    escaped.replace(u"\n"_s, u"\\n"_s);
    escaped.replace(u"\r"_s, u"\\r"_s);
    return escaped;
}

} // namespace

QString AutostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/autostart/corvane-cvtray.desktop"_s;
}

QString AutostartEntryText(const QString& programFolder)
{
    const QString monitor = programFolder + JobMonitorProgramName;
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane Backup v5\n"
           "Comment=Auftragsüberwachung von Corvane Backup v5\n"
           "Exec="_s +
           escapeAutostartValue(quoteExecArgument(monitor) + u" /STARTUP"_s) + u"\nTryExec="_s + escapeAutostartValue(monitor) +
           u"\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n"_s;
}

bool WriteAutostartEntry(const QString& programFolder)
{
    const QString path = AutostartEntryPath();
    // The autostart folder may not exist yet, so it is created first.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(AutostartEntryText(programFolder).toUtf8());
    // QSaveFile writes to a temporary file and replaces the entry only when commit succeeds, so a
    // failure leaves any earlier entry unchanged.
    return file.commit();
}

bool RegisterAndStartJobMonitor(TFoundation& core)
{
    if (!core.ReadBool(u"Options"_s, u"Autorun"_s, DefaultAutorun))
        return false;
    const QString folder = ProgramFolder();
    // Neither the entry write nor the launch changes the return value, which is true whenever
    // Autorun is on.
    WriteAutostartEntry(folder);
    const QFileInfo monitor(folder + JobMonitorProgramName);
    if (monitor.isFile() && monitor.isExecutable())
        LaunchProgram(monitor.filePath(), QStringList());
    return true;
}

} // namespace cv::manager
