/*
 * Wraps TFtpClient in one-shot helper functions driven by a TFtpClientData record. Each helper
 * builds a Frame on the stack. The Frame borrows the caller's client (data.connection) or creates
 * its own, and copies host, account, port, passive mode and proxy into that client's settings.
 * When the Frame is destroyed it disconnects unless the caller keeps the connection, and stores
 * the last reply in thread-local variables that LastFtpReplyCode and LastFtpReplyText return. The
 * folder-walking helpers move a kept connection back to the folder it started in. Further helpers
 * parse "host:port" addresses and proxy values from an ini lookup.
 */
#include "net/ftputil.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace cv {

using namespace Qt::Literals::StringLiterals;

namespace {

// Thread-local, so each thread reads the reply of its own last helper call. Before any call the
// values are 0 and empty.
thread_local int g_replyCode = 0;
thread_local QString g_replyText;

// Only one to five ASCII digits with a value up to 65535 pass. "65536", "+21" and "" fail, while
// "0" passes. On failure port is left untouched.
bool isPortNumber(QStringView text, quint16& port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const uint n = text.toUInt();
    if (n > 65535)
        return false;
    port = static_cast<quint16>(n);
    return true;
}

// Callers write "\"; the server wants "/".
QString serverPath(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

// "a\b\" becomes "a/b". Only one trailing slash is removed, and "/" becomes empty.
QString serverFolder(const QString& folder)
{
    QString p = serverPath(folder);
    if (p.endsWith(u'/'))
        p.chop(1);
    return p;
}

// Steps 1-3 and 5-7 shared by every operation: pick or make the client,
// apply the record, connect when needed; at the end disconnect when asked
// and publish the last reply.
class Frame
{
public:
    // A caller's client keeps its other settings (TLS, certificate checks, connect time-out), but
    // the read time-out is always reset to 20000. Port 0 becomes 21.
    explicit Frame(const TFtpClientData& data)
    {
        if (data.connection) {
            m_client = data.connection;
            m_disconnectAfter = data.disconnectAfter;
        } else {
            m_own = std::make_unique<TFtpClient>();
            m_client = m_own.get();
            m_disconnectAfter = true;
        }
        TFtpSettings s = m_client->settings();
        s.host = data.host;
        s.userName = data.userName;
        s.password = data.password;
        s.passive = data.passive;
        s.port = data.port == 0 ? 21 : data.port;
        s.readTimeoutMs = 20000;
        s.proxy = data.proxy;
        m_client->setSettings(s);
        // Without a new notice, a notice already set on a caller's client stays in place.
        if (data.plainLoginNotice)
            m_client->setPlainLoginNotice(data.plainLoginNotice);
    }
    ~Frame()
    {
        // A caller's client that is to be disconnected is disconnected after
        // a failed step too; only a kept connection stays up.
        if (m_disconnectAfter)
            m_client->disconnect();
        g_replyCode = m_client->lastReplyCode();
        QString text = m_client->lastReplyText();
        // Removing CR and LF runs the lines of a multi-line reply together into one line with no
        // separator.
        text.remove(u'\r');
        text.remove(u'\n');
        g_replyText = text;
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Skips connect() on a live client, because connect() fails when the client is already
    // connected.
    bool connect() { return m_client->isConnected() || m_client->connect(); }
    TFtpClient& client() { return *m_client; }
    bool kept() const { return !m_disconnectAfter; }

    // Back to `start` after a CWD into `folder`: one CDUP per level as the
    // server expects, then, where that did not land on `start` (".." or
    // "//" in the folder, links), a CWD to `start` itself.
    bool returnTo(const QString& start, const QString& folder)
    {
        // One CDUP per path level: "a/b" gives 2 and "/a" also gives 2. The loop stops at the
        // first CDUP that fails.
        const qsizetype ups = folder.count(u'/') + 1;
        for (qsizetype i = 0; i < ups; ++i)
            if (!m_client->changeFolderUp())
                break;
        if (m_client->isConnected() && m_client->currentFolder() == start)
            return true;
        return m_client->isConnected() && m_client->changeFolder(start);
    }

private:
    std::unique_ptr<TFtpClient> m_own;
    TFtpClient* m_client = nullptr;
    bool m_disconnectAfter = true;
};

} // namespace

// "host:2121" gives host "host" and port 2121. "host:" or "host:abc" gives port 21. The split is
// at the first colon only, so an address with several colons loses everything after the first.
TFtpClientData MakeFtpClientData(const QString& address, const QString& userName, const QString& password)
{
    TFtpClientData d;
    d.userName = userName;
    d.password = password;
    const qsizetype colon = address.indexOf(u':');
    d.host = colon < 0 ? address : address.left(colon);
    quint16 port = 21;
    if (colon >= 0 && !isPortNumber(QStringView(address).mid(colon + 1), port))
        port = 21;
    d.port = port;
    return d;
}

// The proxy stays at its default, kind 0, meaning none.
TFtpSettings FtpAccountSettings(const QString& address, const QString& userName, const QString& password,
                                bool passive)
{
    const TFtpClientData data = MakeFtpClientData(address, userName, password);
    TFtpSettings settings;
    settings.host = data.host;
    settings.port = data.port;
    settings.userName = data.userName;
    settings.password = data.password;
    settings.passive = passive;
    settings.tls = TFtpTls::Try;
    return settings;
}

void ApplyFtpProxyIni(TFtpClientData& data, const TIniLookup& lookup)
{
    // A missing key yields nullopt and leaves the field as it was. A present but non-numeric value
    // yields the fallback, so "Type=abc" means no proxy.
    const auto number = [&](QStringView section, QStringView key, int fallback) -> std::optional<int> {
        const std::optional<QString> v = lookup(section, key);
        if (!v)
            return std::nullopt;
        bool ok = false;
        const int n = v->trimmed().toInt(&ok);
        return ok ? n : fallback;
    };
    // Out-of-range ports such as 70000 or -1 become 21.
    const auto port = [](int n) { return n >= 0 && n <= 65535 ? static_cast<quint16>(n) : quint16(21); };
    if (const auto p = number(u"FTP", u"Port", 21))
        data.port = port(*p);
    if (const auto t = number(u"Proxy", u"Type", 0))
        data.proxy.kind = *t;
    if (const auto p = number(u"Proxy", u"Port", 21))
        data.proxy.port = port(*p);
    if (const auto v = lookup(u"Proxy", u"Host"))
        data.proxy.host = v->trimmed();
    // The host is trimmed, but user name and password are taken exactly as stored.
    if (const auto v = lookup(u"Proxy", u"Username"))
        data.proxy.userName = *v;
    if (const auto v = lookup(u"Proxy", u"Password"))
        data.proxy.password = *v;
}

bool FtpTestConnection(TFtpClientData data)
{
    Frame frame(data);
    // Calls connect() directly rather than Frame::connect, which would skip a client that is
    // already connected.
    return frame.client().connect();
}

bool FtpDirectoryExists(TFtpClientData data, const QString& folder)
{
    Frame frame(data);
    if (!frame.connect())
        return false;
    const QString f = serverFolder(folder);
    const QString start = frame.client().currentFolder();
    if (!frame.client().changeFolder(f))
        return false;
    const int code = frame.client().lastReplyCode();
    // changeFolder accepts any 2xx reply, but only 200 and 250 count here.
    if (code != 200 && code != 250)
        return false;
    // Only a kept connection is moved back. The result of returnTo is ignored, since the folder's
    // existence is already settled.
    if (frame.kept())
        frame.returnTo(start, f);
    return true;
}

bool FtpListFiles(TFtpClientData data, const QString& folder, QStringList& list)
{
    list.clear();
    Frame frame(data);
    if (!frame.connect())
        return false;
    const QString f = serverFolder(folder);
    const QString start = frame.client().currentFolder();
    if (!f.isEmpty() && !frame.client().changeFolder(f))
        return false;
    QList<TFtpEntry> entries;
    // The empty path lists the current folder, which is the one just entered, or the starting
    // folder when f is empty.
    const bool listed = frame.client().list(QString(), entries);
    // Also after a failed listing: a kept connection must not stay in the folder.
    const bool back = f.isEmpty() || !frame.kept() || frame.returnTo(start, f);
    if (!listed || !back)
        return false;
    // Only plain files are returned; folders, links and other kinds are dropped.
    for (const TFtpEntry& e : std::as_const(entries))
        if (e.kind == TFtpEntryKind::File && e.name != u"."_s && e.name != u".."_s)
            list.append(e.name);
    return true;
}

bool FtpFileExists(TFtpClientData data, const QString& filePath)
{
    const QString p = serverPath(filePath);
    const qsizetype cut = p.lastIndexOf(u'/');
    // "dir\x.txt" gives folder "dir/" and name "x.txt". With no slash, cut is -1, so the folder is
    // empty and the whole path is the name.
    const QString folder = p.left(cut + 1);
    const QString name = p.mid(cut + 1);
    QStringList files;
    // The listing runs before the name check, so a path ending in "/" still connects and then
    // yields false.
    return FtpListFiles(std::move(data), folder, files) && !name.isEmpty()
           && files.contains(name, Qt::CaseInsensitive);
}

bool FtpDownloadFile(TFtpClientData data, const QString& remoteFile, const QString& localFile, bool resume)
{
    // The Frame is built first, so even a failed local open publishes a reply and disconnects when
    // asked.
    Frame frame(data);
    // The local file is opened before connecting, so a folder that cannot be
    // written fails without a connection.
    const bool existed = QFileInfo::exists(localFile);
    {
        QFile probe(localFile);
        // Append mode creates a missing file without truncating an existing one, which keeps
        // partial data available for resume.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    const bool ok = frame.connect() && frame.client().download(serverPath(remoteFile), localFile, resume);
    // Removes only the empty file the probe created; a file that existed before, or one holding
    // received data, stays.
    if (!ok && !existed && QFileInfo(localFile).size() == 0)
        QFile::remove(localFile);
    return ok;
}

int LastFtpReplyCode()
{
    return g_replyCode;
}

QString LastFtpReplyText()
{
    return g_replyText;
}

} // namespace cv
