/*
 * Tests the free helper functions that run FTP work from a TFtpClientData record. They cover
 * splitting an address into host and port, ini-style port and proxy overrides, and folder,
 * listing, existence and download calls. A record with no connection makes its own and ends it
 * with QUIT. A record that points at the fixture's client with disconnectAfter false reuses that
 * login, and each helper must then leave the client in the folder it started from.
 * LastFtpReplyCode and LastFtpReplyText report the reply of the latest helper call.
 */
#include "net/ftputil.h"
#include "testsupport/ftpserver.h"
#include "testsupport/sandbox.h"
#include "testsupport/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <gtest/gtest.h>

#include <memory>

using namespace cv;
using namespace cvtest;
using namespace Qt::Literals::StringLiterals;

namespace {

using cvtest::readFile;

TEST(MakeFtpClientData, SplitsAddressAtFirstColon)
{
    struct Case
    {
        QString address;
        QString host;
        quint16 port;
    };
    // The port is read from the text after the first colon. Anything not a plain number within
    // 1..65535 falls back to 21, including "1:2" and 70000, which a 16-bit value would otherwise
    // wrap.
    const Case cases[] = {
        {u"ftp.example.org:2121"_s, u"ftp.example.org"_s, 2121},
        {u"ftp.example.org:abc"_s, u"ftp.example.org"_s, 21},
        {u"ftp.example.org"_s, u"ftp.example.org"_s, 21},
        {u"ftp.example.org:"_s, u"ftp.example.org"_s, 21},
        {u"host:21x"_s, u"host"_s, 21},
        {u"host:-5"_s, u"host"_s, 21},
        // a 16-bit port must not wrap around to some other port
        {u"host:70000"_s, u"host"_s, 21},
        {u"host:65535"_s, u"host"_s, 65535},
        {u"host:1:2"_s, u"host"_s, 21},
    };
    for (const Case& c : cases) {
        const TFtpClientData d = MakeFtpClientData(c.address, u"anna"_s, u"pw"_s);
        EXPECT_EQ(d.host, c.host) << c.address.toStdString();
        EXPECT_EQ(d.port, c.port) << c.address.toStdString();
        // A fresh record has no connection, so each helper opens its own, passively, and
        // disconnects after.
        EXPECT_EQ(d.connection, nullptr);
        EXPECT_TRUE(d.passive);
        EXPECT_TRUE(d.disconnectAfter);
        EXPECT_EQ(d.userName, u"anna"_s);
        EXPECT_EQ(d.password, u"pw"_s);
    }
}

TEST(ApplyFtpProxyIni, OverridesOnlyPresentKeys)
{
    // Builds a lookup over a hash keyed "Section/Key" that returns nullopt for absent keys. That
    // is how ApplyFtpProxyIni tells an absent key from an empty one.
    const auto lookupOf = [](QHash<QString, QString> values) {
        return [values](QStringView section, QStringView key) -> std::optional<QString> {
            const QString k = section.toString() + u'/' + key.toString();
            if (!values.contains(k))
                return std::nullopt;
            return values.value(k);
        };
    };
    TFtpClientData d = MakeFtpClientData(u"host:2121"_s, {}, {});
    // An empty lookup changes nothing, so the port from the address stays 2121.
    ApplyFtpProxyIni(d, lookupOf({}));
    EXPECT_EQ(d.port, 2121);
    EXPECT_EQ(d.proxy.kind, 0);

    ApplyFtpProxyIni(d, lookupOf({{u"FTP/Port"_s, u"990"_s},
                                  {u"Proxy/Type"_s, u"3"_s},
                                  {u"Proxy/Host"_s, u"proxy.lan"_s},
                                  {u"Proxy/Username"_s, u"p"_s}}));
    EXPECT_EQ(d.port, 990);
    EXPECT_EQ(d.proxy.kind, 3);
    EXPECT_EQ(d.proxy.host, u"proxy.lan"_s);
    // Proxy/Port was not given, yet the proxy port reads 21.
    EXPECT_EQ(d.proxy.port, 21);
    EXPECT_EQ(d.proxy.userName, u"p"_s);

    // present but unreadable numbers take the defaults
    ApplyFtpProxyIni(d, lookupOf({{u"FTP/Port"_s, u"x"_s}, {u"Proxy/Type"_s, u""_s}}));
    // The port was 990 before this call, so a present but unreadable value resets it to 21 rather
    // than leaving it alone.
    EXPECT_EQ(d.port, 21);
    EXPECT_EQ(d.proxy.kind, 0);
}

class FtpUtilTest : public testing::Test
{
protected:
    void start(const FtpServerOptions& options = {})
    {
        server = std::make_unique<FtpServer>(box.path(u"ftp"_s), box.path(u"server"_s), options);
        ASSERT_TRUE(server->isRunning()) << server->startError().toStdString();
    }
    // A null password, the default, means the server's own. isNull rather than isEmpty is tested,
    // so a non-null wrong password such as the one in the login tests is passed as given.
    TFtpClientData data(const QString& password = {}) const
    {
        TFtpClientData d = MakeFtpClientData(server->host() + u':' + QString::number(server->port()),
                                             server->options().user,
                                             password.isNull() ? server->options().password : password);
        return d;
    }
    // The record as the restore uses it: the form's own client, kept open.
    TFtpClientData kept()
    {
        // The record points at the fixture's client, which must outlive it.
        TFtpClientData d = data();
        d.connection = &client;
        d.disconnectAfter = false;
        return d;
    }

    Sandbox box;
    std::unique_ptr<FtpServer> server;
    TFtpClient client;
};

TEST_F(FtpUtilTest, DirectoryExistsOnKeptConnectionReturnsWithCdup)
{
    start();
    box.makeDir(u"ftp/Daten/Backups"_s);
    const TFtpClientData d = kept();
    // Backslashes become '/', the whole path goes out as a single CWD, and one CDUP per level (two
    // here) returns to "/".
    ASSERT_TRUE(FtpDirectoryExists(d, u"Daten\\Backups"_s));
    EXPECT_EQ(server->commands(u"CWD"_s), QStringList{u"CWD Daten/Backups"_s});
    EXPECT_EQ(server->commands(u"CDUP"_s).size(), 2);
    EXPECT_EQ(client.currentFolder(), u"/"_s);
    EXPECT_TRUE(client.isConnected());

    // trailing "\" is dropped; a missing folder is false and leaves the folder alone
    EXPECT_TRUE(FtpDirectoryExists(d, u"Daten\\"_s));
    EXPECT_FALSE(FtpDirectoryExists(d, u"Daten\\Fehlt"_s));
    // The missing folder is refused with 550 and the session stays at "/".
    EXPECT_EQ(LastFtpReplyCode(), 550);
    EXPECT_EQ(client.currentFolder(), u"/"_s);
    // The kept client connected on the first call and was reused for all of them.
    EXPECT_EQ(server->loginCount(), 1) << "the kept connection is not made again";
    EXPECT_EQ(server->connectionCount(), 1);
}

TEST_F(FtpUtilTest, KeptConnectionComesBackWhereCdupCountIsWrong)
{
    start();
    box.makeDir(u"ftp/start/a/b"_s);
    box.writeFile(u"ftp/start/f.txt"_s, "x");
    const TFtpClientData d = kept();
    // This connects the kept client and, with disconnectAfter false, leaves it open.
    ASSERT_TRUE(FtpTestConnection(d));
    ASSERT_TRUE(client.changeFolder(u"start"_s));
    // "a//b" is two levels for the server but counts three "/": three CDUPs
    // overshoot, so the client goes back to where it started by name.
    ASSERT_TRUE(FtpDirectoryExists(d, u"a\\\\b"_s));
    // After three CDUPs the client is above /start, and it must change back to "/start" by name.
    EXPECT_EQ(server->commands(u"CDUP"_s).size(), 3);
    EXPECT_EQ(client.currentFolder(), u"/start"_s);
    QStringList files;
    // An empty folder name lists the current folder, /start, which holds only f.txt.
    ASSERT_TRUE(FtpListFiles(d, QString(), files));
    EXPECT_EQ(files, QStringList{u"f.txt"_s});
}

TEST_F(FtpUtilTest, DirectoryExistsWithOwnClientDisconnects)
{
    start();
    box.makeDir(u"ftp/x"_s);
    EXPECT_TRUE(FtpDirectoryExists(data(), u"x"_s));
    EXPECT_TRUE(server->commands(u"CDUP"_s).isEmpty()) << "nothing to return to when disconnecting";
    EXPECT_EQ(server->commands(u"QUIT"_s).size(), 1);
}

TEST_F(FtpUtilTest, ListFilesGivesPlainFilesOnly)
{
    // Runs once with MLSD and once with the LIST fallback, each on a fresh server.
    for (const bool mlsd : {true, false}) {
        SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
        // The old server is destroyed before the new one starts.
        server.reset();
        start({.mlsd = mlsd, .dotEntries = true});
        box.writeFile(u"ftp/B/Restore.egg"_s, "1");
        box.writeFile(u"ftp/B/a b.mrl"_s, "2");
        box.makeDir(u"ftp/B/Unterordner"_s);
        // The "stale" entry shows that the list is cleared before it is filled.
        QStringList files{u"stale"_s};
        ASSERT_TRUE(FtpListFiles(kept(), u"B"_s, files));
        files.sort();
        // Only plain files remain; the subfolder and the dot entries are left out.
        EXPECT_EQ(files, (QStringList{u"Restore.egg"_s, u"a b.mrl"_s}));

        QStringList again;
        ASSERT_TRUE(FtpListFiles(kept(), u"B\\"_s, again));
        again.sort();
        EXPECT_EQ(again, files) << "a trailing backslash lists the same";
        EXPECT_EQ(client.currentFolder(), u"/"_s);
        // Two CDUPs, one for each one-level listing call, bring the client back to "/".
        EXPECT_EQ(server->commands(u"CDUP"_s).size(), 2);

        QStringList none{u"stale"_s};
        EXPECT_FALSE(FtpListFiles(kept(), u"Fehlt"_s, none));
        // A failed listing also leaves the list empty.
        EXPECT_TRUE(none.isEmpty());
        // Disconnecting makes the next pass's kept() connect to the new server.
        client.disconnect();
    }
}

TEST_F(FtpUtilTest, FileExistsIgnoresCase)
{
    start();
    box.writeFile(u"ftp/Daten/Archiv/restore.egg"_s, "x");
    box.makeDir(u"ftp/Daten/Archiv/Restore.dat"_s); // a folder is no file
    // The name matches regardless of case: "Restore.egg" finds "restore.egg".
    EXPECT_TRUE(FtpFileExists(kept(), u"Daten\\Archiv\\Restore.egg"_s));
    // A folder whose name matches is not a file.
    EXPECT_FALSE(FtpFileExists(kept(), u"Daten\\Archiv\\Restore.dat"_s));
    // A trailing backslash leaves an empty file name, which never exists.
    EXPECT_FALSE(FtpFileExists(kept(), u"Daten\\Archiv\\"_s));
    EXPECT_FALSE(FtpFileExists(kept(), u"Daten\\Fehlt\\Restore.egg"_s));
    box.writeFile(u"ftp/top.mrl"_s, "x");
    // The same case-blind match works on a connection of its own.
    EXPECT_TRUE(FtpFileExists(data(), u"TOP.MRL"_s));
}

TEST_F(FtpUtilTest, DownloadResumesInsteadOfRestarting)
{
    start();
    QByteArray remote(150000, Qt::Uninitialized);
    for (int i = 0; i < remote.size(); ++i)
        remote[i] = static_cast<char>(i % 253);
    box.writeFile(u"ftp/Daten/Archiv.zip"_s, remote);
    const QByteArray partial(40000, 'X'); // differs from the server's bytes on purpose
    const QString local = box.writeFile(u"local/Archiv.zip"_s, partial);
    // Resuming keeps the 40000 'X' bytes and appends the server bytes from offset 40000 on.
    ASSERT_TRUE(FtpDownloadFile(kept(), u"Daten\\Archiv.zip"_s, local, true));
    EXPECT_EQ(readFile(local), partial + remote.mid(partial.size()));
    // 226 is the final reply of a completed transfer.
    EXPECT_EQ(LastFtpReplyCode(), 226);

    const QString fresh = box.path(u"local/new.zip"_s);
    ASSERT_TRUE(FtpDownloadFile(data(), u"Daten\\Archiv.zip"_s, fresh, false));
    EXPECT_EQ(readFile(fresh), remote);
}

TEST_F(FtpUtilTest, FailedDownloadLeavesNoEmptyFile)
{
    start();
    const QString local = box.path(u"local2/x.egg"_s);
    QDir().mkpath(box.path(u"local2"_s));
    // A refused login must not leave an empty local file behind.
    EXPECT_FALSE(FtpDownloadFile(data(u"falsch"_s), u"x.egg"_s, local, false));
    EXPECT_FALSE(QFile::exists(local));
    // A missing remote file gives 550 and again no local file.
    EXPECT_FALSE(FtpDownloadFile(kept(), u"fehlt.egg"_s, local, false));
    EXPECT_EQ(LastFtpReplyCode(), 550);
    EXPECT_FALSE(QFile::exists(local));
    // an unwritable local place fails without connecting
    server->clearLog();
    // The local folder does not exist, so the call fails before connecting, and the server counts
    // no connection.
    EXPECT_FALSE(FtpDownloadFile(data(), u"x.egg"_s, box.path(u"no/such/dir/x"_s), false));
    EXPECT_EQ(server->connectionCount(), 0);
}

TEST_F(FtpUtilTest, FailedLoginLeavesCodeAndTextWithoutLineBreaks)
{
    start();
    EXPECT_FALSE(FtpTestConnection(data(u"falsch"_s)));
    EXPECT_EQ(LastFtpReplyCode(), 530);
    EXPECT_FALSE(LastFtpReplyText().isEmpty());
    // Line breaks are removed from the reply text so it fits in a single-line message.
    EXPECT_FALSE(LastFtpReplyText().contains(u'\r'));
    EXPECT_FALSE(LastFtpReplyText().contains(u'\n'));

    // The correct password then succeeds with 230.
    EXPECT_TRUE(FtpTestConnection(data()));
    EXPECT_EQ(LastFtpReplyCode(), 230);
}

TEST_F(FtpUtilTest, TestConnectionRefusesConnectedClientAndEmptyHost)
{
    start();
    const TFtpClientData d = kept();
    ASSERT_TRUE(FtpTestConnection(d));
    EXPECT_TRUE(client.isConnected());
    // Connecting a client that is already connected fails, and the existing session stays open.
    EXPECT_FALSE(FtpTestConnection(d)) << "connecting fails when already connected";
    EXPECT_TRUE(client.isConnected());

    TFtpClientData empty = MakeFtpClientData({}, u"a"_s, u"b"_s);
    // An empty host fails with reply code 0, meaning no server reply.
    EXPECT_FALSE(FtpTestConnection(empty));
    EXPECT_EQ(LastFtpReplyCode(), 0);
}

TEST(FtpUtilTimeouts, ServerNotRunningOrSilent)
{
    // Nothing listens on this port, so the test connection must fail fast with code 0.
    TFtpClientData d = MakeFtpClientData(u"127.0.0.1:"_s + QString::number(unusedPort()), u"a"_s, u"b"_s);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(FtpTestConnection(d));
    EXPECT_EQ(LastFtpReplyCode(), 0);
    EXPECT_LT(t.elapsed(), 5000);

    StalledServer stalled;
    TFtpClient client;
    TFtpSettings s;
    s.connectTimeoutMs = 1500;
    client.setSettings(s);
    TFtpClientData k = MakeFtpClientData(u"127.0.0.1:"_s + QString::number(stalled.port()), u"a"_s, u"b"_s);
    // FtpDirectoryExists has to connect the kept client itself against the silent server, and must
    // give up within 6 s.
    k.connection = &client;
    k.disconnectAfter = false;
    t.restart();
    EXPECT_FALSE(FtpDirectoryExists(k, u"x"_s));
    EXPECT_LT(t.elapsed(), 6000);
    EXPECT_EQ(LastFtpReplyCode(), 0);
}

} // namespace
