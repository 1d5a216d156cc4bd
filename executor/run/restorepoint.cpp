/*
 * Runs the restore-point mode: it asks the user, makes a snapper snapshot through a replaceable
 * maker function and reports the result in a message box. CreateSnapperSnapshot looks up snapper
 * in the given search path and runs it with input and output on the null device and its errors
 * forwarded. Each way the run can fail becomes a distinct number. TRestorePoint falls back to that
 * function with $PATH when no maker is given.
 */
#include "executor/run/restorepoint.h"

#include "executor/run/executor.h"
#include "support/messagedisplay.h"

#include <QProcess>
#include <QStandardPaths>

namespace cv {

using namespace Qt::StringLiterals;

QString RestorePointQuestion()
{
    return u"Corvane Backup erstellt jetzt für Sie einen Wiederherstellungspunkt für die "
           u"Systemwiederherstellung "
           u"von Windows.\r\n\r\nSoll der Wiederherstellungspunkt jetzt erstellt werden?"_s;
}

int CreateSnapperSnapshot(const QString& description, const QString& searchPath, int timeoutMs)
{
    // Empty entries, such as those from "::" or a trailing ':', are skipped.
    const QString snapper =
        QStandardPaths::findExecutable(u"snapper"_s, searchPath.split(u':', Qt::SkipEmptyParts));
    if (snapper.isEmpty())
        return RestorePointToolMissing;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    // "number" lets the configuration's own limits clean old points away.
    process.start(snapper, {u"create"_s, u"--type"_s, u"single"_s, u"--cleanup-algorithm"_s, u"number"_s,
                            u"--description"_s, description});
    if (!process.waitForStarted(10000))
        return RestorePointNoStart;
    // After the time-out the process is killed and given 5 s to end, so the QProcess is not
    // destroyed while snapper still runs.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return RestorePointTimedOut;
    }
    // A crash counts as a failed start (126), since its exit code carries no meaning.
    if (process.exitStatus() != QProcess::NormalExit)
        return RestorePointNoStart;
    return process.exitCode();
}

TRestorePoint::TRestorePoint(TRestorePointMaker maker) : m_maker(std::move(maker))
{
    if (!m_maker)
        m_maker = [](const QString& description) {
            return CreateSnapperSnapshot(description, qEnvironmentVariable("PATH"));
        };
}

void TRestorePoint::CreateRestorePoint(TExecutor& executor)
{
    TMessageDisplay& messages = executor.Messages();
    if (!messages.AskYesNo(RestorePointQuestion()))
        return;
    // Any non-zero result, whether snapper's exit status or one of the failure numbers, is shown
    // with its number.
    const int result = m_maker(QString(RestorePointDescription));
    if (result == 0)
        messages.ShowMessageBox(u"Der Wiederherstellungspunkt wurde erfolgreich erstellt."_s);
    else
        messages.ShowMessageBox(
            u"Beim Erstellen des Wiederherstellungspunktes ist ein Fehler aufgetreten (#"_s +
            QString::number(result) + u")."_s);
}

} // namespace cv
