// Restore from FTP servers: the real cvexec uploads a backup in each format
// to a pyftpdlib server on loopback, then the restore core and cvrestore
// search the server, bring the files back and verify them.
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "restore/ftprestoremedium.h"
#include "restore/restoresession.h"
#include "support/messagedisplay.h"
#include "testsupport/backupworld.h"
#include "testsupport/ftpserver.h"
#include "testsupport/scriptserver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace cv;
using namespace Qt::StringLiterals;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using cvtest::noise;
using cvtest::readFile;

QString withSlash(const QString& folder)
{
    return folder.endsWith(u'\\') ? folder : folder + u'\\';
}

// pyftpdlib whose listing of every "Backups" folder carries one extra name
// reaching up and out of it, as a hostile server could send.
const char kCraftedServer[] = R"PY(
import os, sys, threading
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

home, logpath = sys.argv[1:3]
log = open(logpath, "a", buffering=1)

class CraftedFS(AbstractedFS):
    def listdir(self, path):
        names = super().listdir(path)
        if os.path.basename(path.rstrip("/")) == "Backups":
            names.append("../../../evil.mrl")
        return names

class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        log.write("CMD %s\n" % ("PASS ****" if cmd == "PASS" else line))
        return super().pre_process_command(line, cmd, arg)

auth = DummyAuthorizer()
auth.add_user("anna", "geheim", home, perm="elradfmwMT")
Handler.authorizer = auth
Handler.abstracted_fs = CraftedFS

def watch_parent():
    sys.stdin.read()
    os._exit(0)
threading.Thread(target=watch_parent, daemon=True).start()

server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever(handle_exit=True)
)PY";

class FtpRestore : public cvtest::BackupWorld
{
protected:
    FtpRestore()
    {
        sandbox.setDrives(u"C=/"_s);
        addSampleJob();
    }

    bool startServer(const cvtest::FtpServerOptions& options = {})
    {
        server = std::make_unique<cvtest::FtpServer>(sandbox.path(u"ftp"_s), sandbox.makeDir(u"ftpwork"_s),
                                                     options);
        if (!server->isRunning()) {
            ADD_FAILURE() << server->startError().toStdString();
            return false;
        }
        port = server->port();
        return true;
    }
    // The hostile server instead of the plain one (same account and home).
    bool startCraftedServer()
    {
        crafted = std::make_unique<cvtest::ScriptServer>(sandbox.makeDir(u"craftwork"_s), u"crafted"_s);
        sandbox.makeDir(u"ftp"_s);
        if (!crafted->start(QByteArray(kCraftedServer), {sandbox.path(u"ftp"_s), crafted->logPath()})) {
            ADD_FAILURE() << crafted->error().toStdString();
            return false;
        }
        port = crafted->port();
        return true;
    }

    void useFormat(int format)
    {
        useMediaSet({.type = mtFtp, .caption = u"Server"_s, .folder = u"Backups"_s}, format);
        const QString s = MediaSetSection(1);
        core.WriteSecureValue(s, u"FtpAdress"_s, address());
        core.WriteSecureValue(s, u"FtpUsername"_s, u"anna"_s);
        core.WriteSecureValue(s, u"FtpPassword"_s, u"geheim"_s);
        core.WriteSecureValue(s, u"FtpPath"_s, u"store/sub"_s);
    }
    QString address() const { return u"127.0.0.1:"_s + QString::number(port); }
    QString archive() const { return u"@:\\"_s + address() + u"\\store\\sub\\Backups\\J\\"_s; }
    QString remote(const QString& rel) const { return sandbox.path(u"ftp/store/sub/Backups/"_s + rel); }
    QString dataDir() const { return sandbox.dataDir(); }
    // The backup of "J" on the server.
    bool runJobToServer()
    {
        if (!runJob())
            return false;
        if (!QFileInfo::exists(remote(u"J/Restore.egg"_s))) {
            ADD_FAILURE() << "no header on the server\nprotocol:\n" << protocol().toStdString();
            return false;
        }
        return true;
    }
    TRestoreEnvironment environment() { return TRestoreEnvironment::FromSettings(core); }
    // Every source file restored below `root` (the path without its drive),
    // with its saved time: the download's time must not show through.
    void expectTree(const QString& root) const { expectAllRestored(root, 2); }
    // Folders the restore left in the temporary folder ("$..."), and
    // downloads anywhere below it.
    QStringList leftInTemp() const
    {
        QStringList left;
        QDirIterator it(sandbox.path(u"tmp"_s), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left.append(it.next());
        return left;
    }
    TFtpSearchResult search()
    {
        const TRestoreEnvironment env = environment();
        EXPECT_EQ(env.ftpSets.size(), 1);
        if (env.ftpSets.isEmpty())
            return {};
        return SearchFtpSet(env.ftpSets.first(), env, messages);
    }

    std::unique_ptr<cvtest::FtpServer> server;
    std::unique_ptr<cvtest::ScriptServer> crafted;
    quint16 port = 0;
    QStringList shown;
    TAnsweredMessageDisplay messages{{}, [this](const QByteArray& l) { shown.append(QString::fromUtf8(l)); }};
};

} // namespace

// One test per format, so that ctest runs them side by side.
class FtpRestoreFormat : public FtpRestore, public ::testing::WithParamInterface<int>
{
};

TEST_P(FtpRestoreFormat, EveryFormatComesBackWhole)
{
    ASSERT_TRUE(startServer());
    const int format = GetParam();
    useFormat(format);
    ASSERT_TRUE(runJobToServer());

    // The medium search finds the backup through its link.
    shown.clear();
    const TFtpSearchResult found = search();
    ASSERT_EQ(found.rows.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_EQ(withSlash(found.rows[0].folder), archive());
    EXPECT_EQ(found.rows[0].jobName, u"J"_s);
    EXPECT_TRUE(found.deletedLinks.isEmpty());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();

    // All files into a folder.
    const QString out = sandbox.path(u"out%1"_s.arg(format));
    {
        TRestoreSession s(environment(), messages);
        ASSERT_EQ(s.OpenArchive(archive()), TOpenStatus::Ok) << shown.join(u'|').toStdString();
        EXPECT_EQ(s.DriveLetter(), u'@');
        EXPECT_FALSE(s.Foreign());
        ASSERT_EQ(s.Entries().size(), files.size());
        TRestoreOptions o;
        o.place = TRestorePlace::Folder;
        o.folder = out;
        o.quiet = true;
        const TRestoreRun run = s.StartRestore(o);
        EXPECT_EQ(run.status, TRestoreStatus::Done);
        EXPECT_EQ(run.restored, files.size());
        EXPECT_EQ(run.failed, 0);
    }
    expectTree(out);
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();

    // A single file back to where it was saved from: only the header,
    // the catalogue or archive, and what holds that one file come down.
    const QString b = sandbox.path(u"src/J/sub/b.bin"_s);
    QFile::remove(b);
    server->clearLog();
    {
        TRestoreSession s(environment(), messages);
        ASSERT_EQ(s.OpenArchive(archive(), win(b)), TOpenStatus::Ok);
        EXPECT_EQ(s.SelectedCount(), 1);
        EXPECT_EQ(s.StartRestore({}).restored, 1);
    }
    EXPECT_EQ(readFile(b), files[1].second);
    EXPECT_EQ(server->commands(u"RETR"_s).size(), (format == 1 || format == 4) ? 2 : 3)
        << server->commands(u"RETR"_s).join(u'|').toStdString();
    EXPECT_TRUE(protocol().contains(win(b) + u" wiederhergestellt\r\n"_s));
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();

    // cvrestore verifies the backup on the server and restores by pattern.
    if (format >= 4)
        qputenv("CORVANE_PASSWORD", "geheim");
    auto r = cvrestore({u"--verify"_s, u"--compare"_s, archive()});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.contains("5 ok, 0 geändert, 0 fehlend, 0 beschädigt")) << r.out.constData();
    const QString cliOut = sandbox.path(u"cli%1"_s.arg(format));
    r = cvrestore({u"--restore"_s, archive(), u"--to"_s, cliOut, u"*\\deep\\*"_s});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_EQ(readFile(cliOut + sandbox.path(u"src/J/sub/deep/c.txt"_s)), QByteArray(3000, 'c'));
    EXPECT_FALSE(QFileInfo::exists(cliOut + sandbox.path(u"src/J/a.txt"_s)));
    r = cvrestore({u"--search"_s, u"@1"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(archive().chopped(1))) << r.out.constData();
    qunsetenv("CORVANE_PASSWORD");
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, FtpRestoreFormat, ::testing::Range(1, 7));

// A server with explicit TLS and a self-signed certificate (made for the
// run, so it cannot verify): by default certificates are not checked, so
// the ZIP and the copy-tree backup go up with log-in, commands and data
// under TLS, and come back through cvrestore the same way.
TEST_F(FtpRestore, TlsServerTakesAndGivesBackups)
{
    ASSERT_TRUE(startServer({.tls = true}));
    for (const int format : {1, 2}) {
        SCOPED_TRACE(format);
        QDir(sandbox.path(u"ftp/store"_s)).removeRecursively();
        server->clearLog();
        useFormat(format);
        ASSERT_TRUE(runJobToServer());
        const QString log = protocol();
        EXPECT_TRUE(log.contains(u"FTP-Datentransfer wurde ausgeführt"_s)) << log.toStdString();
        EXPECT_FALSE(log.contains(u"unverschlüsselt"_s)) << log.toStdString();
        EXPECT_FALSE(server->commands(u"STOR"_s).isEmpty());
        // Every connection that stored something asked for TLS and protected data.
        EXPECT_EQ(server->commands(u"AUTH"_s).size(), server->connectionCount());
        EXPECT_EQ(server->commands(u"PROT"_s).size(), server->connectionCount());
        for (const QString& prot : server->commands(u"PROT"_s))
            EXPECT_EQ(prot, u"PROT P"_s);

        server->clearLog();
        auto r = cvrestore({u"--verify"_s, u"--compare"_s, archive()});
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        EXPECT_TRUE(r.out.contains("5 ok, 0 geändert, 0 fehlend, 0 beschädigt")) << r.out.constData();
        const QString out = sandbox.path(u"tls%1"_s.arg(format));
        r = cvrestore({u"--restore"_s, archive(), u"--to"_s, out});
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        expectTree(out);
        EXPECT_FALSE(server->commands(u"RETR"_s).isEmpty());
        for (const QString& prot : server->commands(u"PROT"_s))
            EXPECT_EQ(prot, u"PROT P"_s);
        EXPECT_EQ(server->commands(u"PROT"_s).size(), server->connectionCount());
    }
}

// A copy changed or removed on the server: the verification says so and the
// restore of that file fails without touching the others.
TEST_F(FtpRestore, DamageOnTheServerIsFound)
{
    ASSERT_TRUE(startServer());
    useFormat(2);
    ASSERT_TRUE(runJobToServer());
    const QString c = sandbox.path(u"src/J/sub/deep/c.txt"_s);
    ASSERT_TRUE(QFile::resize(remote(u"J"_s + c), 2000));
    ASSERT_TRUE(QFile::remove(remote(u"J"_s + sandbox.path(u"src/J/a.txt"_s))));
    const auto r = cvrestore({u"--verify"_s, archive()});
    EXPECT_EQ(r.exitCode, 1) << r.out.constData();
    const QString outText = QString::fromUtf8(r.out);
    EXPECT_TRUE(outText.contains(u"damaged\t"_s + win(c))) << r.out.constData();
    EXPECT_TRUE(outText.contains(u"missing\t"_s + win(sandbox.path(u"src/J/a.txt"_s)))) << r.out.constData();
    EXPECT_TRUE(outText.contains(u"3 ok, 0 geändert, 1 fehlend, 1 beschädigt"_s)) << r.out.constData();

    TRestoreSession s(environment(), messages);
    ASSERT_EQ(s.OpenArchive(archive()), TOpenStatus::Ok);
    TRestoreOptions o;
    o.place = TRestorePlace::Folder;
    o.folder = sandbox.path(u"dmg"_s);
    o.quiet = true;
    const TRestoreRun run = s.StartRestore(o);
    EXPECT_EQ(run.restored, 3);
    EXPECT_EQ(run.failed, 2);
    EXPECT_FALSE(QFileInfo::exists(o.folder + c));
}

// A transfer that breaks off is continued from where it stopped (REST), not
// begun again; one that keeps breaking fails with the download message and
// leaves nothing behind.
TEST_F(FtpRestore, BrokenDownloadIsResumed)
{
    ASSERT_TRUE(startServer());
    addSource(u"src/J/gross.bin"_s, noise(6 * 1024 * 1024, 3));
    useFormat(1);
    ASSERT_TRUE(runJobToServer());

    int breaks = 0;
    SetFtpRestoreHook([&breaks](const QString& remote, qint64 done, qint64) {
        if (remote.endsWith(u"J.zip"_s) && breaks == 0 && done > 1024 * 1024) {
            ++breaks;
            return false;
        }
        return true;
    });
    server->clearLog();
    {
        TRestoreSession s(environment(), messages);
        ASSERT_EQ(s.OpenArchive(archive()), TOpenStatus::Ok) << shown.join(u'|').toStdString();
        // The archive waits in the medium's temporary folder while open.
        EXPECT_EQ(leftInTemp().filter(u".zip"_s).size(), 1) << leftInTemp().join(u' ').toStdString();
        TRestoreOptions o;
        o.place = TRestorePlace::Folder;
        o.folder = sandbox.path(u"out"_s);
        o.quiet = true;
        EXPECT_EQ(s.StartRestore(o).restored, files.size());
    }
    SetFtpRestoreHook({});
    EXPECT_EQ(breaks, 1);
    expectTree(sandbox.path(u"out"_s));
    const QStringList rest = server->commands(u"REST"_s);
    ASSERT_EQ(rest.size(), 1) << server->commands().join(u'|').toStdString();
    EXPECT_GT(rest[0].mid(5).toLongLong(), 1024 * 1024);
    EXPECT_EQ(server->commands(u"RETR"_s).filter(u"J.zip"_s).size(), 2);

    // Breaking every time: each try brings a little more, then it gives up.
    SetFtpRestoreHook([](const QString& remote, qint64 done, qint64) {
        return !(remote.endsWith(u"J.zip"_s) && done > 0);
    });
    shown.clear();
    {
        TRestoreSession s(environment(), messages);
        EXPECT_EQ(s.OpenArchive(archive()), TOpenStatus::ArchiveUnreadable);
    }
    SetFtpRestoreHook({});
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().startsWith(u"MESSAGE: Beim Herunterladen des Archives \"J.zip\" ist ein Fehler "
                                        u"aufgetreten.\\n\\nFehlercode #"_s))
        << shown.join(u'|').toStdString();
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
}

// The search on a server: a crafted listing name reaching out of the folder
// is never downloaded; a link below the log-in folder is found; a stale
// link is deleted only when it is our own.
TEST_F(FtpRestore, SearchTrustsNoListingName)
{
    ASSERT_TRUE(startCraftedServer());
    useFormat(1);
    ASSERT_TRUE(runJobToServer());
    const QString linkName = RestoreLinkName(archive());
    // The crafted name points at a real link file outside the folder.
    ASSERT_TRUE(QFile::copy(remote(linkName), sandbox.path(u"ftp/evil.mrl"_s)));
    // The link moved below the log-in folder, as links written the other way lie.
    sandbox.makeDir(u"ftp/Backups"_s);
    ASSERT_TRUE(QFile::rename(remote(linkName), sandbox.path(u"ftp/Backups/"_s + linkName)));
    // Stale links: one of ours, one whose name is not the digest of its content.
    const QString gone = u"@:\\"_s + address() + u"\\store\\sub\\Backups\\Weg\\"_s;
    sandbox.writeFile(u"ftp/store/sub/Backups/"_s + RestoreLinkName(gone), EncodeRestoreLink(gone));
    ASSERT_TRUE(QFile::copy(remote(RestoreLinkName(gone)), remote(u"fremd.mrl"_s)));

    shown.clear();
    const TFtpSearchResult found = search();
    ASSERT_EQ(found.rows.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_EQ(withSlash(found.rows[0].folder), archive());
    EXPECT_EQ(found.refusedNames, QStringList{u"../../../evil.mrl"_s});
    EXPECT_EQ(found.deletedLinks, QStringList{u"store/sub/Backups/"_s + RestoreLinkName(gone)})
        << crafted->commands().join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(remote(RestoreLinkName(gone))));
    EXPECT_TRUE(QFileInfo::exists(remote(u"fremd.mrl"_s)));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(u"ftp/evil.mrl"_s)));
    for (const QString& c : crafted->commands())
        EXPECT_FALSE(c.contains(u".."_s)) << qPrintable(c);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
}

// What the server or the settings refuse ends the opening with the message
// for it, and nothing is left behind.
TEST_F(FtpRestore, OpeningFailures)
{
    ASSERT_TRUE(startServer());
    useFormat(2);
    ASSERT_TRUE(runJobToServer());
    struct Case
    {
        QString folder;
        TOpenStatus status;
        QString message;
    };
    const Case cases[] = {
        {u"@:\\ftp.example.org\\Backups\\J\\"_s, TOpenStatus::NotReady,
         u"Der FTP-Server \"ftp.example.org\" ist nicht als Backup-Medium konfiguriert. "_s},
        {archive().replace(u"\\J\\"_s, u"\\Fehlt\\"_s), TOpenStatus::HeaderMissing,
         u"Der benötigte Wiederherstellungsindex ist nicht vorhanden:\\n\\n"_s},
        {u"@:\\"_s + address() + u"\\store\\..\\..\\J\\"_s, TOpenStatus::HeaderMissing,
         u"Der benötigte Wiederherstellungsindex ist nicht vorhanden:\\n\\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        shown.clear();
        TRestoreSession s(environment(), messages);
        EXPECT_EQ(s.OpenArchive(c.folder), c.status);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(u"MESSAGE: "_s + c.message)) << qPrintable(shown[0]);
    }
    // The catalogue gone: the message of an empty catalogue.
    ASSERT_TRUE(QFile::remove(remote(u"J/Restore.dat"_s)));
    shown.clear();
    TRestoreSession s(environment(), messages);
    EXPECT_EQ(s.OpenArchive(archive()), TOpenStatus::CatalogueEmpty);
    EXPECT_EQ(shown,
              QStringList{
                  u"MESSAGE: Der zur Wiederherstellung benötigte Dateikatalog enthält keine Einträge.\n"_s});

    // The server gone: the connection message.
    server.reset();
    shown.clear();
    EXPECT_EQ(s.OpenArchive(archive()), TOpenStatus::NotReady);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(
        u"MESSAGE: Es konnte keine Verbindung mit dem FTP-Server hergestellt werden.\\n\\nFehlercode #"_s))
        << qPrintable(shown[0]);
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
}
