#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace cvtest {

struct FtpServerOptions
{
    QString user = QStringLiteral("anna");
    QString password = QStringLiteral("geheim");
    // Explicit TLS offered (AUTH TLS), not required; a self-signed
    // certificate is made for the run.
    bool tls = false;
    // false: the server knows neither MLSD nor MLST (clients must use LIST).
    bool mlsd = true;
    // Listings carry "." and ".." entries as some servers send them.
    bool dotEntries = false;
};

// A real FTP server (pyftpdlib under /usr/bin/python3) on 127.0.0.1 with a
// free port, one account and a home folder. Every command line it receives
// is logged (passwords masked) so tests can check what a client sent.
// Stopped when the object goes away.
class FtpServer
{
public:
    // home is created when missing; workDir takes the script, log and certificate.
    FtpServer(const QString& home, const QString& workDir, const FtpServerOptions& options = {});
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    bool isRunning() const { return m_port != 0; }
    // Why the start failed (stderr of the server or of openssl).
    QString startError() const { return m_error; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString home() const { return m_home; }
    const FtpServerOptions& options() const { return m_options; }

    // Received command lines in order, e.g. "CWD a/b"; "PASS ****".
    QStringList commands() const;
    // Commands whose verb is `verb` (case-insensitive), arguments included.
    QStringList commands(const QString& verb) const;
    int connectionCount() const;
    int loginCount() const;
    void clearLog() const;

private:
    QStringList logLines() const;

    FtpServerOptions m_options;
    QString m_home;
    QString m_log;
    QString m_error;
    QProcess m_process;
    quint16 m_port = 0;
};

// Accepts TCP connections and never says a word: for time-out tests.
class StalledServer
{
public:
    StalledServer();
    ~StalledServer();
    StalledServer(const StalledServer&) = delete;
    StalledServer& operator=(const StalledServer&) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// A loopback port where nothing listens (bound once and released).
quint16 unusedPort();

} // namespace cvtest
