/*
 * Tests TIniFile, which reads and writes profile-style files. As the expected bytes show, it
 * stores text as UTF-16 with a byte-order mark and CRLF line ends. Reads find sections and keys
 * without regard to case and take the first match. Writes gather as pending changes until
 * UpdateFile, or the destructor, merges them into whatever the file holds at that moment. Further
 * tests cover files without a byte-order mark, refused names, drive-letter paths, two concurrent
 * helper processes, writers killed mid-write, and special files at the path.
 */
#include "jobmodel/inifile.h"
#include "support/regularfile.h"

#include "testsupport/programs.h"
#include "testsupport/sandbox.h"
#include "testsupport/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using cv::IniDocument;
using cv::TIniFile;

namespace {

// Builds expected file bytes as a little-endian byte-order mark followed by each UTF-16 code unit,
// low byte first.
QByteArray utf16File(const QString& text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

using cvtest::readFile;

} // namespace

TEST(IniFile, SequenceOfWritesGivesExactBytes)
{
    cvtest::Sandbox box;
    const QString path = box.path(u"job.cvj"_s);
    // A new file holds only the one section header.
    ASSERT_TRUE(TIniFile::CreateFile(path, u"General"));
    EXPECT_EQ(readFile(path), utf16File(u"[General]\r\n"_s));

    TIniFile ini(path);
    EXPECT_TRUE(ini.WriteInteger(u"General", u"Category", 4));
    EXPECT_TRUE(ini.WriteBool(u"Target#1", u"Enabled", true));
    EXPECT_TRUE(ini.WriteString(u"general", u"Executed", u"52D39D00"_s)); // section found without regard to case
    EXPECT_TRUE(ini.WriteString(u"Files", u"C:\\Daten\\Brief ä.txt", u"1"_s));
    // The existing Enabled=1 line is overwritten in place, keeping the file's spelling of both
    // section and key.
    EXPECT_TRUE(ini.WriteBool(u"TARGET#1", u"enabled", false)); // in place, spelling of the file kept
    EXPECT_TRUE(ini.WriteString(u"Target#1", u"Mode", u"2"_s));
    ASSERT_TRUE(ini.UpdateFile());

    // Sections appear in the order they were first written, and the keys within each section keep
    // their insertion order.
    EXPECT_EQ(readFile(path), utf16File(u"[General]\r\nCategory=4\r\nExecuted=52D39D00\r\n"
                                       u"[Target#1]\r\nEnabled=0\r\nMode=2\r\n"
                                       u"[Files]\r\nC:\\Daten\\Brief ä.txt=1\r\n"_s));
}

TEST(IniFile, ReadsFollowPrivateProfileRules)
{
    cvtest::Sandbox box;
    const QString path = box.writeFile(u"a.ini"_s, utf16File(u"[One]\r\nA=1\r\n  b =  text with blanks  \r\nnoequals\r\n"
                                                             u"A=second\r\nNum=12x\r\nEmpty=\r\n"
                                                             u"[Two]\r\nX=1\r\n[one]\r\nHidden=1\r\n"_s));
    const TIniFile ini(path);
    // Lookup ignores case, and the first of two equal keys wins.
    EXPECT_EQ(ini.ReadString(u"ONE", u"a", u"d"_s), u"1"_s); // first of two equal keys counts
    // Blanks around both key and value are trimmed.
    EXPECT_EQ(ini.ReadString(u"One", u"B"), u"text with blanks"_s);
    EXPECT_EQ(ini.ReadString(u"One", u"Empty", u"d"_s), u""_s); // present but empty is not the default
    EXPECT_EQ(ini.ReadString(u"One", u"Missing", u"d"_s), u"d"_s);
    EXPECT_EQ(ini.ReadString(u"Nope", u"A", u"d"_s), u"d"_s);
    // 12x is not a whole number, so the default is returned.
    EXPECT_EQ(ini.ReadInteger(u"One", u"Num", 7), 7);
    EXPECT_EQ(ini.ReadInteger(u"One", u"A", 7), 1);
    EXPECT_TRUE(ini.ReadBool(u"Two", u"X", false));
    // A missing key returns the default, here true.
    EXPECT_TRUE(ini.ReadBool(u"Two", u"Y", true));
    // A second section with the same name is ignored entirely.
    EXPECT_FALSE(ini.ValueExists(u"One", u"Hidden")); // duplicate section: the first counts
    // The noequals line is no key, and A is listed once, spelled as in the file.
    EXPECT_EQ(ini.ReadSection(u"one"), (QStringList{u"A"_s, u"b"_s, u"Num"_s, u"Empty"_s}));
    EXPECT_EQ(ini.ReadSections(), (QStringList{u"One"_s, u"Two"_s}));
}

TEST(IniFile, ReadsFilesWithoutByteOrderMark)
{
    cvtest::Sandbox box;
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const QString expected = u"Grüße"_s;
    // mid(2) drops the byte-order mark, so UTF-16 must also be recognised without it.
    QByteArray utf16NoBom = utf16File(u"[S]\nK=Grüße\n"_s).mid(2);
    const Case cases[] = {
        {"utf8-lf", QByteArray("[S]\nK=Gr\xC3\xBC\xC3\x9F" "e\n")},
        {"utf8-bom-cr", QByteArray("\xEF\xBB\xBF[S]\rK=Gr\xC3\xBC\xC3\x9F" "e\r")},
        {"cp1252", QByteArray("[S]\r\nK=Gr\xFC\xDF" "e\r\n")},
        {"utf16-no-bom", utf16NoBom},
    };
    for (const Case& c : cases) {
        const QString path = box.writeFile(QString::fromLatin1(c.name), c.bytes);
        // UTF-8 with LF, UTF-8 with a mark and lone CRs, a single-byte code page, and UTF-16
        // without a mark must all give the same text.
        EXPECT_EQ(TIniFile(path).ReadString(u"S", u"K"), expected) << c.name;
    }
}

TEST(IniFile, NewKeysGoToTheEndOfTheirSectionAndEraseDeleteWork)
{
    cvtest::Sandbox box;
    const QString path = box.writeFile(u"a.ini"_s, utf16File(u"[A]\r\nK1=1\r\n\r\n[B]\r\nK=1\r\n[A]\r\nK9=9\r\n"_s));
    TIniFile ini(path);
    ini.WriteString(u"A", u"K2", u"2"_s);
    ini.DeleteKey(u"B", u"k");
    // Both [A] blocks go, including K2 just written. Deleting B's only key leaves its header.
    ini.EraseSection(u"a"); // every occurrence goes
    ini.WriteString(u"C", u"K", u"3"_s);
    // Deleting from a missing section changes nothing.
    ini.DeleteKey(u"Missing", u"K");
    EXPECT_EQ(ini.ReadSections(), (QStringList{u"B"_s, u"C"_s}));
    ASSERT_TRUE(ini.UpdateFile());
    // The blank line after the first [A] block went with it.
    EXPECT_EQ(readFile(path), utf16File(u"[B]\r\n[C]\r\nK=3\r\n"_s));

    const QString p2 = box.writeFile(u"b.ini"_s, utf16File(u"[A]\r\nK1=1\r\n\r\n[B]\r\n"_s));
    TIniFile two(p2);
    two.WriteString(u"A", u"K2", u"2"_s);
    ASSERT_TRUE(two.UpdateFile());
    // A new key goes after the last key of its section, ahead of the blank line.
    EXPECT_EQ(readFile(p2), utf16File(u"[A]\r\nK1=1\r\nK2=2\r\n\r\n[B]\r\n"_s));
}

TEST(IniFile, KeyWithEqualsSignIsStoredAndReadBack)
{
    cvtest::Sandbox box;
    const QString path = box.path(u"a.ini"_s);
    {
        // No UpdateFile is called, so the destructor must write the pending changes, as the file
        // check below shows.
        TIniFile ini(path);
        EXPECT_TRUE(ini.WriteString(u"Files", u"C:\\x\\a=b.txt", u"1"_s));
        EXPECT_TRUE(ini.WriteString(u"Files", u"C:\\x\\a", u"0"_s));
    }
    // The first '=' splits key from value, so an '=' inside a key is stored as '>' and read back
    // as '='. For the same reason, '>' is refused in keys.
    EXPECT_EQ(readFile(path), utf16File(u"[Files]\r\nC:\\x\\a>b.txt=1\r\nC:\\x\\a=0\r\n"_s));
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadSection(u"Files"), (QStringList{u"C:\\x\\a=b.txt"_s, u"C:\\x\\a"_s}));
    EXPECT_EQ(ini.ReadString(u"Files", u"C:\\x\\a=b.txt"), u"1"_s);
    EXPECT_EQ(ini.ReadString(u"Files", u"C:\\x\\a"), u"0"_s);
}

TEST(IniFile, RefusesNamesAndValuesThatWouldNotReadBack)
{
    cvtest::Sandbox box;
    const QString path = box.path(u"a.ini"_s);
    TIniFile ini(path);
    const QString badKeys[] = {u""_s, u" lead"_s, u"trail "_s, u"[x"_s, u"a>b"_s, u"a\r\nb"_s};
    for (const QString& k : badKeys)
        EXPECT_FALSE(ini.WriteString(u"S", k, u"1"_s)) << qPrintable(k);
    EXPECT_FALSE(ini.WriteString(u"S]", u"k", u"1"_s));
    EXPECT_FALSE(ini.WriteString(u"", u"k", u"1"_s));
    EXPECT_FALSE(ini.WriteString(u"S", u"k", u"one\r\n[Evil]"_s));
    // Refused writes leave nothing pending, so UpdateFile succeeds without creating the file.
    EXPECT_FALSE(ini.HasPendingChanges());
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(IniFile, MissingFileReadsEmptyAndIsNotCreatedByReadsOrDeletes)
{
    cvtest::Sandbox box;
    const QString path = box.path(u"none.ini"_s);
    {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(u"S", u"K", u"d"_s), u"d"_s);
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        ini.DeleteKey(u"S", u"K");
        ini.EraseSection(u"S");
        // Deletes on a missing file leave nothing to write.
        EXPECT_TRUE(ini.UpdateFile());
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(IniFile, CreateFileLeavesAnExistingFileUntouched)
{
    cvtest::Sandbox box;
    const QByteArray old("[Other]\nK=1\n");
    const QString path = box.writeFile(u"a.ini"_s, old);
    // CreateFile reports success but leaves an existing file as it is, even one without the
    // section.
    ASSERT_TRUE(TIniFile::CreateFile(path, u"General"));
    EXPECT_EQ(readFile(path), old);
}

TEST(IniFile, GatheredChangesAreMergedWithWhatOthersWroteMeanwhile)
{
    cvtest::Sandbox box;
    const QString path = box.path(u"a.ini"_s);
    ASSERT_TRUE(TIniFile::CreateFile(path, u"General"));

    TIniFile mine(path);
    mine.WriteString(u"General", u"Mine", u"1"_s);
    mine.WriteString(u"Shared", u"Who", u"mine"_s);
    {
        TIniFile other(path);
        other.WriteString(u"General", u"Other", u"1"_s);
        other.WriteString(u"Shared", u"Who", u"other"_s);
        other.WriteString(u"Shared", u"OnlyOther", u"1"_s);
        ASSERT_TRUE(other.UpdateFile());
    }
    // Reads see the other's write at once, with this accessor's own changes on top.
    EXPECT_EQ(mine.ReadString(u"General", u"Other"), u"1"_s);
    EXPECT_EQ(mine.ReadString(u"Shared", u"Who"), u"mine"_s);
    ASSERT_TRUE(mine.UpdateFile());

    const TIniFile check(path);
    // Other comes first because the merge starts from the file the other accessor wrote and
    // appends this accessor's new key after it.
    EXPECT_EQ(check.ReadSection(u"General"), (QStringList{u"Other"_s, u"Mine"_s}));
    // For a key both accessors set, the value from the later UpdateFile wins.
    EXPECT_EQ(check.ReadString(u"Shared", u"Who"), u"mine"_s);
    EXPECT_EQ(check.ReadString(u"Shared", u"OnlyOther"), u"1"_s);
}

TEST(IniFile, FailedWriteReportsAndKeepsChanges)
{
    cvtest::Sandbox box;
    const QString path = box.path(u"missing/folder/a.ini"_s);
    TIniFile ini(path);
    ini.WriteString(u"S", u"K", u"1"_s);
    const cv::IniStatus st = ini.UpdateFile();
    EXPECT_FALSE(st.ok);
    EXPECT_FALSE(st.message.isEmpty());
    // After a failure the changes stay pending, so a retry once the folder exists succeeds.
    EXPECT_TRUE(ini.HasPendingChanges());
    box.makeDir(u"missing/folder"_s);
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_EQ(TIniFile(path).ReadString(u"S", u"K"), u"1"_s);
}

TEST(IniFile, WindowsFormPathsGoThroughTheDriveTable)
{
    cvtest::Sandbox box;
    {
        // The accessor is built before its folder exists, which works because the drive path is
        // resolved only when writing.
        TIniFile ini(u"T:\\jobs\\a.ini"_s);
        box.makeDir(u"T/jobs"_s);
        ini.WriteString(u"S", u"K", u"v"_s);
    }
    // The destructor's write landed at the sandbox path that T:\jobs stands for.
    EXPECT_TRUE(QFileInfo::exists(box.path(u"T/jobs/a.ini"_s)));
    EXPECT_EQ(TIniFile(u"T:\\jobs\\a.ini"_s).ReadString(u"S", u"K"), u"v"_s);
    // A path on no drive cannot be written, and says so.
    TIniFile nowhere(u"Q:\\a.ini"_s);
    nowhere.WriteString(u"S", u"K", u"v"_s);
    EXPECT_FALSE(nowhere.UpdateFile().ok);
}

TEST(IniFile, TwoProcessesWritingTheirOwnKeysLoseNone)
{
    cvtest::Sandbox box;
    const QString path = box.path(u"shared.cvj"_s);
    ASSERT_TRUE(TIniFile::CreateFile(path, u"General"));
    const QString helper = cvtest::programPath(u"cv_jobmodel_inihelper"_s);
    ASSERT_TRUE(QFileInfo::exists(helper)) << qPrintable(helper);

    QProcess a, b;
    // Both helpers write into the same file at once. The checks below expect keys A0 to A199 and
    // B0 to B199, each holding its index.
    a.start(helper, {u"writer"_s, path, u"A"_s, u"200"_s});
    b.start(helper, {u"writer"_s, path, u"B"_s, u"200"_s});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().constData();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().constData();

    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadSection(u"Keys").size(), 400);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(ini.ReadInteger(u"Keys", u"A"_s + QString::number(i), -1), i);
        EXPECT_EQ(ini.ReadInteger(u"Keys", u"B"_s + QString::number(i), -1), i);
    }
    // The lock file, named after the target with a leading dot and a .lock suffix, must be gone
    // once both writers finish.
    EXPECT_FALSE(QFileInfo::exists(box.path(u".shared.cvj.lock"_s)));
}

TEST(IniFile, WriterKilledMidWriteLeavesACompleteFile)
{
    cvtest::Sandbox box;
    const QString path = box.path(u"index.dat"_s);
    const QString helper = cvtest::programPath(u"cv_jobmodel_inihelper"_s);
    constexpr int keys = 3000;
    for (int round = 0; round < 8; ++round) {
        QProcess p;
        p.start(helper, {u"churn"_s, path, QString::number(keys)});
        ASSERT_TRUE(p.waitForReadyRead(30000));
        // The kill comes 5 to 59 ms after the helper's first output, so it lands at varying points
        // of a write.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
        ::kill(pid_t(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(10000));

        // Every key present and all of one generation: the old or the new file.
        const auto doc = IniDocument::parse(readFile(path));
        const auto entries = doc.entries(u"Keys");
        ASSERT_EQ(entries.size(), keys) << "round " << round;
        for (const auto& e : entries)
            ASSERT_EQ(e.second, entries.first().second) << "round " << round;
    }
}

// Job files, the archive index and restore files may be anything a user or
// another program left at the path. Whatever it is, a read ends at once with
// bounded memory, the file reads as empty with the reason at hand, and a
// write never replaces it.
TEST(IniFile, SpecialFilesAreNeitherReadWithoutBoundNorReplaced)
{
    cvtest::Sandbox box;
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "Keine reguläre Datei"},
        {"link to /dev/zero", [](const QString& p) { ASSERT_TRUE(QFile::link(u"/dev/zero"_s, p)); },
         "Keine reguläre Datei"},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, "Keine reguläre Datei"},
        {"sparse file over the limit",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(utf16File(u"[General]\r\nCategory=4\r\n"_s));
             // Resizing past IniFileLimit leaves the file one byte over the limit without writing
             // that data.
             ASSERT_TRUE(f.resize(cv::IniFileLimit + 1));
         },
         "zu groß"},
    };
    for (const Case& c : cases) {
        // &c - cases is the case's index, so each case gets its own file.
        const QString path = box.path(u"special-"_s + QString::number(&c - cases) + u".cvj"_s);
        c.make(path);
        QElapsedTimer timer;
        timer.start();
        TIniFile ini(path);
        EXPECT_TRUE(ini.ReadSections().isEmpty()) << c.name;
        EXPECT_TRUE(ini.ReadError().contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << ini.ReadError().toStdString();
        // Either the write is refused or UpdateFile fails.
        EXPECT_FALSE(ini.WriteString(u"General", u"Category", u"5"_s) && ini.UpdateFile()) << c.name;
        EXPECT_FALSE(TIniFile::CreateFile(path, u"General")) << c.name;
        // Under five seconds, so no read blocked on the FIFO or kept reading /dev/zero.
        EXPECT_LT(timer.elapsed(), 5000) << c.name;
        struct stat st{};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << c.name;
        // The path must still be what the case made: not a regular file, or the sparse file at its
        // original size.
        EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size != cv::IniFileLimit + 1) << c.name << ": replaced";
    }
    // A missing file is no error: it reads as empty and may be created.
    TIniFile missing(box.path(u"missing.cvj"_s));
    // ReadError stays empty for a missing file.
    EXPECT_TRUE(missing.ReadError().isEmpty());
}
