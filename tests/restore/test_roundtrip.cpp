// Round trips: the real cvexec writes a backup in each format 1-6, then the
// restore core and cvrestore bring it back and verify it.
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "restore/archivelist.h"
#include "restore/restoresession.h"
#include "support/messagedisplay.h"
#include "testsupport/backupworld.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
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

using cvtest::readFile;
using cvtest::setFileTime;

// Flips one byte in the middle of a file, keeping its size.
void flipByte(const QString& native, qint64 at = -1)
{
    QFile f(native);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 pos = at >= 0 ? at : f.size() / 2;
    f.seek(pos);
    char c = 0;
    ASSERT_TRUE(f.getChar(&c));
    f.seek(pos);
    ASSERT_TRUE(f.putChar(char(c ^ 0x5A)));
}

class RoundTrip : public cvtest::BackupWorld
{
protected:
    RoundTrip()
    {
        sandbox.setDrives(u"C=/;B=%R/B"_s);
        sandbox.makeDir(u"B"_s);
        addSampleJob();
    }

    void useFormat(int format)
    {
        useMediaSet({.caption = u"Platte"_s, .letter = u"B"_s, .folder = u"Sicherung"_s}, format);
    }
    QString dataDir() const { return sandbox.dataDir(); }
    TRestoreEnvironment environment() { return TRestoreEnvironment::FromSettings(core); }
    // Every source file restored below `root` (the path without its drive).
    void expectTree(const QString& root, int format) const
    {
        // ZIP entries keep DOS time (2-second steps).
        const bool zip = format != 2 && format != 5;
        expectAllRestored(root, zip ? 2 : 0);
    }

    QStringList shown;
    TAnsweredMessageDisplay messages{{}, [this](const QByteArray& l) { shown.append(QString::fromUtf8(l)); }};
    const QString archive = u"B:\\Sicherung\\J\\"_s;
};

} // namespace

TEST_F(RoundTrip, EveryFormatComesBackWhole)
{
    for (int format = 1; format <= 6; ++format) {
        SCOPED_TRACE(format);
        QDir(sandbox.path(u"B"_s)).removeRecursively();
        sandbox.makeDir(u"B"_s);
        useFormat(format);
        ASSERT_TRUE(runJob());
        ASSERT_TRUE(QFileInfo::exists(sandbox.path(u"B/Sicherung/J/Restore.egg"_s)));

        // All files into a folder.
        const QString out = sandbox.path(u"out%1"_s.arg(format));
        {
            TRestoreSession s(environment(), messages);
            ASSERT_EQ(s.OpenArchive(archive), TOpenStatus::Ok);
            EXPECT_FALSE(s.Foreign());
            ASSERT_EQ(s.Entries().size(), files.size());
            // Catalogues use the placeholder; the display shows this user's folder.
            const QString p = win(sandbox.path(u"home/Dokumente/p.txt"_s));
            EXPECT_TRUE(std::any_of(s.Entries().cbegin(), s.Entries().cend(),
                                    [&](const TRestoreEntry& e) { return e.displayPath == p; }));
            TRestoreOptions o;
            o.place = TRestorePlace::Folder;
            o.folder = out;
            shown.clear();
            const TRestoreRun run = s.StartRestore(o);
            EXPECT_EQ(run.status, TRestoreStatus::Done);
            EXPECT_EQ(run.restored, files.size());
            EXPECT_EQ(run.failed, 0);
            EXPECT_EQ(
                shown,
                QStringList{u"MESSAGE: 5 Dateien wurden aus dem Backup-Archiv entsprechend der von Ihnen "
                            "gewählten Optionen wiederhergestellt.\n"_s});
        }
        expectTree(out, format);

        // A single file back to where it was saved from, replacing it.
        const QString b = sandbox.path(u"src/J/sub/b.bin"_s);
        QFile::remove(b);
        sandbox.writeFile(u"src/J/a.txt"_s, "changed");
        for (const QString& native : {b, sandbox.path(u"src/J/a.txt"_s)}) {
            TRestoreSession s(environment(), messages);
            ASSERT_EQ(s.OpenArchive(archive, win(native)), TOpenStatus::Ok);
            EXPECT_EQ(s.SelectedCount(), 1);
            const TRestoreRun run = s.StartRestore({});
            EXPECT_EQ(run.restored, 1);
        }
        expectTree(QString(), format);
        EXPECT_TRUE(protocol().contains(win(b) + u" wiederhergestellt\r\n"_s));

        // cvrestore verifies the intact backup and restores through a pattern.
        if (format >= 4)
            qputenv("CORVANE_PASSWORD", "geheim");
        auto r = cvrestore({u"--verify"_s, sandbox.path(u"B/Sicherung/J"_s)});
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        EXPECT_TRUE(r.out.contains("5 ok, 0 geändert, 0 fehlend, 0 beschädigt")) << r.out.constData();
        r = cvrestore({u"--verify"_s, u"--compare"_s, archive});
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        const QString cliOut = sandbox.path(u"cli%1"_s.arg(format));
        r = cvrestore({u"--restore"_s, archive + u"Restore.egg"_s, u"--to"_s, cliOut, u"*\\deep\\*"_s});
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        EXPECT_EQ(readFile(cliOut + sandbox.path(u"src/J/sub/deep/c.txt"_s)), QByteArray(3000, 'c'));
        EXPECT_FALSE(QFileInfo::exists(cliOut + sandbox.path(u"src/J/a.txt"_s)));
        qunsetenv("CORVANE_PASSWORD");
    }

    // The index lists the archive; the version store names it for a file.
    const auto r = cvrestore({u"--list"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("\tJ\tPlatte\t")) << r.out.constData();
    const auto files = cvrestore({u"--file-archives"_s, sandbox.path(u"src/J/a.txt"_s)});
    EXPECT_EQ(files.exitCode, 0) << files.err.constData();
    EXPECT_TRUE(files.out.contains("B:\\Sicherung\\J\n")) << files.out.constData();
}

// A restore of many files writes its protocol in pieces as it goes: each
// restored file has its line there exactly once, in restore order, and its
// result names where it went.
TEST_F(RoundTrip, ManyFilesEachInTheProtocolOnceInOrder)
{
    // Long names with umlauts: the protocol grows to several hundred KB.
    const QString folderName = u"Ordner mit einem recht langen Namen für Größen äöü "_s.repeated(2);
    for (int i = 0; i < 1500; ++i)
        addSource(u"src/J/many/%1%2/Datei Größe %3.txt"_s.arg(folderName).arg(i / 100).arg(i, 4, 10, QChar(u'0')),
                  QByteArray::number(i));
    for (int format : {1, 2}) {
        SCOPED_TRACE(format);
        QDir(sandbox.path(u"B"_s)).removeRecursively();
        sandbox.makeDir(u"B"_s);
        useFormat(format);
        ASSERT_TRUE(runJob());
        const QString out = sandbox.path(u"many%1"_s.arg(format));
        TRestoreSession s(environment(), messages);
        ASSERT_EQ(s.OpenArchive(archive), TOpenStatus::Ok);
        TRestoreOptions o;
        o.place = TRestorePlace::Folder;
        o.folder = out;
        const TRestoreRun run = s.StartRestore(o);
        EXPECT_EQ(run.status, TRestoreStatus::Done);
        ASSERT_EQ(run.restored, files.size());
        expectTree(out, format);

        const QString text = protocol();
        qsizetype last = -1;
        qsizetype lineBytes = 0;
        for (const TRestoreResult& r : s.Results()) {
            EXPECT_EQ(r.target, win(out + platform::toNativePath(r.source)));
            const QString line = r.target + u" wiederhergestellt\r\n"_s;
            const qsizetype at = text.indexOf(line);
            ASSERT_GT(at, last) << r.target.toStdString();
            EXPECT_EQ(text.indexOf(line, at + 1), -1) << r.target.toStdString();
            last = at;
            lineBytes += line.toUtf8().size();
        }
        EXPECT_GT(lineBytes, 256 * 1024); // more than one piece was written
    }
}

TEST_F(RoundTrip, WrongPasswordTouchesNothing)
{
    for (int format : {4, 5, 6}) {
        SCOPED_TRACE(format);
        useFormat(format);
        ASSERT_TRUE(runJob());
        // The stored password changed since the backup.
        ASSERT_TRUE(core.WriteSecureString(u"Options"_s, u"Encryption"_s, u"neu"_s));
        const QString out = sandbox.path(u"wrong%1"_s.arg(format));
        struct Case
        {
            QStringList answers;
            TRestoreStatus status;
        };
        for (const Case& c : {Case{{u"text:falsch"_s}, TRestoreStatus::WrongPassword},
                              Case{{u"abbrechen"_s}, TRestoreStatus::PasswordCancelled}}) {
            TAnsweredMessageDisplay answers(c.answers, [](const QByteArray&) {});
            TRestoreSession s(environment(), answers);
            ASSERT_EQ(s.OpenArchive(archive), TOpenStatus::Ok);
            TRestoreOptions o;
            o.place = TRestorePlace::Folder;
            o.folder = out;
            EXPECT_EQ(s.StartRestore(o).status, c.status);
            EXPECT_FALSE(QFileInfo::exists(out));
            EXPECT_TRUE(s.Results().isEmpty());
        }
        // The right password given at the question restores.
        TAnsweredMessageDisplay right({u"text:geheim"_s}, [](const QByteArray&) {});
        TRestoreSession s(environment(), right);
        ASSERT_EQ(s.OpenArchive(archive), TOpenStatus::Ok);
        TRestoreOptions o;
        o.place = TRestorePlace::Folder;
        o.folder = out;
        EXPECT_EQ(s.StartRestore(o).restored, files.size());

        // cvrestore with a wrong password file stops before any file.
        sandbox.writeFile(u"pw.txt"_s, "falsch\n");
        const QString cli = sandbox.path(u"wrongcli"_s);
        const auto r = cvrestore(
            {u"--restore"_s, archive, u"--to"_s, cli, u"--password-file"_s, sandbox.path(u"pw.txt"_s)});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_FALSE(QFileInfo::exists(cli));
        EXPECT_EQ(
            cvrestore({u"--verify"_s, archive, u"--password-file"_s, sandbox.path(u"pw.txt"_s)}).exitCode, 3);
    }
}

TEST_F(RoundTrip, ForeignUserGetsTheProfileMapped)
{
    for (int format : {1, 2}) {
        SCOPED_TRACE(format);
        useFormat(format);
        ASSERT_TRUE(runJob());
        TRestoreEnvironment env = environment();
        env.userName = u"jemand-anders"_s;
        env.folders.profile = win(sandbox.makeDir(u"home2"_s)) + u'\\';
        TRestoreSession s(env, messages);
        shown.clear();
        ASSERT_EQ(s.OpenArchive(archive), TOpenStatus::Ok);
        EXPECT_TRUE(s.Foreign());
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(u"MESSAGE: Achtung: Die wiederherzustellenden Daten"_s));
        const QString mapped = env.folders.profile + u"Dokumente\\p.txt"_s;
        int index = -1;
        for (int i = 0; i < s.Entries().size(); ++i)
            if (s.Entries()[i].displayPath == mapped)
                index = i;
        ASSERT_GE(index, 0);
        s.SelectAll(false);
        s.SetSelected(index, true);
        EXPECT_EQ(s.StartRestore({}).restored, 1);
        EXPECT_EQ(readFile(sandbox.path(u"home2/Dokumente/p.txt"_s)), "profile file");
        QDir(sandbox.path(u"home2"_s)).removeRecursively();
    }
}

TEST_F(RoundTrip, VerifyFindsDamage)
{
    const auto verify = [this](const QString& expectLine) {
        const auto r = cvrestore({u"--verify"_s, archive});
        EXPECT_EQ(r.exitCode, 1) << r.out.constData();
        EXPECT_TRUE(QString::fromUtf8(r.out).contains(expectLine)) << r.out.constData();
    };
    qputenv("CORVANE_PASSWORD", "geheim");
    const QString bin = sandbox.path(u"src/J/sub/b.bin"_s);
    const QString copyOf = u"B/Sicherung/J"_s + sandbox.path(u"src/J/sub/b.bin"_s);

    // One ZIP archive, plain and encrypted: a flipped byte inside b.bin's data.
    for (int format : {1, 4}) {
        SCOPED_TRACE(format);
        QDir(sandbox.path(u"B"_s)).removeRecursively();
        useFormat(format);
        ASSERT_TRUE(runJob());
        const QString name = sandbox.path(u"B/Sicherung/J/J"_s) + (format == 1 ? u".zip"_s : u".zep"_s);
        EXPECT_EQ(cvrestore({u"--verify"_s, archive}).exitCode, 0);
        flipByte(name);
        verify(u"damaged\t"_s + win(bin));
    }

    // Folder archives: a flipped byte in one, another deleted.
    QDir(sandbox.path(u"B"_s)).removeRecursively();
    useFormat(6);
    ASSERT_TRUE(runJob());
    flipByte(sandbox.path(u"B/Sicherung/J"_s) + sandbox.path(u"src/J/sub/_content.zep"_s));
    QFile::remove(sandbox.path(u"B/Sicherung/J"_s) + sandbox.path(u"src/J/_content.zep"_s));
    verify(u"damaged\t"_s + win(bin));
    verify(u"missing\t"_s + win(sandbox.path(u"src/J/a.txt"_s)));

    // Copy trees: a flipped byte in a plain copy, a deleted copy.
    QDir(sandbox.path(u"B"_s)).removeRecursively();
    useFormat(2);
    ASSERT_TRUE(runJob());
    EXPECT_EQ(cvrestore({u"--verify"_s, archive}).exitCode, 0);
    flipByte(sandbox.path(copyOf));
    verify(u"damaged\t"_s + win(bin));
    QFile::remove(sandbox.path(u"B/Sicherung/J"_s) + sandbox.path(u"src/J/a.txt"_s));
    verify(u"missing\t"_s + win(sandbox.path(u"src/J/a.txt"_s)));

    // Encrypted copies: a flipped byte, then a truncated file.
    QDir(sandbox.path(u"B"_s)).removeRecursively();
    useFormat(5);
    ASSERT_TRUE(runJob());
    EXPECT_EQ(cvrestore({u"--verify"_s, archive}).exitCode, 0);
    const QString pca = sandbox.path(copyOf + u".pca"_s);
    flipByte(pca);
    verify(u"damaged\t"_s + win(bin));
    const QString c = sandbox.path(u"B/Sicherung/J"_s + sandbox.path(u"src/J/sub/deep/c.txt.pca"_s));
    const qint64 mtime = QFileInfo(c).lastModified().toSecsSinceEpoch();
    ASSERT_TRUE(QFile::resize(c, QFileInfo(c).size() - 5));
    setFileTime(c, mtime); // the time alone must not give it away
    verify(u"damaged\t"_s + win(sandbox.path(u"src/J/sub/deep/c.txt"_s)));

    // The truncated copy fails the restore of that file only (its size is
    // not the recorded one), and the protocol says so. A flipped byte keeps
    // the size; only the verification's time check sees it.
    TRestoreSession s(environment(), messages);
    ASSERT_EQ(s.OpenArchive(archive), TOpenStatus::Ok);
    TRestoreOptions o;
    o.place = TRestorePlace::Folder;
    o.folder = sandbox.path(u"dmg"_s);
    const TRestoreRun run = s.StartRestore(o);
    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(run.restored, files.size() - 1);
    for (const TRestoreResult& r : s.Results())
        EXPECT_EQ(r.error.isEmpty(), !r.source.endsWith(u"c.txt"_s)) << qPrintable(r.source);
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(u"dmg"_s) + sandbox.path(u"src/J/sub/deep/c.txt"_s)));
    EXPECT_TRUE(protocol().contains(u"9Wiederherstellung fehlgeschlagen: "_s));
    qunsetenv("CORVANE_PASSWORD");
}
