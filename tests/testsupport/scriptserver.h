#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace cvtest {

// A test server written in Python and run by Debian's /usr/bin/python3 (the
// packages the servers need live there). The script prints its port as its
// first line and logs what it receives, one event a line: "CONNECT",
// "CMD <command line>", .... The server ends with this object, and with the
// test process (its standard input closes).
class ScriptServer
{
public:
    // workDir takes the script, its log and certificates; stem names them.
    ScriptServer(const QString& workDir, const QString& stem);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    QString logPath() const { return m_log; }
    QString filePath(const QString& name) const;
    // A self-signed certificate for 127.0.0.1 at the two paths.
    bool makeCertificate(const QString& certPath, const QString& keyPath);
    // Writes the script, empties the log and starts the server; false with
    // error() when it could not start or named no port.
    bool start(const QByteArray& script, const QStringList& arguments);

    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    QStringList logLines() const;
    // Logged command lines in order; those of one verb (any case).
    QStringList commands() const;
    QStringList commands(const QString& verb) const;
    // How many log lines are exactly `line`.
    int count(const QString& line) const;
    void clearLog() const;

private:
    QString m_workDir;
    QString m_stem;
    QString m_log;
    QString m_error;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace cvtest
