#pragma once

#include "net/ftplisting.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace cv {

enum class TFtpTls {
    Off,     // plain FTP only
    Try,     // explicit TLS (AUTH TLS) when the server offers it, else plain
    Require, // explicit TLS or no connection
};

// Proxy in front of the FTP server. Kind numbers as "proxy.ini" gives them:
// 0 none, 1 HTTP proxy with CONNECT tunnel, 2 SOCKS4, 3 SOCKS5. Any other
// number is taken as "none".
struct TFtpProxy
{
    int kind = 0;
    QString host;
    quint16 port = 21;
    QString userName;
    QString password;
};

struct TFtpSettings
{
    QString host;
    quint16 port = 21; // 0 is taken as 21
    QString userName;
    QString password;
    bool passive = true;
    TFtpTls tls = TFtpTls::Try;
    // Certificate checks. Off by default for Try: most servers that offer TLS
    // on a home network have a self-signed certificate, and an unchecked TLS
    // session is still better than the plain session we would otherwise run.
    bool verifyPeer = false;
    QString caFile; // extra CA bundle for verifyPeer (empty: system store)
    // Connection set-up including greeting, TLS and log-in.
    int connectTimeoutMs = 20000;
    // Longest wait for a server reply, and for any byte of a transfer to move.
    int readTimeoutMs = 20000;
    TFtpProxy proxy;
};

// done/total in bytes (total -1 when unknown). Returning false cancels.
using TFtpProgress = std::function<bool(qint64 done, qint64 total)>;

// An FTP client over libcurl that keeps one control connection across
// operations, from connect() until disconnect() or destruction.
//
// Every operation returns false on failure and never throws; the server's
// last reply of the operation stays in lastReplyCode()/lastReplyText()
// (code 0 when the server never answered) and libcurl's or our own
// explanation in lastError().
//
// Remote paths use "/". A relative path is taken relative to
// currentFolder(); an absolute one (leading "/") as it is. Paths with
// control characters are refused (they could smuggle commands).
class TFtpClient
{
public:
    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    // Takes effect on the next connect(). Changing the server, port,
    // account, TLS or proxy of a connected client disconnects it first, so
    // that no operation runs against a server the settings no longer name.
    void setSettings(const TFtpSettings& settings);
    const TFtpSettings& settings() const { return m_settings; }

    // Called once per control connection whose log-in went unencrypted
    // (TLS not offered or turned off). The caller writes its protocol line.
    void setPlainLoginNotice(std::function<void()> notice) { m_plainNotice = std::move(notice); }

    // Connects and logs in. Fails at once when already connected or when
    // no host is set.
    bool connect();
    // Sends QUIT (when the connection is still up) and closes it.
    void disconnect();
    // connect() succeeded, no disconnect() since, and the last operation
    // left the control connection up. When a broken transfer or a time-out
    // took the connection down, the next operation logs in again by itself
    // (in the folder it was in); connect() is allowed again as well.
    bool isConnected() const { return m_session && m_connected; }
    // The current control connection runs under TLS.
    bool isEncrypted() const { return m_encrypted; }

    // Absolute server path; starts as the folder the log-in placed us in.
    QString currentFolder() const { return m_cwd; }
    // "CWD path"; true on 2xx. Follows the server's PWD afterwards.
    bool changeFolder(const QString& path);
    bool changeFolderUp();
    // "MKD path"; an already existing folder counts as success.
    bool makeFolder(const QString& path);
    // Creates every missing level of path.
    bool makeFolderPath(const QString& path);
    bool removeFolder(const QString& path);
    bool deleteFile(const QString& path);
    bool rename(const QString& from, const QString& to);
    bool fileSize(const QString& path, qint64& size);
    // "MDTM path": the file's last-modification time (UTC).
    bool modificationTime(const QString& path, QDateTime& time);

    // MLSD when the server offers it, else LIST. Entries as listed, "."
    // and ".." included; callers filter.
    bool list(const QString& folder, QList<TFtpEntry>& entries);

    // Stores a local file at remotePath. With viaTemporary the data goes to
    // a temporary name in the same folder first and is renamed to
    // remotePath only after the transfer completed, so a broken or
    // cancelled upload never leaves a truncated file under the real name.
    // The temporary file of a failed upload is deleted.
    bool upload(const QString& localFile, const QString& remotePath, bool viaTemporary = true,
                const TFtpProgress& progress = {});
    // With resume, a partial local file is continued from its size;
    // otherwise the local file is replaced.
    bool download(const QString& remotePath, const QString& localFile, bool resume,
                  const TFtpProgress& progress = {});

    int lastReplyCode() const { return m_replyCode; }
    // Text of the last reply without its code; lines of a multi-line reply
    // joined by CR LF.
    QString lastReplyText() const { return m_replyText; }
    QString lastError() const { return m_error; }

    // Name used while an upload is under way ("name.~part" beside it).
    static QString temporaryNameFor(const QString& remotePath);

private:
    struct Curl;
    struct Request;

    bool perform(Request& request);
    bool commandsSucceeded(const Request& request, const QStringList& commands);
    bool runCommands(const QStringList& commands);
    bool ensureConnected();
    bool checkPath(const QString& path);
    QString absolutePath(const QString& path) const;
    QString urlFor(const QString& absolutePath, bool folder) const;
    void readFeatures();
    bool folderCommand(const QString& command, const QString& fallback);
    void resetReply();
    void onDebug(int type, const char* data, size_t size);
    void onReplyLine(const QByteArray& line);

    TFtpSettings m_settings;
    std::unique_ptr<Curl> m_curl;
    std::function<void()> m_plainNotice;
    bool m_session = false;   // between a successful connect() and disconnect()
    bool m_connected = false; // the control connection was alive after the last request
    bool m_restoring = false;
    bool m_encrypted = false;
    bool m_mlsd = false;
    QString m_cwd;       // the folder callers see
    QString m_serverCwd; // where the server stands; empty: unknown
    QString m_entry;     // log-in folder of the connection

    int m_replyCode = 0;
    QString m_replyText;
    QString m_error;

    // reply assembly and per-connection TLS state, fed by the debug callback
    QByteArray m_inBuffer;
    QByteArray m_multiCode;
    QList<QByteArray> m_multiLines;
    QString m_lastCommand; // verb of the last command sent
    Request* m_collect = nullptr; // request whose replies are being collected
    bool m_connTls = false;
    bool m_plainLogin = false;
};

} // namespace cv
