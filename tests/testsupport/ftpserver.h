#pragma once

#include "testsupport/scriptserver.h"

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
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    bool isRunning() const { return m_server.port() != 0; }
    // Why the start failed (stderr of the server or of openssl).
    QString startError() const { return m_server.error(); }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_server.port(); }
    QString home() const { return m_home; }
    const FtpServerOptions& options() const { return m_options; }

    // Received command lines in order, e.g. "CWD a/b"; "PASS ****".
    QStringList commands() const { return m_server.commands(); }
    // Commands whose verb is `verb` (case-insensitive), arguments included.
    QStringList commands(const QString& verb) const { return m_server.commands(verb); }
    int connectionCount() const { return m_server.count(QStringLiteral("CONNECT")); }
    int loginCount() const;
    void clearLog() const { m_server.clearLog(); }

private:
    FtpServerOptions m_options;
    QString m_home;
    ScriptServer m_server;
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
