// The restore core against hand-made restore sources: crafted catalogues
// and ZIP archives, restore links on a medium, the archive index, the
// version store and the "temporary and open" mode.
#include "platform/paths.h"
#include "records/archiveindex.h"
#include "records/restoremetadata.h"
#include "records/versionrecord.h"
#include "restore/archivelist.h"
#include "restore/restoremedium.h"
#include "restore/restoresession.h"
#include "restore/restoreverify.h"
#include "support/messagedisplay.h"
#include "support/quickdatabase.h"
#include "support/regularfile.h"
#include "testsupport/files.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace cv;
using namespace Qt::StringLiterals;

// gtest finds a PrintTo overload through argument-dependent lookup, so it has to sit in Qt's
// namespace next to QString. With it, a failing EXPECT_EQ on QStrings prints the text in quotes
// instead of raw object bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using cvtest::readFile;

// Launches nothing. It records each native path passed to Open and reports success, so a test can
// count which restored files the session tried to open.
class RecordingOpener final : public TFileOpener
{
public:
    bool Open(const QString& native) override
    {
        opened.append(native);
        return true;
    }
    QStringList opened;
};

// Builds a sandbox in which drive B: serves as the backup medium. The restore environment is given
// Windows-style folders inside the sandbox. Every message the restore core displays is captured as
// a line in `shown`.
struct Fixture
{
    Fixture()
    {
        // B: maps to the sandbox folder B made on the next line. Header and catalogue paths such
        // as "B:\\Evil\\" therefore land in box.path("B/Evil").
        box.setDrives(u"C=/;B=%R/B"_s);
        box.makeDir(u"B"_s);
        // Environment folders are Windows paths ending in a backslash, so names can be appended
        // directly. For example, env.folders.profile + "Docs\\a.txt" is how ForeignHeaderWarnsOnce
        // builds its expected display path.
        env.dataPath = win(box.makeDir(u"data"_s)) + u'\\';
        env.tempPath = win(box.makeDir(u"tmp"_s)) + u'\\';
        env.desktopFolder = win(box.makeDir(u"home/Desktop"_s)) + u'\\';
        // The profile folder in this set is what %USERPROFILE% in a catalogue line expands to, as
        // ForeignHeaderWarnsOnce checks.
        env.folders = {win(box.path(u"home"_s)) + u'\\', win(box.path(u"home/.local/share"_s)) + u'\\',
                       win(box.path(u"home/.local/state"_s)) + u'\\'};
        // header() copies these three identity values into every header. An archive therefore
        // counts as this computer's own unless a test changes env afterwards, as
        // ForeignHeaderWarnsOnce does with userName.
        env.systemId = u"1234ABCD"_s;
        env.computerName = u"rechner"_s;
        env.userName = u"anna"_s;
    }
    // Converts a native sandbox path to its Windows form under the drive mapping set in the
    // constructor.
    static QString win(const QString& native) { return platform::toWindowsPath(native); }

    // A restore header of this computer and user in B:\<folder>\.
    void header(const QString& folder, int format, const QString& fileIndex, const QString& job = u"Job"_s)
    {
        TRestoreHeader h;
        h.date = QDateTime(QDate(2026, 5, 2), QTime(10, 0));
        h.jobName = job;
        // The tests pair formats 1 and 4 with a ZIP-style archive file name in fileIndex. Formats
        // 2 and 3 are paired with the Restore.dat catalogue.
        h.format = format;
        h.mediaName = u"Platte"_s;
        h.mediaType = 1;
        h.archiveName = job;
        // restorePath is the archive's own folder on B:, with a trailing backslash. The medium
        // search reports this form as a row's folder.
        h.restorePath = u"B:\\"_s + folder + u'\\';
        h.fileIndex = fileIndex;
        h.computerName = env.computerName;
        h.userName = env.userName;
        h.systemId = env.systemId;
        h.folders = env.folders;
        // Backslashes in a nested folder such as "Backups\\Live" become slashes so that each level
        // is created natively. makeDir returns the native folder the header is then written into.
        const QString native = box.makeDir(u"B/"_s + QString(folder).replace(u'\\', u'/'));
        // An ASSERT in a void helper ends only the helper. The calling test goes on running after
        // a failed write.
        ASSERT_TRUE(WriteRestoreHeaderFile(native, h));
    }
    void catalogue(const QString& folder, const QStringList& lines)
    {
        // Each line has the form "source>place". A source without '>' still goes into the list,
        // and the tests expect it to be refused only when restoring.
        TContentList list;
        for (const QString& l : lines)
            list.AddLine(l);
        // Unlike header(), the folder is not converted here, so a nested folder would have to be
        // given with slashes.
        ASSERT_TRUE(list.Save(box.path(u"B/"_s + folder + u"/Restore.dat"_s)));
    }
    // A ZIP archive with exactly these entry names, written by Python's
    // zipfile, which takes any name.
    void craftedZip(const QString& native, const QList<std::pair<QString, QByteArray>>& entries)
    {
        // The Python script is built as text. Names and contents are quoted by pyText, so any
        // character, including backslashes and quotes, reaches zipfile unchanged. Contents pass
        // through QString::fromUtf8, so they must be UTF-8 text.
        QString script = u"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"_s;
        for (const auto& [name, data] : entries)
            script += u"z.writestr(%1, %2)\n"_s.arg(pyText(name), pyText(QString::fromUtf8(data)));
        script += u"z.close()\n"_s;
        // zipfile does not create missing folders, so the archive's parent folder is made first.
        QDir().mkpath(QFileInfo(native).path());
        QProcess p;
        // With -c, Python puts "-c" in sys.argv[0], so the archive path given after the script
        // arrives as sys.argv[1].
        p.start(u"/usr/bin/python3"_s, {u"-c"_s, script, native});
        ASSERT_TRUE(p.waitForFinished(30000));
        // On failure, Python's stderr is attached to the assertion message.
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
    static QString pyText(const QString& s)
    {
        QString q = s;
        // Backslashes are doubled before quotes are escaped. The reverse order would double the
        // backslash just inserted before each quote. For example, a'b\c becomes 'a\'b\\c'.
        q.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
        return u"'"_s + q + u"'"_s;
    }
    // Every file below the sandbox whose content is `data`.
    QStringList filesHolding(const QByteArray& data) const
    {
        // Walks the whole sandbox, hidden files included, and compares each file's full content.
        // Crafted data that landed anywhere at all would show up in the result.
        QStringList found;
        QDirIterator it(box.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (readFile(f) == data)
                found.append(f);
        }
        return found;
    }
    QString protocol() const
    {
        // Joins every .csl file in the log folder, so a test can search all protocol lines at once
        // without knowing which file holds them.
        QString all;
        const QDir dir(box.path(u"data/Log/SysLog"_s));
        for (const QString& f : dir.entryList({u"*.csl"_s}, QDir::Files))
            all += QString::fromUtf8(readFile(dir.filePath(f)));
        return all;
    }

    cvtest::Sandbox box;
    TRestoreEnvironment env;
    // shown is declared before messages, so it already exists when the display's callback first
    // appends to it. The callback captures this, so a Fixture must stay where it was constructed.
    QStringList shown;
    // No preset answers; each displayed line is decoded as UTF-8 and appended to shown.
    TAnsweredMessageDisplay messages{
        {}, [this](const QByteArray& line) { shown.append(QString::fromUtf8(line)); }};
};

} // namespace

TEST(Untrusted, CatalogueLinesLeavingTheirPlaceAreRefused)
{
    // Seven catalogue lines, of which only the first is sound. The others try to escape through
    // the source side, the place side, or the line's shape.
    Fixture f;
    f.header(u"Evil"_s, 2, u"Restore.dat"_s);
    f.box.writeFile(u"B/Evil/ok.txt"_s, "good");
    // B:\..\secret.txt resolves to this file at the sandbox root, just outside the medium folder
    // B.
    f.box.writeFile(u"secret.txt"_s, "SECRET");    // B:\..\secret.txt
    f.box.writeFile(u"B/Evil/in.txt"_s, "INSIDE"); // a sound copy behind an unsound source
    const QString okSource = Fixture::win(f.box.path(u"src/ok.txt"_s));
    // The second line's source climbs two levels above src\x and would resolve to victim.txt at
    // the sandbox root.
    f.catalogue(u"Evil"_s, {
                               okSource + u">Evil\\ok.txt"_s,
                               Fixture::win(f.box.path(u"src/x"_s)) + u"\\..\\..\\victim.txt>Evil\\in.txt"_s,
                               u"C:\\x\\y.txt>..\\secret.txt"_s, // place climbs out of the medium
                               u"C:\\x\\z.txt>\\secret.txt"_s,   // place absolute
                               u"C:\\x\\w.txt>C:\\secret.txt"_s, // place with a drive
                               u"..\\rel.txt>Evil\\in.txt"_s,    // source relative
                               u"no separator at all"_s,
                           });
    TRestoreSession s(f.env, f.messages);
    ASSERT_EQ(s.OpenArchive(u"B:\\Evil\\"_s), TOpenStatus::Ok);
    // All seven lines become entries. Refusal happens per entry when restoring, not when opening.
    ASSERT_EQ(s.Entries().size(), 7);

    for (TRestorePlace place : {TRestorePlace::Folder, TRestorePlace::SavedPath}) {
        TRestoreOptions o;
        o.place = place;
        o.folder = f.box.path(u"out"_s);
        const TRestoreRun run = s.StartRestore(o);
        EXPECT_EQ(run.restored, 1);
        // Every failure must be a refusal, the line without a separator included, so the six
        // failures and six refusals match.
        EXPECT_EQ(run.failed, 6);
        int refused = 0;
        for (const TRestoreResult& r : s.Results())
            refused += r.error.contains(u"abgelehnt"_s);
        EXPECT_EQ(refused, 6);
    }
    // Nothing of the secret or the inside copy went anywhere.
    EXPECT_EQ(f.filesHolding("SECRET"), QStringList{f.box.path(u"secret.txt"_s)});
    EXPECT_EQ(f.filesHolding("INSIDE"), QStringList{f.box.path(u"B/Evil/in.txt"_s)});
    EXPECT_EQ(readFile(f.box.path(u"src/ok.txt"_s)), "good");
    EXPECT_FALSE(QFileInfo::exists(f.box.path(u"victim.txt"_s)));
    // Failure lines pair the error with the target.
    EXPECT_TRUE(f.protocol().contains(u"9Unzulässiger Pfad im Archiv, Element abgelehnt\r\n"_s));
    EXPECT_TRUE(f.protocol().contains(u"9Wiederherstellung fehlgeschlagen: C:\\x\\y.txt\r\n"_s));
}

TEST(Untrusted, ZipEntriesOutsideTheirFolderAreRefused)
{
    Fixture f;
    // Format 1 names the ZIP file directly instead of a catalogue.
    f.header(u"Z"_s, 1, u"Z.zip"_s);
    // Five names try to leave the chosen folder: a relative climb, an absolute path, a drive path
    // climbing past its root in either separator, and a name without a drive. Only C:/good/g.txt
    // is plain. With the drive dropped it restores to out/good/g.txt.
    f.craftedZip(f.box.path(u"B/Z/Z.zip"_s), {
                                                 {u"../../evil1.txt"_s, "EVIL"},
                                                 {u"/tmp/evil2.txt"_s, "EVIL"},
                                                 {u"C:/a/../../../evil3.txt"_s, "EVIL"},
                                                 {u"C:\\a\\..\\..\\evil4.txt"_s, "EVIL"},
                                                 {u"evil5.txt"_s, "EVIL"},
                                                 {u"C:/good/g.txt"_s, "GOOD"},
                                             });
    TRestoreSession s(f.env, f.messages);
    // The folder is given without a trailing backslash and still opens.
    ASSERT_EQ(s.OpenArchive(u"B:\\Z"_s), TOpenStatus::Ok);
    TRestoreOptions o;
    o.place = TRestorePlace::Folder;
    o.folder = f.box.path(u"out"_s);
    const TRestoreRun run = s.StartRestore(o);
    EXPECT_EQ(run.restored, 1);
    EXPECT_EQ(run.failed, 5);
    EXPECT_EQ(readFile(f.box.path(u"out/good/g.txt"_s)), "GOOD");
    EXPECT_TRUE(f.filesHolding("EVIL").isEmpty());

    // The desktop folder named after a job that is no plain name.
    f.header(u"Z"_s, 1, u"Z.zip"_s, u"..\\..\\x"_s);
    ASSERT_EQ(s.OpenArchive(u"B:\\Z\\"_s), TOpenStatus::Ok);
    o.place = TRestorePlace::DesktopFolder;
    EXPECT_EQ(s.StartRestore(o).restored, 0);
    const QStringList onlyGood{f.box.path(u"out/good/g.txt"_s)};
    // The earlier copy in out is still the only GOOD file, so nothing was written above the
    // desktop.
    EXPECT_EQ(f.filesHolding("GOOD"), onlyGood);

    // A link inside the chosen folder that leads out of it.
    f.header(u"Z"_s, 1, u"Z.zip"_s);
    ASSERT_EQ(s.OpenArchive(u"B:\\Z\\"_s), TOpenStatus::Ok);
    f.box.makeDir(u"out2"_s);
    f.box.makeDir(u"elsewhere"_s);
    // out2/good is a symlink to elsewhere, so writing out2/good/g.txt would pass through it into a
    // folder outside out2.
    ASSERT_TRUE(QFile::link(f.box.path(u"elsewhere"_s), f.box.path(u"out2/good"_s)));
    o.place = TRestorePlace::Folder;
    o.folder = f.box.path(u"out2"_s);
    // All six entries fail: the five crafted names as before, and the good one because its path
    // leads through the link.
    EXPECT_EQ(s.StartRestore(o).failed, 6);
    EXPECT_EQ(f.filesHolding("GOOD"), onlyGood);
}

TEST(Untrusted, FolderArchivesNamedOutsideTheMediumAreRefused)
{
    Fixture f;
    // Format 3 uses a catalogue whose places name ZIP archives on the medium, each holding the
    // file under its source path.
    f.header(u"T"_s, 3, u"Restore.dat"_s);
    const QString source = Fixture::win(f.box.path(u"src/a.txt"_s));
    QString entry = source;
    // The ZIP entry name is the source path with forward slashes, which is how the archive stores
    // the file.
    entry.replace(u'\\', u'/');
    // outsider.zip lies at the sandbox root, outside B; _content.zip lies inside the medium and
    // differs only in its data.
    f.craftedZip(f.box.path(u"outsider.zip"_s), {{entry, "OUTSIDE"}});
    f.craftedZip(f.box.path(u"B/T/src/_content.zip"_s), {{entry, "INSIDE"}});
    // The place "..\\outsider.zip" climbs out of the medium.
    f.catalogue(u"T"_s, {source + u">..\\outsider.zip"_s});
    TRestoreSession s(f.env, f.messages);
    ASSERT_EQ(s.OpenArchive(u"B:\\T\\"_s), TOpenStatus::Ok);
    TRestoreOptions o;
    // SavedPath restores to the source path itself, so any success would create src/a.txt.
    o.place = TRestorePlace::SavedPath;
    EXPECT_EQ(s.StartRestore(o).failed, 1);
    EXPECT_FALSE(QFileInfo::exists(f.box.path(u"src/a.txt"_s)));

    // The catalogue is rewritten and reopened with the place inside the medium. The same entry
    // then comes back with the inside archive's data.
    f.catalogue(u"T"_s, {source + u">T\\src\\_content.zip"_s});
    ASSERT_EQ(s.OpenArchive(u"B:\\T\\"_s), TOpenStatus::Ok);
    EXPECT_EQ(s.StartRestore(o).restored, 1);
    EXPECT_EQ(readFile(f.box.path(u"src/a.txt"_s)), "INSIDE");
}

// A copy-tree backup whose copies were replaced: a link to a file outside
// the backup (same size, so no size check could tell), a link through a
// linked folder, a FIFO and a folder. None is read, restored or verified
// as good; the sound copy beside them comes back.
TEST(Untrusted, CopiesThatAreNoRegularFilesAreRefused)
{
    Fixture f;
    f.header(u"C"_s, 2, u"Restore.dat"_s);
    f.box.writeFile(u"B/C/ok.txt"_s, "GOOD00");
    f.box.writeFile(u"outside/secret.txt"_s, "SECRET");
    // link.txt is a symlink whose target holds as many bytes as the sound copy.
    ASSERT_TRUE(QFile::link(f.box.path(u"outside/secret.txt"_s), f.box.path(u"B/C/link.txt"_s)));
    ASSERT_TRUE(QFile::link(f.box.path(u"outside"_s), f.box.path(u"B/C/linked"_s)));
    // Opening a FIFO for reading blocks until a writer appears, so any attempt to read it would
    // stall the restore. The timer below would catch that.
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.box.path(u"B/C/fifo.txt"_s)).constData(), 0600), 0);
    f.box.makeDir(u"B/C/folder.txt"_s);
    const QString src = Fixture::win(f.box.path(u"src"_s));
    f.catalogue(u"C"_s, {src + u"\\ok.txt>C\\ok.txt"_s, src + u"\\link.txt>C\\link.txt"_s,
                         src + u"\\secret.txt>C\\linked\\secret.txt"_s, src + u"\\fifo.txt>C\\fifo.txt"_s,
                         src + u"\\folder.txt>C\\folder.txt"_s});
    TRestoreSession s(f.env, f.messages);
    ASSERT_EQ(s.OpenArchive(u"B:\\C\\"_s), TOpenStatus::Ok);
    // All five lines open as entries. The kinds of file are only told apart when restoring and
    // verifying.
    ASSERT_EQ(s.Entries().size(), 5);

    // The timer spans both restore and verify, so a read of the FIFO in either would push elapsed
    // time past the limit.
    QElapsedTimer timer;
    timer.start();
    TRestoreOptions o;
    o.place = TRestorePlace::Folder;
    o.folder = f.box.path(u"out"_s);
    const TRestoreRun run = s.StartRestore(o);
    EXPECT_EQ(run.restored, 1);
    EXPECT_EQ(run.failed, 4);
    for (const TRestoreResult& r : s.Results()) {
        // Each refused entry's error begins with the same word as the other archive-element
        // errors.
        if (!r.target.endsWith(u"ok.txt"_s)) {
            EXPECT_TRUE(r.error.startsWith(u"Archivelement"_s))
                << r.target.toStdString() << ": " << r.error.toStdString();
        }
    }
    QStringList restored;
    // System is included so a FIFO would be listed. Symlinks are counted even when they point at
    // folders, so only plain folders are left out of the list of what was restored.
    QDirIterator it(o.folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isDir() || info.isSymLink())
            restored.append(info.fileName());
    }
    EXPECT_EQ(restored, QStringList{u"ok.txt"_s});
    EXPECT_EQ(readFile(f.box.path(u"outside/secret.txt"_s)), "SECRET");

    // Verification must reach the same verdict as restoring: one sound copy and four damaged.
    const TVerifySummary sum = VerifyArchive(s, {}, false, {});
    EXPECT_EQ(sum.ok, 1);
    EXPECT_EQ(sum.damaged, 4);
    EXPECT_FALSE(sum.passed());
    EXPECT_LT(timer.elapsed(), 10000) << "the FIFO was never opened";
}

// The restore header and the content list replaced by something that is no
// regular file, or by a content list far beyond any real one: the archive
// does not open, with a message, at once and without reading it.
TEST(Untrusted, SpecialHeadersAndContentListsAreNotRead)
{
    struct Case
    {
        const char* file;
        const char* kind;
    };
    // Restore.egg is the header and Restore.dat the content list. "zero" is a symlink to
    // /dev/zero, which yields endless data. "huge" is tried only on the content list, which is the
    // file a size limit applies to.
    const Case cases[] = {
        {"Restore.egg", "fifo"},      {"Restore.egg", "zero"},   {"Restore.egg", "folder"},
        {"Restore.dat", "fifo"},      {"Restore.dat", "zero"},   {"Restore.dat", "folder"},
        {"Restore.dat", "huge"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.file) + " as " + c.kind;
        // A fresh fixture for each case, so a replaced file from one case cannot reach the next.
        Fixture f;
        f.header(u"S"_s, 2, u"Restore.dat"_s);
        f.catalogue(u"S"_s, {Fixture::win(f.box.path(u"src/a.txt"_s)) + u">S\\a.txt"_s});
        const QString path = f.box.path(u"B/S/"_s + QString::fromLatin1(c.file));
        // The real file is removed first; mkfifo, link and mkpath fail when the path already
        // exists.
        ASSERT_TRUE(QFile::remove(path)) << what;
        const QByteArray kind(c.kind);
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << what;
        } else if (kind == "zero") {
            ASSERT_TRUE(QFile::link(u"/dev/zero"_s, path)) << what;
        } else if (kind == "folder") {
            ASSERT_TRUE(QDir().mkpath(path)) << what;
        } else {
            QFile big(path);
            ASSERT_TRUE(big.open(QIODevice::WriteOnly)) << what;
            // Extending an empty file leaves a hole, so the file is one byte over the limit
            // without taking that space on disk. The open must decide from the size alone.
            ASSERT_TRUE(big.resize(cv::ContentListLimit + 1)) << what; // sparse
        }
        QElapsedTimer timer;
        timer.start();
        TRestoreSession s(f.env, f.messages);
        EXPECT_NE(s.OpenArchive(u"B:\\S\\"_s), TOpenStatus::Ok) << what;
        EXPECT_LT(timer.elapsed(), 5000) << what;
        // Exactly one message is displayed for each refused open.
        EXPECT_EQ(f.shown.size(), 1) << what << ": " << f.shown.join(u'|').toStdString();
    }
}

// One damaged spot in a ZIP archive costs at most the entry it lies in, not
// the archive: the other entries restore and verify. (A local header whose
// signature alone is damaged still leads to intact data, which the CRC
// confirms.)
// Copies carry no checksum: a copy whose size is not the one this archive
// recorded is refused; another archive's record of the same file does not
// count, and a file without a record is restored as it is.
TEST(Untrusted, ACopyOfAnotherSizeThanRecordedIsNotRestored)
{
    Fixture f;
    f.header(u"V"_s, 2, u"Restore.dat"_s);
    // The three copies are five, two and three bytes long.
    f.box.writeFile(u"B/V/good.txt"_s, "12345");
    f.box.writeFile(u"B/V/cut.txt"_s, "12");
    f.box.writeFile(u"B/V/unknown.txt"_s, "abc");
    const QString src = Fixture::win(f.box.path(u"src"_s));
    QStringList lines;
    for (const QString& name : {u"good.txt"_s, u"cut.txt"_s, u"unknown.txt"_s})
        lines.append(src + u'\\' + name + u">V\\"_s + name);
    f.catalogue(u"V"_s, lines);

    const QString index = f.box.path(u"data/Log/Archives/Index.dat"_s);
    QDir().mkpath(QFileInfo(index).path());
    TArchiveStats st;
    // The id comes from the index for this folder. Storing it with an index entry ties the version
    // records below to this archive.
    st.archiveId = GetArchiveId(index, u"B:\\V\\"_s);
    st.jobStart = QDateTime(QDate(2026, 5, 2), QTime(10, 0));
    st.jobName = u"Job"_s;
    st.mediaType = 1;
    st.format = 2;
    ASSERT_TRUE(bool(WriteArchiveIndexEntry(index, st)));
    TQuickDatabase store(TQDBCollation::ExactCase);
    store.SetDatabaseDir(QFileInfo(index).path());
    store.SetDatabaseName(u"Storage"_s);
    ASSERT_TRUE(store.Open());
    const QString five = EncodeVersionRecord(1, 5);
    // Version-store values are chained "#" + archive id + record pairs, keyed by the Windows
    // source path.
    store.Put(src + u"\\good.txt"_s, u"#"_s + st.archiveId + five);
    // cut.txt carries a record under another archive id, followed by the same record this archive
    // holds for good.txt. Only this archive's record may decide. unknown.txt gets no record at
    // all.
    store.Put(src + u"\\cut.txt"_s, u"#0000FFFF"_s + EncodeVersionRecord(1, 2) + u"#"_s + st.archiveId + five);
    ASSERT_TRUE(store.Save());
    store.Close();

    TRestoreSession s(f.env, f.messages);
    ASSERT_EQ(s.OpenArchive(u"B:\\V\\"_s), TOpenStatus::Ok);
    TRestoreOptions o;
    o.place = TRestorePlace::Folder;
    o.folder = f.box.makeDir(u"out"_s);
    o.quiet = true;
    const TRestoreRun run = s.StartRestore(o);
    EXPECT_EQ(run.restored, 2);
    EXPECT_EQ(run.failed, 1);
    // One result per entry, in any order. Only cut.txt carries an error, and both other copies
    // come back as they are.
    ASSERT_EQ(s.Results().size(), 3);
    for (const TRestoreResult& r : s.Results()) {
        const bool cut = r.source.endsWith(u"cut.txt"_s);
        EXPECT_EQ(r.error, cut ? u"Archivelement beschädigt: Größe weicht von der Sicherung ab"_s : QString())
            << qPrintable(r.source);
    }
}

TEST(Untrusted, DamagedZipEntryFailsAlone)
{
    struct Case
    {
        const char* damage;
        const char* name;
        bool secondComesBack;
    };
    // Only damage to the local header's signature lets the second entry come back. Its offsets
    // still lead to intact data, which passes the CRC check.
    const Case cases[] = {
        {"signature", "signature of the second entry's local header", true},
        {"namelength", "name length in the second entry's local header", false},
        {"central", "checksum in the second entry's central directory record", false},
        {"data", "first data byte of the second entry", false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.header(u"Z"_s, 1, u"Z.zip"_s);
        const QString zip = f.box.path(u"B/Z/Z.zip"_s);
        // Three entries, so the damaged middle one has a sound neighbour on each side.
        f.craftedZip(zip, {{u"C:/d/a.txt"_s, "AAAA"}, {u"C:/d/b.txt"_s, "BBBB"}, {u"C:/d/c.txt"_s, "CCCC"}});
        QProcess p;
        // infolist()[1] is the second entry, and header_offset is where its local header starts.
        // Offset 26 there is the file-name length: "C:/d/b.txt" has 10 bytes, and 10 XOR 4 gives
        // 14. Offset 30 plus the name length is the first data byte. The second central directory
        // record is found by its signature, and offset 16 in it is the CRC-32.
        p.start(u"/usr/bin/python3"_s,
                {u"-c"_s,
                 u"import sys, zipfile\n"
                 "path, what = sys.argv[1], sys.argv[2]\n"
                 "i = zipfile.ZipFile(path).infolist()[1]\n"
                 "d = bytearray(open(path, 'rb').read())\n"
                 "if what == 'signature': d[i.header_offset] ^= 0xFF\n"
                 "if what == 'namelength': d[i.header_offset + 26] ^= 0x04\n"
                 "if what == 'data': d[i.header_offset + 30 + len(i.filename.encode())] ^= 0xFF\n"
                 "if what == 'central':\n"
                 "    pos = d.find(b'PK\\x01\\x02')\n"
                 "    pos = d.find(b'PK\\x01\\x02', pos + 4)\n"
                 "    d[pos + 16] ^= 0xFF\n"
                 "open(path, 'wb').write(d)\n"_s,
                 zip, QString::fromLatin1(c.damage)});
        ASSERT_TRUE(p.waitForFinished(30000)) << c.name;
        ASSERT_EQ(p.exitCode(), 0) << c.name << p.readAllStandardError().constData();

        TRestoreSession s(f.env, f.messages);
        // Damage inside one entry must not stop the archive from opening. On failure, the
        // displayed messages are printed.
        ASSERT_EQ(s.OpenArchive(u"B:\\Z\\"_s), TOpenStatus::Ok)
            << c.name << ": " << f.shown.join(u'|').toStdString();
        TRestoreOptions o;
        o.place = TRestorePlace::Folder;
        o.folder = f.box.path(u"out"_s);
        const TRestoreRun run = s.StartRestore(o);
        // Three restored when the second entry survives; otherwise two, with exactly that one
        // failing.
        const int good = c.secondComesBack ? 3 : 2;
        EXPECT_EQ(run.restored, good) << c.name;
        EXPECT_EQ(run.failed, 3 - good) << c.name;
        EXPECT_EQ(readFile(f.box.path(u"out/d/a.txt"_s)), "AAAA") << c.name;
        EXPECT_EQ(readFile(f.box.path(u"out/d/c.txt"_s)), "CCCC") << c.name;
        if (c.secondComesBack)
            EXPECT_EQ(readFile(f.box.path(u"out/d/b.txt"_s)), "BBBB") << c.name;
        else
            EXPECT_FALSE(QFileInfo::exists(f.box.path(u"out/d/b.txt"_s))) << c.name;

        // Verification must count the same entries as good and damaged as the restore did.
        const TVerifySummary sum = VerifyArchive(s, {}, false, {});
        EXPECT_EQ(sum.ok, good) << c.name;
        EXPECT_EQ(sum.damaged, 3 - good) << c.name;
    }
}

TEST(Untrusted, OpenArchiveMessages)
{
    // One fixture serves all cases. Each prepare call adds its own folder on B before that case's
    // open.
    Fixture f;
    struct Case
    {
        QString folder;
        std::function<void()> prepare;
        TOpenStatus status;
        QString message;
    };
    // The expected texts contain a backslash followed by n, not a line break. Each message
    // therefore reaches the display as a single line.
    const QList<Case> cases = {
        {u"Q:\\X\\"_s, [] {}, TOpenStatus::NotReady, u"Der Datenträger im Laufwerk Q: ist nicht bereit."_s},
        {u"B:\\None\\"_s, [] {}, TOpenStatus::HeaderMissing,
         u"Der benötigte Wiederherstellungsindex ist nicht vorhanden:\\n\\nB:\\None\\Restore.egg"_s},
        {u"B:\\Bad\\"_s,
         [&] { f.box.writeFile(u"B/Bad/Restore.egg"_s, "[Info]\r\nCreatorID=OTHER\r\nVersion=4\r\n"); },
         TOpenStatus::BadHeader,
         u"Die Wiederherstellungsinformationen entsprechen nicht dem erwarteten Format."_s},
        {u"B:\\NoZip\\"_s, [&] { f.header(u"NoZip"_s, 1, u"NoZip.zip"_s); }, TOpenStatus::ArchiveMissing,
         u"Das zur Wiederherstellung benötigte Datenarchiv ist nicht vorhanden:\\n\\nB:\\NoZip\\NoZip.zip"_s},
        {u"B:\\Junk\\"_s,
         [&] {
             f.header(u"Junk"_s, 4, u"Junk.zep"_s);
             f.box.writeFile(u"B/Junk/Junk.zep"_s, "not a zip at all");
         },
         TOpenStatus::ArchiveUnreadable,
         u"Das zur Wiederherstellung benötigte Datenarchiv kann nicht gelesen werden:\\n\\nB:\\Junk\\Junk.zep"_s},
        {u"B:\\Empty\\"_s,
         [&] {
             f.header(u"Empty"_s, 2, u"Restore.dat"_s);
             f.catalogue(u"Empty"_s, {});
         },
         TOpenStatus::CatalogueEmpty,
         u"Der zur Wiederherstellung benötigte Dateikatalog enthält keine Einträge."_s},
        {u"B:\\Index\\"_s, [&] { f.header(u"Index"_s, 2, u"..\\..\\etc\\passwd"_s); },
         TOpenStatus::CatalogueEmpty,
         u"Der zur Wiederherstellung benötigte Dateikatalog enthält keine Einträge."_s},
        // No FTP set for the server: nothing to connect with.
        {u"@:\\ftp.example\\x\\"_s, [] {}, TOpenStatus::NotReady,
         u"Der FTP-Server \"ftp.example\" ist nicht als Backup-Medium konfiguriert. Die "
         u"Datenwiederherstellung ist von diesem Medium momentan nicht möglich, da keine Zugangsdaten "
         u"für diesen Server gespeichert sind."_s},
    };
    for (const Case& c : cases) {
        c.prepare();
        f.shown.clear();
        TRestoreSession s(f.env, f.messages);
        EXPECT_EQ(s.OpenArchive(c.folder), c.status) << qPrintable(c.folder);
        // Each failing open displays exactly one message, and the session must stay closed
        // afterwards.
        ASSERT_EQ(f.shown.size(), 1) << qPrintable(c.folder);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(f.shown[0], u"MESSAGE: "_s + c.message + u'\n') << qPrintable(c.folder);
        }
        EXPECT_FALSE(s.IsOpen());
    }
}

TEST(Untrusted, ForeignHeaderWarnsOnce)
{
    Fixture f;
    f.header(u"F"_s, 2, u"Restore.dat"_s);
    f.catalogue(u"F"_s, {u"%USERPROFILE%\\Docs\\a.txt>F\\a.txt"_s});
    // The header still names the user anna, while this computer's user is now bert, so the archive
    // counts as foreign.
    f.env.userName = u"bert"_s;
    TRestoreSession s(f.env, f.messages);
    ASSERT_EQ(s.OpenArchive(u"B:\\F\\"_s), TOpenStatus::Ok);
    EXPECT_TRUE(s.Foreign());
    // The foreign warning is shown once, when the archive is opened. It quotes the header's user,
    // computer and system id.
    ASSERT_EQ(f.shown.size(), 1);
    EXPECT_EQ(f.shown[0],
              u"MESSAGE: Achtung: Die wiederherzustellenden Daten stammen von einem anderen System bzw. "
              "zur Datensicherung verwendeten Benutzerkonto:\\n\\nanna auf rechner (SYSID #1234ABCD)\n"_s);
    // %USERPROFILE% in the catalogue is shown as this computer's profile folder, not the one the
    // header names.
    EXPECT_EQ(s.Entries()[0].displayPath, f.env.folders.profile + u"Docs\\a.txt"_s);
}

TEST(MediumSearch, StaleLinksAreDeletedOnlyWhenTheyAreOurs)
{
    Fixture f;
    f.header(u"Backups\\Live"_s, 2, u"Restore.dat"_s);
    const QString base = f.box.path(u"B/Backups"_s) + u'/';
    // Both links sit in B/Backups: one leads to a folder with a header, the other to a folder that
    // was never made.
    ASSERT_TRUE(WriteRestoreLink(base, u"B:\\Backups\\Live\\"_s));
    ASSERT_TRUE(WriteRestoreLink(base, u"B:\\Backups\\Gone\\"_s));
    // Unrelated files of that name, and a real link under a foreign name.
    f.box.writeFile(u"B/Backups/x.mrl"_s, "my playlist");
    // y.mrl holds exactly the stale link's content under a name the link writer would not give it.
    QFile::copy(base + RestoreLinkName(u"B:\\Backups\\Gone\\"_s), base + u"y.mrl"_s);
    // A link-like file in another folder, whose target is missing too.
    f.box.writeFile(u"B/Music/deep/z.mrl"_s, "[Info]\r\nRestorePath=B:\\Nowhere\\\r\n");
    const QString stale = base + RestoreLinkName(u"B:\\Backups\\Gone\\"_s);

    // Searching only the folder Backups yields the one live archive. Only the stale link under its
    // own generated name is deleted. Unrelated or foreign-named files are kept, even when their
    // content is a link.
    TMediumSearchResult r = SearchLocalDrive(u'B', u"Backups"_s);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0].folder, u"B:\\Backups\\Live\\"_s);
    EXPECT_EQ(r.rows[0].headerPath, f.box.path(u"B/Backups/Live/Restore.egg"_s));
    EXPECT_EQ(r.deletedLinks, QStringList{stale});
    EXPECT_FALSE(QFileInfo::exists(stale));
    for (const QString& kept : {u"B/Backups/x.mrl"_s, u"B/Backups/y.mrl"_s, u"B/Music/deep/z.mrl"_s})
        EXPECT_TRUE(QFileInfo::exists(f.box.path(kept))) << qPrintable(kept);

    // The whole drive: links in any folder count; a header whose path is on
    // another letter is looked up on this drive.
    f.header(u"Music\\Old"_s, 2, u"Restore.dat"_s);
    // The link names a folder on E:, yet the header is found at the same path on B, the drive
    // being searched.
    ASSERT_TRUE(WriteRestoreLink(f.box.path(u"B/Music"_s) + u'/', u"E:\\Music\\Old\\"_s));
    // A lowercase letter is accepted, and an empty folder means the whole drive.
    r = SearchLocalDriveWithMessages(u'b', QString(), f.messages);
    ASSERT_EQ(r.rows.size(), 2);
    QStringList folders{r.rows[0].folder, r.rows[1].folder};
    folders.sort();
    EXPECT_EQ(folders, QStringList({u"B:\\Backups\\Live\\"_s, u"B:\\Music\\Old\\"_s}));
    // A whole-drive search also keeps z.mrl, even though its target does not exist.
    EXPECT_TRUE(QFileInfo::exists(f.box.path(u"B/Music/deep/z.mrl"_s)));

    f.shown.clear();
    r = SearchLocalDriveWithMessages(u'Q', QString(), f.messages);
    EXPECT_TRUE(r.notReady);
    EXPECT_EQ(f.shown, QStringList{u"MESSAGE: Der Datenträger im Laufwerk Q: ist nicht bereit.\n"_s});
    f.shown.clear();
    f.box.makeDir(u"B/Leer"_s);
    // An existing folder without links shows exactly one message saying so.
    SearchLocalDriveWithMessages(u'B', u"Leer"_s, f.messages);
    EXPECT_EQ(f.shown, QStringList{u"MESSAGE: Auf dem angegebenen Medium wurden keine gültigen "
                                   "Wiederherstellungsverweise gefunden.\n"_s});
}

// FIFOs in the place of a link or of the header it leads to, and a link to
// /dev/zero: the search passes them by at once and deletes nothing.
TEST(MediumSearch, SpecialFilesDoNotHoldTheSearch)
{
    Fixture f;
    f.header(u"Backups\\Live"_s, 2, u"Restore.dat"_s);
    f.header(u"Backups\\Piped"_s, 2, u"Restore.dat"_s);
    const QString base = f.box.path(u"B/Backups"_s) + u'/';
    ASSERT_TRUE(WriteRestoreLink(base, u"B:\\Backups\\Live\\"_s));
    ASSERT_TRUE(WriteRestoreLink(base, u"B:\\Backups\\Piped\\"_s));
    // The Piped header is replaced by a FIFO, so its link leads to something that cannot be read
    // without blocking.
    const QString pipedHeader = f.box.path(u"B/Backups/Piped/Restore.egg"_s);
    ASSERT_TRUE(QFile::remove(pipedHeader));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipedHeader).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(base + u"fifo.mrl"_s).constData(), 0600), 0);
    // A link named like a restore link that yields endless zeros.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, base + u"zero.mrl"_s));

    QElapsedTimer timer;
    timer.start();
    const TMediumSearchResult r = SearchLocalDrive(u'B', u"Backups"_s);
    // Any blocking read of a FIFO would push elapsed time past the limit.
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0].folder, u"B:\\Backups\\Live\\"_s);
    // Piped's link is kept as well, so a header that is no regular file does not make its link
    // count as stale.
    EXPECT_TRUE(r.deletedLinks.isEmpty());
    for (const QString& kept :
         {pipedHeader, base + u"fifo.mrl"_s, base + RestoreLinkName(u"B:\\Backups\\Piped\\"_s)})
        EXPECT_TRUE(QFileInfo::exists(kept)) << qPrintable(kept);
}

TEST(ArchiveIndexList, ExistenceRuleFiltersAndDeletion)
{
    Fixture f;
    const QString index = f.box.path(u"data/Log/Archives/Index.dat"_s);
    QDir().mkpath(QFileInfo(index).path());
    // Only B:\Here exists on the medium.
    f.box.makeDir(u"B/Here"_s);
    struct Row
    {
        QString folder;
        QString job;
        int mediaType;
        int day;
    };
    // The day orders rows by job start. ids keeps row order, so ids[1] is B:\Gone, ids[3] is
    // O:\Disc and ids[4] is the server folder.
    const Row rows[] = {
        {u"B:\\Here\\"_s, u"Fotos"_s, 1, 1},
        {u"B:\\Gone\\"_s, u"Fotos"_s, 1, 2},
        {u"B:\\GoneToo\\"_s, u"Texte"_s, 3, 3},
        {u"O:\\Disc\\"_s, u"Texte"_s, 2, 4},
        {u"@:\\ftp.example\\b\\"_s, u"Mein Fotos"_s, 5, 5},
    };
    QStringList ids;
    for (const Row& r : rows) {
        TArchiveStats st;
        st.archiveId = GetArchiveId(index, r.folder);
        st.jobStart = QDateTime(QDate(2026, 5, r.day), QTime(9, 0));
        st.jobName = r.job;
        st.mediaName = u"Medium "_s + QString::number(r.mediaType);
        st.mediaType = r.mediaType;
        st.format = 2;
        ASSERT_TRUE(bool(WriteArchiveIndexEntry(index, st)));
        ids.append(st.archiveId);
    }
    QList<TArchiveRow> list = ListIndexArchives(index);
    // The two rows for missing B: folders are dropped. The O: and server rows stay, although
    // nothing backs them in the sandbox.
    ASSERT_EQ(list.size(), 3);
    // Newest first.
    EXPECT_EQ(list[0].folder, u"@:\\ftp.example\\b\\"_s);
    EXPECT_EQ(list[1].folder, u"O:\\Disc\\"_s);
    EXPECT_EQ(list[2].displayFolder(), u"B:\\Here"_s);
    EXPECT_EQ(list[2].category, 11); // category 0 shows as 11

    // Index rows need the filter at the start of the name.
    EXPECT_EQ(ListIndexArchives(index, {u"Fotos"_s, {}}).size(), 1);
    EXPECT_EQ(ListIndexArchives(index, {u"Texte"_s, u"Medium 2"_s}).size(), 1);
    EXPECT_EQ(ListIndexArchives(index, {{}, u"Medium 1"_s}).size(), 1);

    // "Eintrag löschen" only after "Ja".
    TAnsweredMessageDisplay no({u"nein"_s}, [](const QByteArray&) {});
    // The preset answer "nein" leaves the row in place. "ja" deletes it, leaving two rows.
    EXPECT_FALSE(DeleteIndexRow(index, list[2], no));
    TAnsweredMessageDisplay yes({u"ja"_s}, [](const QByteArray&) {});
    EXPECT_TRUE(DeleteIndexRow(index, list[2], yes));
    EXPECT_EQ(ListIndexArchives(index).size(), 2);
    // A missing index gives an empty list.
    EXPECT_TRUE(ListIndexArchives(f.box.path(u"data/none/Index.dat"_s)).isEmpty());

    // The archives of one file come from the version store.
    TQuickDatabase store(TQDBCollation::ExactCase);
    store.SetDatabaseDir(QFileInfo(index).path());
    store.SetDatabaseName(u"Storage"_s);
    ASSERT_TRUE(store.Open());
    const QString rec = EncodeVersionRecord(1, 5);
    // C:\a.txt has records in three archives; B:\Gone no longer exists.
    store.Put(u"C:\\a.txt"_s, u"#"_s + ids[3] + rec + u"#"_s + ids[4] + rec + u"#"_s + ids[1] + rec);
    ASSERT_TRUE(store.Save());
    store.Close();
    QList<TArchiveRow> ofFile;
    EXPECT_EQ(ListArchivesOfFile(f.env.archivesFolder(), index, u"C:\\a.txt"_s, f.messages, &ofFile),
              TFileArchivesStatus::Ok);
    ASSERT_EQ(ofFile.size(), 2); // ids[1] has no existing folder
    // The newest archive comes first, as in the index list.
    EXPECT_EQ(ofFile[0].archiveId, ids[4]);
    f.shown.clear();
    // A path with no value in the version store returns NotFound and shows one message.
    EXPECT_EQ(ListArchivesOfFile(f.env.archivesFolder(), index, u"C:\\b.txt"_s, f.messages, &ofFile),
              TFileArchivesStatus::NotFound);
    EXPECT_EQ(f.shown,
              QStringList{u"MESSAGE: Die angegebene Datei wurde nicht im Backup-Protokoll gefunden.\n"_s});
    // An empty path is reported as its own status.
    EXPECT_EQ(ListArchivesOfFile(f.env.archivesFolder(), index, QString(), f.messages, &ofFile),
              TFileArchivesStatus::EmptyPath);
}

TEST(TemporaryAndOpen, LaunchersAndProgramsAreNeverOpened)
{
    Fixture f;
    f.header(u"O"_s, 2, u"Restore.dat"_s);
    QStringList lines;
    // A plain text file, a desktop launcher and a shell script, each one a copy on the medium.
    for (const QString& name : {u"note.txt"_s, u"start.desktop"_s, u"tool.sh"_s}) {
        f.box.writeFile(u"B/O/"_s + name, "x");
        lines.append(Fixture::win(f.box.path(u"src/"_s + name)) + u">O\\"_s + name);
    }
    // The copy of tool.sh gets its owner's execute bit.
    QFile(f.box.path(u"B/O/tool.sh"_s))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    f.catalogue(u"O"_s, lines);

    // One opener is shared by all three sessions, so it collects every open request.
    RecordingOpener opener;
    TRestoreOptions o;
    o.place = TRestorePlace::Temporary;
    for (const QString& name : {u"note.txt"_s, u"start.desktop"_s, u"tool.sh"_s}) {
        TRestoreSession s(f.env, f.messages);
        // The second argument picks the single file to restore by its source path.
        ASSERT_EQ(s.OpenArchive(u"B:\\O\\"_s, Fixture::win(f.box.path(u"src/"_s + name))), TOpenStatus::Ok);
        f.shown.clear();
        const TRestoreRun run = s.StartRestore(o, nullptr, &opener);
        EXPECT_EQ(run.restored, 1) << qPrintable(name);
        // Each file is restored into the session's temporary folder, whose path ends with a
        // separator, whether or not it is then opened.
        EXPECT_TRUE(QFileInfo::exists(s.TemporaryFolder() + name));
        // A launcher or program is not opened, and exactly one message says so.
        if (name != u"note.txt"_s) {
            ASSERT_EQ(f.shown.size(), 1);
            EXPECT_TRUE(f.shown[0].contains(u"nicht geöffnet"_s));
        }
    }
    // Only the text file reached the opener.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(opener.opened[0].endsWith(u"/note.txt"_s));
    // The session's temporary folder goes with it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(opener.opened[0]).path()));
}

TEST(Selection, SingleFileAndTexts)
{
    Fixture f;
    f.header(u"S"_s, 2, u"Restore.dat"_s);
    f.box.writeFile(u"B/S/a.txt"_s, "a");
    // b.txt is listed in the catalogue, but no copy of it exists on the medium.
    f.catalogue(u"S"_s, {u"C:\\w\\a.txt>S\\a.txt"_s, u"C:\\w\\b.txt>S\\b.txt"_s});
    TRestoreSession s(f.env, f.messages);
    ASSERT_EQ(s.OpenArchive(u"B:\\S\\"_s), TOpenStatus::Ok);
    // The title is built from the header's job name.
    EXPECT_EQ(s.Title(), u"Archiv: Job"_s);
    EXPECT_EQ(s.SelectionText(), u"Alle Dateien ausgewählt"_s);
    s.SetSelected(0, false);
    EXPECT_EQ(s.SelectionText(), u"1 Datei(en) ausgewählt"_s);
    s.SelectAll(false);
    EXPECT_EQ(s.SelectionText(), u"Keine Datei ausgewählt"_s);
    // With nothing selected, the restore stops with its own status before touching any entry.
    EXPECT_EQ(s.StartRestore({}).status, TRestoreStatus::NothingSelected);

    // A single file that is not in the archive fails as such.
    ASSERT_EQ(s.OpenArchive(u"B:\\S\\"_s, u"C:\\w\\zzz.txt"_s), TOpenStatus::Ok);
    EXPECT_EQ(s.SelectedCount(), 0);
    TRestoreOptions o;
    // Desktop restores into env.desktopFolder, which is home/Desktop in the sandbox.
    o.place = TRestorePlace::Desktop;
    TRestoreRun run = s.StartRestore(o);
    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(s.Results()[0].error, u"Unknown File Index"_s);

    // A copy that is gone.
    ASSERT_EQ(s.OpenArchive(u"B:\\S\\"_s, u"C:\\w\\b.txt"_s), TOpenStatus::Ok);
    run = s.StartRestore(o);
    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(s.Results()[0].error, u"Archivelement nicht mehr vorhanden"_s);
    ASSERT_EQ(s.OpenArchive(u"B:\\S\\"_s, u"C:\\w\\a.txt"_s), TOpenStatus::Ok);
    f.shown.clear();
    run = s.StartRestore(o);
    EXPECT_EQ(run.restored, 1);
    EXPECT_EQ(readFile(f.box.path(u"home/Desktop/a.txt"_s)), "a");
    // A successful single-file restore shows one summary message.
    EXPECT_EQ(f.shown, QStringList{u"MESSAGE: 1 Datei wurde aus dem Backup-Archiv entsprechend der von Ihnen "
                                   "gewählten Optionen wiederhergestellt.\n"_s});
}
