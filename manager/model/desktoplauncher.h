#pragma once

#include <QByteArray>
#include <QString>

namespace cv::manager {

// "Backup-Auftrag '<name>' starten": the launcher's name and description.
QString LauncherName(const QString& jobName);
// One argument of an Exec line: quoted, with " ` $ \ escaped and % doubled.
QString QuoteExecArgument(const QString& argument);
// The launcher that starts the executor with "/EXECJOB" and the job name
// (native program folder with trailing "/").
QByteArray DesktopLauncherText(const QString& jobName, const QString& programFolder);

// Writes "<name>.desktop" into the native desktop folder, complete or not
// at all, executable for its owner (0755). False with a German message
// when it failed.
bool WriteDesktopLauncher(const QString& desktopFolder, const QString& jobName, const QString& programFolder,
                          QString* error = nullptr);

QString LauncherCreatedText();

} // namespace cv::manager
