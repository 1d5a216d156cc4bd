// What the restore pages rely on in the core: the single file onto the
// desktop never replaces another file unasked, the temporary folder is
// private and can outlive its session, and the one medium search entry.
#include "platform/paths.h"
#include "restore/mediumsearch.h"
#include "restore/restoresession.h"
#include "support/messagedisplay.h"
#include "testsupport/backupworld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::readFile;

// Each test gets drive C mapped to the root and drive B backed by the sandbox folder B, a sample
// job, and a format 1 media set that writes into B:\Sicherung.
class RestoreOptions : public cvtest::BackupWorld
{
protected:
    RestoreOptions()
    {
        sandbox.setDrives(u"C=/;B=%R/B"_s);
        sandbox.makeDir(u"B"_s);
        addSampleJob();
        useMediaSet({.caption = u"Platte"_s, .letter = u"B"_s, .folder = u"Sicherung"_s}, 1);
    }
    // One backup for the whole program: cvexec is the slow part.
    void SetUp() override { ASSERT_TRUE(runJob()); }

    // Rebuilt on each call from the core's settings, so every session sees the current settings.
    TRestoreEnvironment environment() { return TRestoreEnvironment::FromSettings(core); }
    // Questions are answered from the list in order, and every shown line is appended to `shown`;
    // the display refers to this fixture and must not outlive it.
    TAnsweredMessageDisplay answering(const QStringList& answers)
    {
        return TAnsweredMessageDisplay(answers,
                                       [this](const QByteArray& l) { shown.append(QString::fromUtf8(l)); });
    }

    QStringList shown;
    const QString archive = u"B:\\Sicherung\\J\\"_s;
};

} // namespace

TEST_F(RestoreOptions, SingleFileOntoTheDesktopAsksBeforeReplacingAnother)
{
    // Passing this source to OpenArchive narrows the session to that one file.
    const QString source = win(sandbox.path(u"src/J/a.txt"_s));
    const QString desktop = platform::toNativePath(environment().desktopFolder);
    ASSERT_FALSE(desktop.isEmpty());
    // The desktop folder may not exist in the sandbox yet, and the test writes a file into it.
    QDir().mkpath(desktop);
    const QString onDesktop = QDir(desktop).filePath(u"a.txt"_s);
    struct Case
    {
        bool existing;
        QString answer;
        QByteArray expected;
        int restored;
        bool asked;
    };
    // Declining the question leaves the other file in place and counts as neither restored nor
    // failed. Without an existing file, no question is asked, so no answer is given.
    const Case cases[] = {
        {true, u"nein"_s, "other file", 0, true},
        {true, u"ja"_s, "alpha\r\n", 1, true},
        {false, {}, "alpha\r\n", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // Each case starts from its own desktop state.
        QFile::remove(onDesktop);
        if (c.existing) {
            QFile f(onDesktop);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("other file");
        }
        shown.clear();
        // An empty answer list means any unexpected question finds no answer.
        auto messages = answering(c.answer.isEmpty() ? QStringList{} : QStringList{c.answer});
        TRestoreSession s(environment(), messages);
        ASSERT_EQ(s.OpenArchive(archive, source), TOpenStatus::Ok);
        TRestoreOptions o;
        o.place = TRestorePlace::Desktop;
        const TRestoreRun run = s.StartRestore(o);
        EXPECT_EQ(run.restored, c.restored);
        EXPECT_EQ(run.failed, 0);
        EXPECT_EQ(readFile(onDesktop), c.expected);
        // desktopFolder ends in a separator, and the question names the folder without it, hence
        // chopped(1).
        const QString question = u"MESSAGE: Soll die vorhandene Datei 'a.txt' im Ordner '"_s +
                                 environment().desktopFolder.chopped(1) +
                                 u"' jetzt durch die Sicherungskopie ersetzt werden?\n"_s;
        // On failure, every shown line is printed, joined by '|'.
        EXPECT_EQ(shown.contains(question), c.asked) << shown.join(u'|').toStdString();
    }
    // Back to where it was saved from: its own file, replaced without a question.
    sandbox.writeFile(u"src/J/a.txt"_s, "changed");
    shown.clear();
    auto messages = answering({});
    TRestoreSession s(environment(), messages);
    ASSERT_EQ(s.OpenArchive(archive, source), TOpenStatus::Ok);
    // Default options restore to the place the file was saved from.
    EXPECT_EQ(s.StartRestore({}).restored, 1);
    EXPECT_EQ(readFile(sandbox.path(u"src/J/a.txt"_s)), "alpha\r\n");
    EXPECT_FALSE(shown.join(u'|').contains(u"Soll die vorhandene Datei"_s));
}

TEST_F(RestoreOptions, TemporaryFolderIsPrivateAndCanBeHandedOver)
{
    const QString source = win(sandbox.path(u"src/J/sub/deep/c.txt"_s));
    for (const bool takeIt : {false, true}) {
        SCOPED_TRACE(takeIt);
        QString folder;
        QString opened;
        {
            auto messages = answering({});
            TRestoreSession s(environment(), messages);
            ASSERT_EQ(s.OpenArchive(archive, source), TOpenStatus::Ok);
            // Records the path the session asks to open instead of opening it, and reports
            // success.
            struct Recorder final : TFileOpener
            {
                QString* path;
                bool Open(const QString& native) override
                {
                    *path = native;
                    return true;
                }
            } opener;
            opener.path = &opened;
            TRestoreOptions o;
            o.place = TRestorePlace::Temporary;
            // A restore to the temporary folder hands the restored file to the opener.
            EXPECT_EQ(s.StartRestore(o, nullptr, &opener).restored, 1);
            folder = s.TemporaryFolder();
            struct stat st
            {
            };
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
            // Only the owner may read, write or enter the folder.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(opened.startsWith(folder));
            if (takeIt) {
                // Taking the folder returns its path and keeps it past the session.
                EXPECT_EQ(s.TakeTemporaryFolder(), folder);
            }
        }
        // Once the session is destroyed, the file survives only if the folder was taken. The
        // untaken folder is gone with it, so reading yields nothing; c.txt holds 3000 bytes.
        EXPECT_EQ(QFileInfo::exists(opened), takeIt);
        EXPECT_EQ(readFile(opened).size(), takeIt ? 3000 : 0);
        // Removes a taken folder so the next round starts clean.
        QDir(folder).removeRecursively();
    }
}

TEST_F(RestoreOptions, OneSearchEntryForDrivesAndFtpSets)
{
    // A stale link (a real link whose header is gone) goes; a foreign ".mrl" stays.
    const QString folder = sandbox.path(u"B/Sicherung"_s);
    // The backup left exactly one link file in the set's folder.
    QStringList links = QDir(folder).entryList({u"*.mrl"_s}, QDir::Files);
    ASSERT_EQ(links.size(), 1);
    // The copy lies outside the searched folder and is moved back later.
    ASSERT_TRUE(QFile::copy(QDir(folder).filePath(links.first()), sandbox.path(u"B/stale.tmp"_s)));
    // Without its header, the archive the link points to counts as gone.
    QDir(sandbox.path(u"B/Sicherung/J"_s)).rename(u"Restore.egg"_s, u"Restore.old"_s);
    sandbox.writeFile(u"B/Sicherung/x.mrl"_s, "[Info]\r\nRestorePath=B:\\Sicherung\\Gone\\\r\n");
    auto messages = answering({});
    // The drive letter is accepted in lower case; the folder argument limits the search to that
    // folder.
    TMediumSearch r = SearchMedium(u"b"_s, u"Sicherung"_s, environment(), messages);
    EXPECT_TRUE(r.reached);
    EXPECT_TRUE(r.rows.isEmpty());
    EXPECT_EQ(r.deletedLinks.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(links.first())));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(u"B/Sicherung/x.mrl"_s)));
    EXPECT_TRUE(shown.join(u'|').contains(u"keine gültigen Wiederherstellungsverweise gefunden"_s));

    // With the header back, the whole drive is walked and the archive found.
    QDir(sandbox.path(u"B/Sicherung/J"_s)).rename(u"Restore.old"_s, u"Restore.egg"_s);
    ASSERT_TRUE(QFile::rename(sandbox.path(u"B/stale.tmp"_s), QDir(folder).filePath(links.first())));
    // An empty folder argument walks the whole drive.
    r = SearchMedium(u"B"_s, {}, environment(), messages);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows.first().folder, archive);
    EXPECT_EQ(r.rows.first().jobName, u"J"_s);

    // A drive that is not there, and FTP without any FTP set.
    shown.clear();
    // Q is not in the drive map, so exactly one not-ready message is shown.
    r = SearchMedium(u"Q"_s, {}, environment(), messages);
    EXPECT_FALSE(r.reached);
    EXPECT_EQ(shown, QStringList{u"MESSAGE: Der Datenträger im Laufwerk Q: ist nicht bereit.\n"_s});
    // "@" stands for FTP; with no FTP set configured, nothing is reached and no rows come back.
    r = SearchMedium(u"@"_s, {}, environment(), messages);
    EXPECT_FALSE(r.reached);
    EXPECT_TRUE(r.rows.isEmpty());
}
