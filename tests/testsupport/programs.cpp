/*
 * Finds built programs below CV_BIN_DIR and runs one to its end, collecting the exit code and both
 * output streams.
 */
#include "testsupport/programs.h"

#include <QDir>
#include <QProcess>

namespace cvtest {

QString programPath(const QString& name)
{
    return QDir(QStringLiteral(CV_BIN_DIR)).filePath(name);
}

ProgramResult runProgram(const QString& program, const QStringList& args, const QByteArray& input,
                         int timeoutMs)
{
    ProgramResult r;
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    // Closes standard input even when there is no input, so a program that reads to end of file
    // can go on.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        // On timeout the process is killed and finished stays false, yet the output it produced so
        // far is still returned.
        p.kill();
        p.waitForFinished(5000);
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace cvtest
