/*
 * Builds and writes a desktop entry that starts the executor with the ExecJob switch for one job.
 * DesktopLauncherText quotes each Exec argument with QuoteExecArgument, then escapes every string
 * value with escapeValue. WriteDesktopLauncher saves the text through QSaveFile, using the
 * launcher's name as the file name.
 */
#include "manager/model/desktoplauncher.h"

#include "jobmodel/launch.h"

#include <QDir>
#include <QFileDevice>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

// Escapes of a desktop entry string value.
QString escapeValue(QString value)
{
    // Backslashes are doubled first, so the backslashes added by the later replacements are not
    // doubled again.
    value.replace(u'\\', u"\\\\"_s);
    value.replace(u'\n', u"\\n"_s);
    value.replace(u'\t', u"\\t"_s);
    value.replace(u'\r', u"\\r"_s);
    // Only a leading blank becomes "\s"; blanks inside the value stay as they are.
    if (value.startsWith(u' '))
        value.replace(0, 1, u"\\s"_s);
    return value;
}

} // namespace

QString LauncherName(const QString& jobName)
{
    return u"Backup-Auftrag '"_s + jobName + u"' starten"_s;
}

QString QuoteExecArgument(const QString& argument)
{
    QString quoted;
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Percent signs are doubled after quoting, so an argument "50%" is written as "50%%" inside
    // its quotes and is not read as a field code.
    quoted.replace(u'%', u"%%"_s);
    return u'"' + quoted + u'"';
}

QByteArray DesktopLauncherText(const QString& jobName, const QString& programFolder)
{
    const QString name = escapeValue(LauncherName(jobName));
    // The Exec value is escaped twice, here by QuoteExecArgument and again by escapeValue when
    // written, so one backslash in a job name becomes four in the file.
    const QString exec = QuoteExecArgument(programFolder + ExecutorProgramName) + u' ' +
                         QuoteExecArgument(execswitch::ExecJob) + u' ' + QuoteExecArgument(jobName);
    QString text = u"[Desktop Entry]\n"_s;
    text += u"Type=Application\n"_s;
    text += u"Version=1.0\n"_s;
    text += u"Name="_s + name + u'\n';
    text += u"Comment="_s + name + u'\n';
    text += u"Exec="_s + escapeValue(exec) + u'\n';
    text += u"Path="_s + escapeValue(programFolder) + u'\n';
    text += u"Terminal=false\n"_s;
    return text.toUtf8();
}

bool WriteDesktopLauncher(const QString& desktopFolder, const QString& jobName, const QString& programFolder,
                          QString* error)
{
    // The result of mkpath is not checked; a folder that cannot be made shows up as a failed open
    // below.
    QDir().mkpath(desktopFolder);
    const QString path = QDir(desktopFolder).filePath(LauncherName(jobName) + u".desktop"_s);
    QSaveFile file(path);
    const QByteArray text = DesktopLauncherText(jobName, programFolder);
    // The steps run in order and stop at the first failure. A QSaveFile that is never committed
    // discards its temporary file, so a half-written launcher does not replace the target.
    const bool ok =
        file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther) &&
        file.commit();
    // errorString comes from the same file object, so it describes the step that failed.
    if (!ok && error)
        *error =
            u"Die Verknüpfung zum Starten des Auftrages konnte nicht auf dem Desktop angelegt werden ("_s +
            file.errorString() + u")."_s;
    return ok;
}

QString LauncherCreatedText()
{
    return u"Die Verknüpfung zum Starten des Auftrages wurde auf dem Desktop angelegt."_s;
}

} // namespace cv::manager
