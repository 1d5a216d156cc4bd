// Restore metadata formats: content list, restore header, restore link, and
// the places the mirror clean-up refuses to follow.
#include "executor/target/mirrorcleanup.h"
#include "jobmodel/inifile.h"
#include "records/restoremetadata.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

// Each case is checked in both directions: ContentSourceOf turns a source path into the form
// written to the list, and ExpandContentSource must give back exactly the original path. The share
// and state folders lie inside the profile, yet the cases expect %APPDATA% and %LOCALAPPDATA%, not
// %USERPROFILE%, so the longer application data folders win.
TEST(ContentList, PlaceholdersPreferTheApplicationDataFolders)
{
    // The three folders are the profile, the one written as %APPDATA% and the one written as
    // %LOCALAPPDATA%, in that order, as the cases below show.
    const TUserFolders f{u"C:\\home\\me\\"_s, u"C:\\home\\me\\.local\\share\\"_s, u"C:\\home\\me\\.local\\state\\"_s};
    struct Case { QString source; QString written; };
    const Case cases[] = {
        {u"C:\\home\\me\\.local\\share\\x.db"_s, u"%APPDATA%\\x.db"_s},
        {u"C:\\home\\me\\.local\\state\\y"_s, u"%LOCALAPPDATA%\\y"_s},
        {u"C:\\home\\me\\Documents\\a.txt"_s, u"%USERPROFILE%\\Documents\\a.txt"_s},
        {u"C:\\HOME\\me\\b.txt"_s, u"C:\\HOME\\me\\b.txt"_s}, // exact case
        {u"D:\\data\\c.txt"_s, u"D:\\data\\c.txt"_s},
    };
    // Paths under no known folder, or differing only in case from the profile, pass through both
    // functions unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(ContentSourceOf(c.source, f), c.written) << c.source.toStdString();
        EXPECT_EQ(ExpandContentSource(c.written, f), c.source) << c.source.toStdString();
    }
}

TEST(ContentList, SortedWithoutRegardToCaseUniqueByExactCaseAndRoundTrips)
{
    cvtest::Sandbox box;
    TContentList list;
    // "a>1" and "b>2" are added twice; "A>1" and "a>1" differ only in case and are both kept, so
    // four lines remain, with "A>1" before "a>1".
    for (const char* l : {"b>2", "A>1", "a>1", "b>2", "C>3", "a>1"})
        list.AddLine(QString::fromLatin1(l));
    EXPECT_EQ(list.Lines(), QStringList({u"A>1"_s, u"a>1"_s, u"b>2"_s, u"C>3"_s}));
    const QString path = box.path(u"Restore.dat"_s);
    ASSERT_TRUE(list.Save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file is a UTF-8 byte-order mark followed by every line ending in CRLF, the last
    // one included.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF" "A>1\r\na>1\r\nb>2\r\nC>3\r\n"));
    TContentList again;
    ASSERT_TRUE(again.Load(path));
    // Adding a line that was loaded from the file changes nothing, so loaded lines take part in
    // the uniqueness check just like added ones.
    again.AddLine(u"a>1"_s);
    EXPECT_EQ(again.Lines(), list.Lines());
    // Only the file's own byte-order mark is dropped, not one that opens a line.
    const QStringList marked{QChar(0xFEFF) + u"a>1"_s};
    // Encoding then decoding keeps a U+FEFF at the start of the first line.
    EXPECT_EQ(TContentList::Decode(TContentList::Encode(marked)), marked);
    TContentList missing;
    // A file that does not exist loads as success with an empty list, unlike the special files
    // below, where Load fails.
    EXPECT_TRUE(missing.Load(box.path(u"nothing.dat"_s)));
    EXPECT_TRUE(missing.IsEmpty());
}

// A list larger than one write piece: the file holds exactly the sorted
// lines, and reading it back gives them all.
TEST(ContentList, ALargeListIsSavedWholeAndReadsBack)
{
    cvtest::Sandbox box;
    TContentList list;
    QStringList expected;
    // The folder number is i / 100 padded to four digits and the file number i padded to six, so
    // creation order is already sorted order; for i = 123 the source is "C:\Quelle\Ordner 0001
    // Übersicht für Jörg\Größe 000123.txt". The umlauts make the UTF-8 bytes longer than the
    // characters.
    for (int i = 0; i < 3000; ++i) {
        const QString source = u"C:\\Quelle\\Ordner %1 Übersicht für Jörg\\Größe %2.txt"_s.arg(i / 100, 4, 10, QChar(u'0')).arg(i, 6, 10, QChar(u'0'));
        // AddEntry joins source and place with '>'; mid(3) drops the leading "C:\" of the source.
        list.AddEntry(source, u"Backups\\Sicherung\\"_s + source.mid(3));
        expected.append(source + u">Backups\\Sicherung\\"_s + source.mid(3));
    }
    const QString path = box.path(u"Restore.dat"_s);
    ASSERT_TRUE(list.Save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // More than 256 KiB makes sure the file is written in more than one piece.
    ASSERT_GT(bytes.size(), 256 * 1024);
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" + (expected.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
    // Encode alone yields the very bytes that Save wrote.
    EXPECT_EQ(TContentList::Encode(expected), bytes);
    TContentList again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(again.Lines(), expected);
}

TEST(RestoreHeader, KeysInOrderAndRoundTrip)
{
    cvtest::Sandbox box;
    TRestoreHeader h;
    h.date = QDateTime(QDate(2013, 5, 2), QTime(10, 0));
    h.jobName = u"Docs"_s;
    h.category = 4;
    h.format = 5;
    h.mediaName = u"Platte"_s;
    h.mediaType = 1;
    h.archiveName = u"Docs (1)"_s;
    h.restorePath = u"T:\\Backups\\Docs (1)\\"_s;
    // For format 5 the index name is Restore.dat; the checks below show format 1 gives
    // "<name>.zip" and format 4 "<name>.zep".
    h.fileIndex = FileIndexName(5, h.archiveName);
    h.validation = PasswordValidation(u"geheim"_s);
    h.folders = {u"C:\\home\\me\\"_s, u"C:\\a\\"_s, u"C:\\l\\"_s};
    const QByteArray bytes = EncodeRestoreHeader(h);
    // The header is UTF-16LE, opened by the byte-order mark FF FE, and starts with the [Info]
    // section.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE[\0I\0n\0f\0o\0]\0"_ba));
    const IniDocument doc = IniDocument::parse(bytes);
    EXPECT_EQ(doc.keys(u"Info"_s).first(), u"CreatorID"_s);
    EXPECT_EQ(doc.keys(u"Info"_s).last(), u"%LOCALAPPDATA%"_s);
    EXPECT_EQ(doc.value(u"Info"_s, u"Date"_s), u"51823920"_s);
    EXPECT_EQ(doc.value(u"Info"_s, u"Version"_s), u"4"_s);
    EXPECT_EQ(h.fileIndex, u"Restore.dat"_s);
    EXPECT_EQ(FileIndexName(1, u"Docs"_s), u"Docs.zip"_s);
    EXPECT_EQ(FileIndexName(4, u"Docs"_s), u"Docs.zep"_s);
    // RFC 1321 test vector.
    EXPECT_EQ(PasswordValidation(u"abc"_s), u"9098b617171e5464c43a69093fed6963"_s);
    // An empty password gives an empty validation string, not a digest.
    EXPECT_TRUE(PasswordValidation(QString()).isEmpty());

    // WriteRestoreHeaderFile puts Restore.egg into the given folder; only some fields are compared
    // after reading it back.
    ASSERT_TRUE(WriteRestoreHeaderFile(box.root(), h));
    const auto back = ReadRestoreHeader(box.path(u"Restore.egg"_s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->date, h.date);
    EXPECT_EQ(back->restorePath, h.restorePath);
    EXPECT_EQ(back->validation, h.validation);
    EXPECT_EQ(back->folders.profile, h.folders.profile);
}

TEST(RestoreLink, NameIsTheDigestAndAnExistingLinkIsKept)
{
    cvtest::Sandbox box;
    const QString a = u"T:\\Backups\\A\\"_s;
    const QString b = u"T:\\Backups\\B\\"_s;
    // Distinct restore paths give distinct link names, each ending in ".mrl".
    EXPECT_NE(RestoreLinkName(a), RestoreLinkName(b));
    EXPECT_TRUE(RestoreLinkName(a).endsWith(u".mrl"_s));
    bool created = false;
    ASSERT_TRUE(WriteRestoreLink(box.root(), a, &created));
    EXPECT_TRUE(created);
    const QString path = box.path(RestoreLinkName(a));
    EXPECT_EQ(ReadRestoreLink(path), a);
    QFile::remove(path);
    box.writeFile(RestoreLinkName(a), "kept");
    // With a file already under the link name, WriteRestoreLink still succeeds but reports created
    // as false and leaves the content "kept" untouched.
    ASSERT_TRUE(WriteRestoreLink(box.root(), a, &created));
    EXPECT_FALSE(created);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "kept");
}

// Restore files that are no regular files are not read: a FIFO must not hang
// the run, a link to /dev/zero must not fill the memory. Paths are native
// (Windows-form paths of the records go through the same reader).
TEST(RestoreFiles, SpecialFilesAreNotRead)
{
    cvtest::Sandbox box;
    const QString fifo = box.path(u"fifo"_s);
    // Opening a FIFO for reading would block until a writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = box.path(u"zero"_s);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    const QString folder = box.path(u"folder"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // For each special path every reader refuses: Load fails and leaves no lines, the header is
    // absent and the link is empty.
    for (const QString& special : {fifo, zero, folder}) {
        SCOPED_TRACE(special.toStdString());
        TContentList list;
        EXPECT_FALSE(list.Load(special));
        EXPECT_TRUE(list.Lines().isEmpty());
        EXPECT_FALSE(ReadRestoreHeader(special).has_value());
        EXPECT_TRUE(ReadRestoreLink(special).isEmpty());
    }
}

TEST(MirrorCleanup, UnsafePlacesAreNeverFollowed)
{
    const QString archive = u"Backups\\Job\\"_s;
    struct Case { QString place; bool safe; };
    // Only a place below the archive folder without "..", an empty component, a drive or a leading
    // separator is safe; the archive folder itself is not.
    const Case cases[] = {
        {u"Backups\\Job\\data\\a.txt"_s, true},
        {QString(), false},
        {u"Backups\\Job\\"_s, false},
        {u"\\etc\\passwd"_s, false},
        {u"/etc/passwd"_s, false},
        {u"C:\\x"_s, false},
        {u"Backups\\Job\\..\\..\\important.txt"_s, false},
        {u"Backups\\Job\\data\\..\\x"_s, false},
        {u"Backups\\Other\\a.txt"_s, false},
        {u"Backups\\Job\\\\a.txt"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeContentPlace(c.place, archive), c.safe) << c.place.toStdString();

    // A forged list pointing outside the archive folder deletes nothing.
    cvtest::Sandbox box;
    // Drive T maps to the sandbox's tgt folder, so the content list path below names
    // tgt/Backups/Job/Restore.dat.
    box.setDrives(u"C=/;S=%R/src;T=%R/tgt"_s);
    box.makeDir(u"src/data"_s);
    const QString victim = box.writeFile(u"tgt/outside.txt"_s, "precious");
    // One forged line climbs out with "..", the other names a place outside Backups\Job entirely.
    box.writeFile(u"tgt/Backups/Job/Restore.dat"_s,
                  "S:\\data\\gone.txt>Backups\\Job\\..\\..\\outside.txt\r\nS:\\data\\gone2.txt>outside.txt\r\n");
    TMirrorCleanup c;
    c.contentListPath = u"T:\\Backups\\Job\\Restore.dat"_s;
    // With no delay days and the current time, no waiting period can explain why nothing is
    // trashed; only the place check can.
    c.delayDays = 0;
    c.now = QDateTime::currentDateTime();
    int trashed = 0;
    // The trash callback only counts calls, so a wrongly accepted line would show up as a count
    // above zero.
    c.trash = [&](const QString&) { ++trashed; return true; };
    const TMirrorCleanupResult r = RunMirrorCleanup(c);
    EXPECT_EQ(r.refusedLines, 2);
    EXPECT_EQ(trashed, 0);
    EXPECT_TRUE(QFileInfo::exists(victim));
}
