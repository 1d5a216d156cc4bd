/*
 * Exercises the FTP client session against a local test server whose root is a folder in a
 * sandbox, and checks the server's own command log as well as the client's return values. Each
 * fixture test calls start() first. It launches the server and copies its host, port and account
 * into the client's settings. The client then keeps one logged-in connection until disconnect() or
 * a broken transfer. The tests cover folder commands, uploads through a temporary name, resumed
 * downloads, listings without MLSD, refused logins, TLS negotiation with its plain-session notice,
 * and timeouts against a dead or silent port.
 */
#include "net/ftpclient.h"
#include "testsupport/ftpserver.h"
#include "testsupport/sandbox.h"
#include "testsupport/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

using namespace cv;
using namespace cvtest;
using namespace Qt::Literals::StringLiterals;

namespace {

using cvtest::readFile;

// Builds repeatable test data byte by byte. The i * 7 part alone repeats every 256 bytes, and the
// i / 251 term adds one every 251 bytes, so data taken from a wrong offset is unlikely to match.
// For i = 1 the byte is 7; for i = 251 it is (1757 + 1) & 0xff = 222.
QByteArray pattern(int size)
{
    // Qt::Uninitialized skips the zero fill, which is safe to skip only because the loop below
    // writes every byte.
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return b;
}

class FtpClientTest : public testing::Test
{
protected:
    // Must run before any client call. The server is built on the sandbox's ftp folder, which the
    // tests treat as the server root. An ASSERT inside a void helper returns only from the helper,
    // so the calling test keeps running after a failed start unless gtest's fatal-failure state is
    // checked.
    void start(const FtpServerOptions& options = {})
    {
        server = std::make_unique<FtpServer>(box.path(u"ftp"_s), box.path(u"server"_s), options);
        ASSERT_TRUE(server->isRunning()) << server->startError().toStdString();
        client.setSettings(settingsFor(*server));
    }
    // Takes address and account from the running server and sets both timeouts to 5000 ms, so a
    // hanging exchange ends a test within seconds.
    static TFtpSettings settingsFor(const FtpServer& s)
    {
        TFtpSettings st;
        st.host = s.host();
        st.port = s.port();
        st.userName = s.options().user;
        st.password = s.options().password;
        st.connectTimeoutMs = 5000;
        st.readTimeoutMs = 5000;
        return st;
    }
    // Maps a path relative to the server root to the local file behind it, so a test can check a
    // command's effect directly on disk.
    QString serverFile(const QString& rel) const { return QDir(server->home()).filePath(rel); }

    // Holds both the server's files and the local files. Members are destroyed in reverse order,
    // so the server stops before the sandbox is removed.
    Sandbox box;
    std::unique_ptr<FtpServer> server;
    TFtpClient client;
};

TEST_F(FtpClientTest, KeepsOneConnectionAcrossOperations)
{
    start();
    box.writeFile(u"ftp/a/b/file.txt"_s, "hello");
    ASSERT_TRUE(client.connect()) << client.lastError().toStdString();
    // 230 is the FTP reply for a completed login.
    EXPECT_EQ(client.lastReplyCode(), 230);
    EXPECT_EQ(client.currentFolder(), u"/"_s);
    // A second connect on an open session must fail without dropping the session, as the next
    // check shows.
    EXPECT_FALSE(client.connect()) << "connecting twice must fail";
    EXPECT_TRUE(client.isConnected());

    // A relative path resolves against the current folder "/", which gives "/a/b".
    ASSERT_TRUE(client.changeFolder(u"a/b"_s));
    EXPECT_EQ(client.currentFolder(), u"/a/b"_s);
    qint64 size = 0;
    ASSERT_TRUE(client.fileSize(u"file.txt"_s, size));
    EXPECT_EQ(size, 5);
    ASSERT_TRUE(client.changeFolderUp());
    EXPECT_EQ(client.currentFolder(), u"/a"_s);
    // A refused CWD gives 550, and the tracked folder must follow only successful changes, so it
    // stays "/a".
    EXPECT_FALSE(client.changeFolder(u"missing"_s));
    EXPECT_EQ(client.lastReplyCode(), 550);
    EXPECT_EQ(client.currentFolder(), u"/a"_s);
    EXPECT_TRUE(client.isConnected()) << "a refused command keeps the connection";

    QList<TFtpEntry> entries;
    // "b" is relative to "/a", so this lists "/a/b", which holds the one file written above.
    ASSERT_TRUE(client.list(u"b"_s, entries));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, u"file.txt"_s);
    EXPECT_EQ(entries[0].kind, TFtpEntryKind::File);

    // One connection and one login prove that every command above shared the same session. The
    // single MLSD shows the listing used MLSD when the server offers it.
    EXPECT_EQ(server->connectionCount(), 1);
    EXPECT_EQ(server->loginCount(), 1);
    EXPECT_EQ(server->commands(u"MLSD"_s).size(), 1);
    client.disconnect();
    EXPECT_FALSE(client.isConnected());
    // After disconnect, commands fail instead of opening a new connection.
    EXPECT_FALSE(client.changeFolder(u"a"_s)) << "no silent reconnect after disconnect";
}

TEST_F(FtpClientTest, FolderOperations)
{
    start();
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(client.makeFolder(u"new"_s));
    EXPECT_TRUE(QDir(serverFile(u"new"_s)).exists());
    // Creating a folder that already exists counts as success.
    EXPECT_TRUE(client.makeFolder(u"new"_s)) << "an existing folder is success";
    // Making folders never moves the session, so the current folder is still the root.
    EXPECT_EQ(client.currentFolder(), u"/"_s);
    // Every missing level of x/y/z is created in one call.
    ASSERT_TRUE(client.makeFolderPath(u"x/y/z"_s));
    EXPECT_TRUE(QDir(serverFile(u"x/y/z"_s)).exists());
    box.writeFile(u"ftp/plain"_s, "x");
    // A file of that name blocks the folder, and the refusal carries a permanent (5xx) reply code.
    EXPECT_FALSE(client.makeFolder(u"plain"_s)) << "a file of that name is no folder";
    EXPECT_GE(client.lastReplyCode(), 500);
    ASSERT_TRUE(client.removeFolder(u"new"_s));
    EXPECT_FALSE(QDir(serverFile(u"new"_s)).exists());
    // Rename moves the file across folders, from the root into x.
    ASSERT_TRUE(client.rename(u"plain"_s, u"x/moved"_s));
    EXPECT_TRUE(QFile::exists(serverFile(u"x/moved"_s)));
    ASSERT_TRUE(client.deleteFile(u"x/moved"_s));
    EXPECT_FALSE(QFile::exists(serverFile(u"x/moved"_s)));
    // Deleting again fails with 550 because the file is already gone.
    EXPECT_FALSE(client.deleteFile(u"x/moved"_s));
    EXPECT_EQ(client.lastReplyCode(), 550);
}

TEST_F(FtpClientTest, RefusesPathsThatCouldCarryCommands)
{
    start();
    ASSERT_TRUE(client.connect());
    box.writeFile(u"ftp/victim"_s, "x");
    // A CR or LF would end the command line and let "DELE victim" arrive as a command of its own.
    // Both CRLF and a bare LF must be refused, and the server log proves that no DELE ever
    // arrived.
    EXPECT_FALSE(client.makeFolder(u"a\r\nDELE victim"_s));
    EXPECT_FALSE(client.changeFolder(u"a\nDELE victim"_s));
    EXPECT_TRUE(QFile::exists(serverFile(u"victim"_s)));
    EXPECT_TRUE(server->commands(u"DELE"_s).isEmpty());
}

TEST_F(FtpClientTest, UploadGoesThroughTemporaryNameAndRename)
{
    start();
    const QByteArray data = pattern(300000);
    const QString local = box.writeFile(u"local/Archiv 1.zip"_s, data);
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(client.makeFolder(u"Backups"_s));
    qint64 last = -1;
    qint64 total = 0;
    // The third argument picks the temporary name: data goes to "name.~part", which is renamed
    // onto the target only after a complete transfer. The callback receives bytes done and the
    // total; returning true continues.
    ASSERT_TRUE(client.upload(local, u"Backups/Archiv 1.zip"_s, true, [&](qint64 done, qint64 all) {
        last = done;
        total = all;
        return true;
    })) << client.lastError().toStdString();
    EXPECT_EQ(readFile(serverFile(u"Backups/Archiv 1.zip"_s)), data);
    EXPECT_FALSE(QFile::exists(serverFile(u"Backups/Archiv 1.zip.~part"_s)));
    EXPECT_EQ(last, data.size());
    EXPECT_EQ(total, data.size());
    // The log shows absolute paths: the client prefixes the relative "Backups/..." with the
    // current folder "/", and keeps the blank in the name unchanged.
    EXPECT_EQ(server->commands(u"STOR"_s), QStringList{u"STOR /Backups/Archiv 1.zip.~part"_s});
    EXPECT_EQ(server->commands(u"RNFR"_s), QStringList{u"RNFR /Backups/Archiv 1.zip.~part"_s});
    EXPECT_EQ(server->commands(u"RNTO"_s), QStringList{u"RNTO /Backups/Archiv 1.zip"_s});

    // A second run replaces the file of the same name.
    const QByteArray second = pattern(1000);
    // The new local content is much shorter (1000 bytes against 300000), so a tail left over from
    // the old file would show in the comparison.
    box.writeFile(u"local/Archiv 1.zip"_s, second);
    ASSERT_TRUE(client.upload(local, u"Backups/Archiv 1.zip"_s));
    EXPECT_EQ(readFile(serverFile(u"Backups/Archiv 1.zip"_s)), second);
}

TEST_F(FtpClientTest, CancelledUploadLeavesNothingBehind)
{
    start();
    // At 8 MiB the transfer is still running when the callback stops it at 100000 bytes.
    const QString local = box.writeFile(u"local/big.zip"_s, pattern(8 * 1024 * 1024));
    const QByteArray old = "previous complete backup";
    box.writeFile(u"ftp/big.zip"_s, old);
    ASSERT_TRUE(client.connect());
    // The callback returns false once done reaches 100000, which cancels. Only the .~part file was
    // written and it is removed, and no RNTO was sent, so the saved big.zip keeps its old bytes.
    EXPECT_FALSE(client.upload(local, u"big.zip"_s, true, [](qint64 done, qint64) { return done < 100000; }));
    EXPECT_EQ(readFile(serverFile(u"big.zip"_s)), old) << "the saved file must stay untouched";
    EXPECT_FALSE(QFile::exists(serverFile(u"big.zip.~part"_s)));
    EXPECT_TRUE(server->commands(u"RNTO"_s).isEmpty());

    // The broken transfer cost the connection; the session logs in again
    // by itself and relative folders still start where the session was.
    box.makeDir(u"ftp/sub/deeper"_s);
    ASSERT_TRUE(client.changeFolder(u"sub"_s));
    // Clearing the log lets the checks below see only this second round.
    server->clearLog();
    // The second cancel happens in /sub, so the part file lands in sub and must be removed there.
    ASSERT_FALSE(client.upload(local, u"big.zip"_s, true, [](qint64 done, qint64) { return done < 100000; }));
    EXPECT_FALSE(QFile::exists(serverFile(u"sub/big.zip.~part"_s)));
    // After the automatic new login, "deeper" resolves only if the client restored /sub as its
    // folder first.
    ASSERT_TRUE(client.changeFolder(u"deeper"_s)) << client.lastError().toStdString();
    EXPECT_EQ(client.currentFolder(), u"/sub/deeper"_s);
    EXPECT_GE(server->loginCount(), 1);

    // Without a temporary name, a missing local file fails before any transfer.
    EXPECT_FALSE(client.upload(box.path(u"local/none"_s), u"none"_s, false));
    // No empty remote file may be created for the failed upload.
    EXPECT_FALSE(QFile::exists(serverFile(u"none"_s)));
}

TEST_F(FtpClientTest, DownloadResumesPartialFile)
{
    start();
    const QByteArray data = pattern(200000);
    box.writeFile(u"ftp/data.bin"_s, data);
    // A partial local file whose bytes differ from the server's: resuming
    // must keep them, a restart would overwrite them.
    const QByteArray partial(70000, 'X');
    // The partial local file is 70000 bytes of 'X'.
    const QString local = box.writeFile(u"local/data.bin"_s, partial);
    ASSERT_TRUE(client.connect());
    // With resume, the client sends REST with the local size 70000 and appends the rest. The
    // result is 70000 'X' bytes followed by server bytes 70000 to 199999.
    ASSERT_TRUE(client.download(u"data.bin"_s, local, true)) << client.lastError().toStdString();
    EXPECT_EQ(readFile(local), partial + data.mid(partial.size()));
    EXPECT_EQ(server->commands(u"REST"_s), QStringList{u"REST 70000"_s});

    // Without resume the file is replaced.
    ASSERT_TRUE(client.download(u"data.bin"_s, local, false));
    EXPECT_EQ(readFile(local), data);
    // Complete already: resuming transfers nothing and succeeds.
    ASSERT_TRUE(client.download(u"data.bin"_s, local, true));
    EXPECT_EQ(readFile(local), data);
    // A missing remote file fails with 550.
    EXPECT_FALSE(client.download(u"missing.bin"_s, box.path(u"local/m"_s), false));
    EXPECT_EQ(client.lastReplyCode(), 550);
}

TEST_F(FtpClientTest, ListsWithLIstWhereMlsdIsMissing)
{
    // The server offers no MLSD, and its listings include "." and "..".
    start({.mlsd = false, .dotEntries = true});
    box.writeFile(u"ftp/d/one file.txt"_s, "1");
    box.makeDir(u"ftp/d/sub"_s);
    ASSERT_TRUE(client.connect());
    QList<TFtpEntry> entries;
    // The client falls back to LIST: the log holds no MLSD and exactly one LIST.
    ASSERT_TRUE(client.list(u"d"_s, entries));
    EXPECT_TRUE(server->commands(u"MLSD"_s).isEmpty());
    EXPECT_EQ(server->commands(u"LIST"_s).size(), 1);
    QStringList files, folders;
    // Anything that is not a plain file, here both folders and dot entries, goes into folders.
    for (const TFtpEntry& e : entries)
        (e.kind == TFtpEntryKind::File ? files : folders).append(e.name);
    EXPECT_EQ(files, QStringList{u"one file.txt"_s});
    folders.sort();
    // The dot entries pass through as folders rather than being filtered out.
    EXPECT_EQ(folders, (QStringList{u"."_s, u".."_s, u"sub"_s}));
}

TEST_F(FtpClientTest, FailedLoginLeavesReply530AndNoConnection)
{
    start();
    // Copies the working settings and changes only the password.
    TFtpSettings s = client.settings();
    s.password = u"falsch"_s;
    client.setSettings(s);
    EXPECT_FALSE(client.connect());
    EXPECT_FALSE(client.isConnected());
    // 530 is the login refusal, and the server's reply text is kept for display.
    EXPECT_EQ(client.lastReplyCode(), 530);
    EXPECT_FALSE(client.lastReplyText().isEmpty());
}

TEST_F(FtpClientTest, PlainSessionIsReportedOncePerConnection)
{
    start();
    int notices = 0;
    // The notice counter rises once per plain-text login.
    client.setPlainLoginNotice([&] { ++notices; });
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.isEncrypted());
    ASSERT_TRUE(client.makeFolder(u"a"_s));
    ASSERT_TRUE(client.changeFolder(u"a"_s));
    // Several commands on one connection still give a single notice.
    EXPECT_EQ(notices, 1);
    client.disconnect();
    ASSERT_TRUE(client.connect());
    // A new connection gives a second notice, and the server sees two connections.
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(server->connectionCount(), 2);
    // An AUTH in the log means the client tried TLS before it went on in plain text.
    EXPECT_FALSE(server->commands(u"AUTH"_s).isEmpty()) << "TLS was tried";
}

// Data transfers are left out here: the test server's TLS data channel
// drops clients that start the handshake before the transfer command, as
// libcurl does. Account data and commands are what must not go plain.
TEST_F(FtpClientTest, UsesTlsWhenOffered)
{
    // This server offers TLS on the command channel.
    start({.tls = true});
    int notices = 0;
    client.setPlainLoginNotice([&] { ++notices; });
    ASSERT_TRUE(client.connect()) << client.lastError().toStdString();
    EXPECT_TRUE(client.isEncrypted());
    EXPECT_EQ(client.lastReplyCode(), 230);
    ASSERT_TRUE(client.makeFolder(u"sicher"_s));
    ASSERT_TRUE(client.changeFolder(u"sicher"_s));
    EXPECT_EQ(client.currentFolder(), u"/sicher"_s);
    EXPECT_TRUE(QDir(serverFile(u"sicher"_s)).exists());
    // An encrypted session must not raise the plain-session notice.
    EXPECT_EQ(notices, 0);
    // Exactly one AUTH TLS and one PROT P, so both command and data channels were asked to be
    // protected.
    EXPECT_EQ(server->commands(u"AUTH"_s), QStringList{u"AUTH TLS"_s});
    EXPECT_EQ(server->commands(u"PROT"_s), QStringList{u"PROT P"_s}) << "data would be protected too";
    EXPECT_EQ(server->loginCount(), 1);

    // TLS can be switched off, and then the plain session is reported.
    client.disconnect();
    TFtpSettings s = client.settings();
    // With TLS off, the client sends no AUTH, logs in in plain text and raises the notice once.
    s.tls = TFtpTls::Off;
    client.setSettings(s);
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.isEncrypted());
    EXPECT_EQ(notices, 1);
}

// libcurl 7.87/7.88 would send the data of an active-mode TLS session in
// plain text: such a session transfers passively there. (Whether the test
// server then takes the TLS data connection is not the point.)
TEST_F(FtpClientTest, ActiveModeUnderTlsNeverSendsDataPlainOnBrokenLibcurl)
{
    start({.tls = true});
    TFtpSettings s = client.settings();
    // passive = false asks for active mode, where the server connects back to the client.
    s.passive = false;
    client.setSettings(s);
    box.writeFile(u"up.bin"_s, "secret data");
    ASSERT_TRUE(client.connect()) << client.lastError().toStdString();
    ASSERT_TRUE(client.isEncrypted());
    // The upload's result is not checked here; only the commands it caused matter.
    client.upload(box.path(u"up.bin"_s), u"up.bin"_s);
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    // version_num packs major, minor and patch into one byte each, so the range runs from 7.87.0
    // up to but not including 8.0.0.
    const bool broken = v->version_num >= 0x075700 && v->version_num < 0x080000;
    // EPRT or PORT in the log means active mode was used, and EPSV or PASV means passive.
    const bool active = !server->commands(u"EPRT"_s).isEmpty() || !server->commands(u"PORT"_s).isEmpty();
    // In the affected range the client must have switched to passive; elsewhere it keeps active
    // mode.
    EXPECT_EQ(active, !broken) << v->version;
    EXPECT_EQ(!server->commands(u"EPSV"_s).isEmpty() || !server->commands(u"PASV"_s).isEmpty(), broken);

    // Without TLS the set's active mode stays.
    client.disconnect();
    server->clearLog();
    s.tls = TFtpTls::Off;
    client.setSettings(s);
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.upload(box.path(u"up.bin"_s), u"plain.bin"_s)) << client.lastError().toStdString();
    // At least one of EPRT or PORT was sent, so active mode was kept.
    EXPECT_FALSE(server->commands(u"EPRT"_s).isEmpty() && server->commands(u"PORT"_s).isEmpty());
    EXPECT_EQ(readFile(serverFile(u"plain.bin"_s)), "secret data");
}

TEST_F(FtpClientTest, RequiredTlsFailsOnPlainServer)
{
    start();
    TFtpSettings s = client.settings();
    s.tls = TFtpTls::Require;
    client.setSettings(s);
    // The server offers no TLS, so connect fails before USER is sent and no account data goes out.
    EXPECT_FALSE(client.connect());
    EXPECT_TRUE(server->commands(u"USER"_s).isEmpty()) << "no account data in plain text";
}

TEST(FtpClientTimeouts, NothingListeningFailsAtOnce)
{
    TFtpClient client;
    TFtpSettings s;
    s.host = u"127.0.0.1"_s;
    // No listener on this port, so the refusal comes back quickly. Finishing under 3000 ms shows
    // the client did not wait out its connect timeout.
    s.port = unusedPort();
    s.connectTimeoutMs = 3000;
    client.setSettings(s);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(client.connect());
    EXPECT_LT(t.elapsed(), 3000);
    // Code 0 means no server reply was read; the cause is only in lastError.
    EXPECT_EQ(client.lastReplyCode(), 0);
    EXPECT_FALSE(client.lastError().isEmpty());
}

TEST(FtpClientTimeouts, SilentServerFailsWithinTimeout)
{
    StalledServer stalled;
    ASSERT_NE(stalled.port(), 0);
    TFtpClient client;
    TFtpSettings s;
    s.host = u"127.0.0.1"_s;
    s.port = stalled.port();
    s.connectTimeoutMs = 1500;
    s.readTimeoutMs = 1500;
    client.setSettings(s);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(client.connect());
    // The lower bound shows the client waited instead of failing at once. The upper bound leaves
    // room for the 1500 ms connect and read timeouts.
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_LT(t.elapsed(), 6000);
    EXPECT_EQ(client.lastReplyCode(), 0);
    EXPECT_FALSE(client.isConnected());
}

TEST(FtpClientSettings, EmptyOrOddHostFailsWithoutNetwork)
{
    TFtpClient client;
    // Each host is null, blank, contains a slash, or contains an '@'. All must fail with reply
    // code 0, meaning no server reply. The same client is reused with fresh settings on each pass.
    for (const QString& host : {QString(), u"  "_s, u"a/b"_s, u"user@host"_s}) {
        TFtpSettings s;
        s.host = host;
        client.setSettings(s);
        EXPECT_FALSE(client.connect()) << host.toStdString();
        EXPECT_EQ(client.lastReplyCode(), 0);
    }
}

} // namespace
