/*
 * Runs a Python server script as a child process and reads what it logs. start() writes the
 * script, empties the log, launches python3 and waits for the port on the first output line. The
 * log readers parse the file the script appends to. The script must write to <stem>.log in
 * workDir, the path m_log holds.
 */
#include "testsupport/scriptserver.h"

#include <QDir>
#include <QFile>

namespace cvtest {
namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

ScriptServer::ScriptServer(const QString& workDir, const QString& stem)
    : m_workDir(workDir), m_stem(stem), m_log(QDir(workDir).filePath(stem + QStringLiteral(".log")))
{
    QDir().mkpath(workDir);
}

ScriptServer::~ScriptServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Asks the server to end first and kills it only if it has not ended within 5 s.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ScriptServer::filePath(const QString& name) const
{
    return QDir(m_workDir).filePath(name);
}

bool ScriptServer::makeCertificate(const QString& certPath, const QString& keyPath)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certPath});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    return true;
}

bool ScriptServer::start(const QByteArray& script, const QStringList& arguments)
{
    const QString scriptPath = filePath(m_stem + QStringLiteral(".py"));
    if (!writeText(scriptPath, script) || !writeText(m_log, {})) {
        m_error = QStringLiteral("cannot write the server script");
        return false;
    }
    m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{scriptPath} + arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start /usr/bin/python3");
        return false;
    }
    QByteArray out;
    // Collects output until a newline arrives or 15 s pass without any.
    while (!out.contains('\n') && m_process.waitForReadyRead(15000))
        out += m_process.readAllStandardOutput();
    bool ok = false;
    // "41235\n" trims to 41235. Any extra text, such as a Python traceback, makes toUInt fail and
    // ends up in error().
    const uint port = out.trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        m_error = QString::fromLocal8Bit(out + m_process.readAllStandardError());
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    // m_port stays 0 on every failure path, which is how callers tell whether a server is running.
    m_port = static_cast<quint16>(port);
    return true;
}

QStringList ScriptServer::logLines() const
{
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList ScriptServer::commands() const
{
    QStringList out;
    for (const QString& l : logLines())
        if (l.startsWith(QLatin1StringView("CMD ")))
            out.append(l.mid(4));
    return out;
}

QStringList ScriptServer::commands(const QString& verb) const
{
    QStringList out;
    for (const QString& c : commands())
        if (c.section(QLatin1Char(' '), 0, 0).compare(verb, Qt::CaseInsensitive) == 0)
            out.append(c);
    return out;
}

int ScriptServer::count(const QString& line) const
{
    return static_cast<int>(logLines().count(line));
}

void ScriptServer::clearLog() const
{
    // A script that opens the log in append mode keeps writing at the new end after this
    // truncation.
    writeText(m_log, {});
}

} // namespace cvtest
