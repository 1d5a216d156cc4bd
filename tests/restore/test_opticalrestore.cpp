// Restore from optical discs: the real cvexec writes a backup onto
// pseudo-drive images (one per disc), then cvrestore and the restore core
// find it, ask for the discs, bring the files back and verify them.
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "restore/restoresession.h"
#include "support/messagedisplay.h"
#include "testsupport/backupworld.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

const QString kArchive = u"O:\\Backups\\J\\"_s;

using cvtest::kSourceTime;
using cvtest::noise;
using cvtest::readFile;

bool overwrite(const QString& native, const QByteArray& bytes)
{
    QFile f(native);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString question(int disc, QChar letter = u'O')
{
    return u"MESSAGE: Bitte legen Sie den Datenträger #%1 der Sicherung \"J\" in das Laufwerk %2: ein."_s
        .arg(disc)
        .arg(letter);
}

// The user at the drive: each disc question inserts the disc asked for
// (0: the last one) and answers OK, a few times at most.
class TDiscChanger final : public TMessageDisplay
{
public:
    explicit TDiscChanger(std::function<void(int disc)> insert) : m_insert(std::move(insert)) {}
    void ShowMessageBox(const QString& text) override { shown.append(text); }
    bool AskYesNo(const QString& text) override
    {
        shown.append(text);
        return false;
    }
    void ShowMessageTimed(const QString& text, int) override { shown.append(text); }
    bool AskYesNoTimed(const QString& text, int) override { return AskYesNo(text); }
    bool AskText(const QString& prompt, const QString&, const QString&, bool, QString&) override
    {
        return AskYesNo(prompt);
    }
    bool AskOkCancel(const QString& text) override
    {
        shown.append(text);
        if (shown.size() > 5)
            return false;
        const QRegularExpressionMatch m = QRegularExpression(u"#(\\d+)"_s).match(text);
        m_insert(m.hasMatch() ? m.captured(1).toInt() : 0);
        return true;
    }
    QStringList shown;

private:
    std::function<void(int)> m_insert;
};

class OpticalRestore : public cvtest::BackupWorld
{
protected:
    OpticalRestore()
    {
        sandbox.makeDir(u"disc"_s);
        core.WriteBool(u"Options"_s, u"AddFolderIcons"_s, false);
    }

    // 1 MiB discs take two of the 200 kB files each: f1, f2 on disc 1,
    // f3, f4 on disc 2, f5, f6 on the last.
    void backUp(int format, const QString& capacity = u"1M"_s)
    {
        sandbox.setDrives(u"C=/;O=stdio:%R/disc/disc.iso,optical,"_s + capacity);
        for (int i = 1; i <= 6; ++i)
            addSource(u"src/J/f%1.bin"_s.arg(i), noise(200000, quint32(i)));
        useMediaSet({.type = mtOptical, .caption = u"Brenner"_s, .letter = u"O"_s, .folder = u"Backups"_s},
                    format);
        writeJob({u"src/J"_s});
        ASSERT_TRUE(runJob(180000));
        ASSERT_TRUE(QFileInfo::exists(image(1)));
    }

    QString image(int disc) const
    {
        return sandbox.path(disc == 1 ? u"disc/disc.iso"_s : u"disc/disc-%1.iso"_s.arg(disc));
    }
    // Source file i (1-6) restored below `root` with its content and time.
    void expectRestored(const QString& root, int i)
    {
        const auto& [rel, data] = files.at(i - 1);
        const QString restored = root + sandbox.path(rel);
        EXPECT_EQ(readFile(restored), data) << qPrintable(restored);
        EXPECT_LE(qAbs(QFileInfo(restored).lastModified().toSecsSinceEpoch() - kSourceTime), 2)
            << qPrintable(restored);
    }
    // Every file below a folder (temporary copies would show here).
    static QStringList filesBelow(const QString& root)
    {
        QStringList all;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            all.append(it.next());
        return all;
    }
    QStringList leftInTemp() const { return filesBelow(sandbox.path(u"tmp"_s)); }
    // All files of the archive into a folder, in-process.
    TRestoreRun restoreAll(TMessageDisplay& messages, const QString& out, QChar* letter = nullptr)
    {
        TRestoreSession s(TRestoreEnvironment::FromSettings(core), messages);
        if (s.OpenArchive(kArchive) != TOpenStatus::Ok) {
            ADD_FAILURE() << "not opened";
            return {};
        }
        if (letter)
            *letter = s.DriveLetter();
        EXPECT_EQ(s.Entries().size(), 6);
        TRestoreOptions o;
        o.place = TRestorePlace::Folder;
        o.folder = out;
        o.quiet = true;
        return s.StartRestore(o);
    }
};

} // namespace

TEST_F(OpticalRestore, ThreeDiscCopyTreeComesBackDiscByDisc)
{
    for (const int format : {2, 5}) {
        SCOPED_TRACE(format);
        QDir(sandbox.path(u"disc"_s)).removeRecursively();
        sandbox.makeDir(u"disc"_s);
        files.clear();
        ASSERT_NO_FATAL_FAILURE(backUp(format));
        ASSERT_TRUE(QFileInfo::exists(image(3)));
        ASSERT_FALSE(QFileInfo::exists(image(4)));
        if (format == 5)
            qputenv("CORVANE_PASSWORD", "geheim");

        // The medium search reads the disc in the drive (the last image).
        auto r = cvrestore({u"--search"_s, u"O"_s});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(QString::fromUtf8(r.out).contains(u"\tO:\\Backups\\J\n"_s)) << r.out.constData();
        r = cvrestore({u"--files"_s, kArchive});
        EXPECT_TRUE(r.out.contains("6 archivierte Datei(en)")) << r.out.constData() << r.err.constData();

        // All files: the last disc is read first, then one question each
        // for discs 1 and 2.
        const QString out = sandbox.path(u"out%1"_s.arg(format));
        r = cvrestore({u"--restore"_s, kArchive, u"--to"_s, out}, u"ok,ok"_s);
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        const QString err = QString::fromUtf8(r.err);
        EXPECT_EQ(err.count(u"MESSAGE: Bitte legen Sie"_s), 2) << r.err.constData();
        EXPECT_EQ(err.count(question(1)), 1);
        EXPECT_EQ(err.count(question(2)), 1);
        EXPECT_LT(err.indexOf(question(1)), err.indexOf(question(2)));
        for (int i = 1; i <= 6; ++i)
            expectRestored(out, i);
        EXPECT_TRUE(r.out.contains("6 Datei(en) wiederhergestellt, 0 fehlgeschlagen")) << r.out.constData();
        EXPECT_EQ(filesBelow(out).size(), 6) << filesBelow(out).join(u' ').toStdString();
        EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();

        // One file of disc 2: that disc only is asked for.
        const QString one = sandbox.path(u"one%1"_s.arg(format));
        r = cvrestore({u"--restore"_s, kArchive, u"--to"_s, one, u"*\\f3.bin"_s}, u"ok"_s);
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        EXPECT_EQ(QString::fromUtf8(r.err).count(u"MESSAGE: "_s), 1) << r.err.constData();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(question(2)));
        expectRestored(one, 3);
        EXPECT_EQ(filesBelow(one).size(), 1);

        // The verification reads the whole set, asking for the same discs.
        r = cvrestore({u"--verify"_s, u"--compare"_s, kArchive}, u"ok,ok"_s);
        EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        EXPECT_TRUE(r.out.contains("6 ok, 0 geändert, 0 fehlend, 0 beschädigt")) << r.out.constData();
        EXPECT_EQ(QString::fromUtf8(r.err).count(u"MESSAGE: Bitte legen Sie"_s), 2);
        qunsetenv("CORVANE_PASSWORD");
    }
}

// A byte changed inside a copy on disc 2 (copies carry no checksum; the
// comparison with the unchanged source finds it), and an image cut off
// inside a copy's data.
TEST_F(OpticalRestore, VerifyFindsADamagedImage)
{
    ASSERT_NO_FATAL_FAILURE(backUp(2));
    const QByteArray good = readFile(image(2));
    const qsizetype at = good.indexOf(noise(200000, 3).left(64));
    ASSERT_GT(at, 0);

    QByteArray flipped = good;
    flipped[at + 1000] = char(flipped[at + 1000] ^ 0x55);
    ASSERT_TRUE(overwrite(image(2), flipped));
    auto r = cvrestore({u"--verify"_s, u"--compare"_s, kArchive}, u"ok,ok"_s);
    EXPECT_EQ(r.exitCode, 1) << r.out.constData();
    EXPECT_TRUE(r.out.contains("5 ok, 0 geändert, 0 fehlend, 1 beschädigt")) << r.out.constData();
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(u"damaged\t"_s + win(sandbox.path(u"src/J/f3.bin"_s))))
        << r.out.constData();

    ASSERT_TRUE(overwrite(image(2), good.left(at + 100000)));
    r = cvrestore({u"--verify"_s, kArchive}, u"ok,ok"_s);
    EXPECT_EQ(r.exitCode, 1) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.contains("Lesefehler auf dem Datenträger")) << r.out.constData();
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
}

// "Abbrechen", or no answer left: the restore ends after the files of the
// disc in the drive, reports them, and leaves nothing half-written.
TEST_F(OpticalRestore, CancelledDiscQuestionEndsTheRestore)
{
    ASSERT_NO_FATAL_FAILURE(backUp(2));
    for (const QString& answers : {u"abbrechen"_s, QString()}) {
        SCOPED_TRACE(answers.toStdString());
        const QString out = sandbox.path(u"cancel"_s);
        QDir(out).removeRecursively();
        const auto r = cvrestore({u"--restore"_s, kArchive, u"--to"_s, out}, answers);
        EXPECT_EQ(r.exitCode, 1) << r.out.constData() << r.err.constData();
        EXPECT_EQ(QString::fromUtf8(r.err).count(u"MESSAGE: Bitte legen Sie"_s), 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains("Wiederherstellung abgebrochen"));
        EXPECT_TRUE(r.out.contains("2 Datei(en) wiederhergestellt, 0 fehlgeschlagen")) << r.out.constData();
        expectRestored(out, 5);
        expectRestored(out, 6);
        EXPECT_EQ(filesBelow(out).size(), 2) << filesBelow(out).join(u' ').toStdString();
        EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
    }
}

// Disc 1 where disc 2 should be: said (each notice takes an answer too),
// asked again, until the answers run out.
TEST_F(OpticalRestore, WrongDiscIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(backUp(2));
    ASSERT_TRUE(QFile::remove(image(2)));
    ASSERT_TRUE(QFile::copy(image(1), image(2)));
    const QString out = sandbox.path(u"wrong"_s);
    const auto r = cvrestore({u"--restore"_s, kArchive, u"--to"_s, out, u"*\\f3.bin"_s}, u"ok,ok,ok,ok"_s);
    EXPECT_EQ(r.exitCode, 3) << r.out.constData() << r.err.constData();
    const QString err = QString::fromUtf8(r.err);
    EXPECT_EQ(err.count(question(2)), 3) << r.err.constData();
    EXPECT_EQ(
        err.count(u"MESSAGE: Der Datenträger im Laufwerk O: ist nicht Datenträger #2 der Sicherung \"J\"."_s),
        2)
        << r.err.constData();
    EXPECT_TRUE(filesBelow(out).isEmpty());
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
}

// The set was written on O:, its discs are read in P:.
TEST_F(OpticalRestore, DiscInAnotherOpticalDrive)
{
    ASSERT_NO_FATAL_FAILURE(backUp(2));
    sandbox.setDrives(u"C=/;O=stdio:%R/leer/disc.iso,optical,1M;P=stdio:%R/disc/disc.iso,optical,1M"_s);
    QStringList shown;
    TAnsweredMessageDisplay messages(
        {u"ok"_s, u"ok"_s}, [&](const QByteArray& l) { shown.append(QString::fromUtf8(l).trimmed()); });
    const QString out = sandbox.path(u"p"_s);
    QChar used;
    const TRestoreRun run = restoreAll(messages, out, &used);
    EXPECT_EQ(used, u'P');
    EXPECT_EQ(run.status, TRestoreStatus::Done);
    EXPECT_EQ(run.restored, 6);
    EXPECT_EQ(shown, QStringList({question(1, u'P'), question(2, u'P')}));
    for (int i = 1; i <= 6; ++i)
        expectRestored(out, i);
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();

    // Neither drive holds a disc.
    sandbox.setDrives(u"C=/;O=stdio:%R/leer/disc.iso,optical,1M;P=stdio:%R/leer/p.iso,optical,1M"_s);
    shown.clear();
    TRestoreSession s(TRestoreEnvironment::FromSettings(core), messages);
    EXPECT_EQ(s.OpenArchive(kArchive), TOpenStatus::NotReady);
    EXPECT_EQ(shown, QStringList({u"MESSAGE: Der Datenträger im Laufwerk O: ist nicht bereit."_s}));
}

// A single-archive backup fits one disc and needs no question.
TEST_F(OpticalRestore, ZipBackupOnOneDisc)
{
    ASSERT_NO_FATAL_FAILURE(backUp(1, u"4M"_s));
    ASSERT_FALSE(QFileInfo::exists(image(2)));
    const QString out = sandbox.path(u"zip"_s);
    auto r = cvrestore({u"--restore"_s, kArchive, u"--to"_s, out});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_FALSE(r.err.contains("MESSAGE: ")) << r.err.constData();
    for (int i = 1; i <= 6; ++i)
        expectRestored(out, i);
    r = cvrestore({u"--verify"_s, u"--compare"_s, kArchive});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData();
    EXPECT_TRUE(r.out.contains("6 ok, 0 geändert, 0 fehlend, 0 beschädigt")) << r.out.constData();
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(u' ').toStdString();
}

// An earlier disc in the drive: the last one is asked for first, and then
// only the discs still needed.
TEST_F(OpticalRestore, LastDiscIsAskedForFirst)
{
    ASSERT_NO_FATAL_FAILURE(backUp(2));
    const QString aside = sandbox.path(u"aside.iso"_s);
    ASSERT_TRUE(QFile::rename(image(3), aside));
    TDiscChanger user([&](int disc) {
        if (disc == 0)
            QFile::rename(aside, image(3));
    });
    const QString out = sandbox.path(u"last"_s);
    const TRestoreRun run = restoreAll(user, out);
    EXPECT_EQ(run.status, TRestoreStatus::Done);
    EXPECT_EQ(run.restored, 6);
    EXPECT_EQ(
        user.shown,
        QStringList({u"Bitte legen Sie den letzten Datenträger der Sicherung \"J\" in das Laufwerk O: ein."_s,
                     question(1).mid(9), question(2).mid(9)}));
    for (int i = 1; i <= 6; ++i)
        expectRestored(out, i);
}

// Real discs are mounted: the drive table gives the disc's folder, and after
// each question the table is read again for the disc now inserted.
TEST_F(OpticalRestore, MountedDiscsOfASet)
{
    ASSERT_NO_FATAL_FAILURE(backUp(2));
    for (int disc = 1; disc <= 3; ++disc) {
        const auto r =
            cvtest::runProgram(u"xorriso"_s, {u"-osirrox"_s, u"on"_s, u"-indev"_s, image(disc), u"-extract"_s,
                                              u"/"_s, sandbox.path(u"m%1"_s.arg(disc))});
        ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    }
    const auto mount = [this](int disc) { sandbox.setDrives(u"C=/;O=/dev/sr9,optical,%R/m%1"_s.arg(disc)); };
    mount(3);
    TDiscChanger user(mount);
    const QString out = sandbox.path(u"mounted"_s);
    const TRestoreRun run = restoreAll(user, out);
    EXPECT_EQ(run.status, TRestoreStatus::Done);
    EXPECT_EQ(run.restored, 6);
    EXPECT_EQ(user.shown, QStringList({question(1).mid(9), question(2).mid(9)}));
    for (int i = 1; i <= 6; ++i)
        expectRestored(out, i);
}
