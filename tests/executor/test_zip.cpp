// The ZIP writer, its reader and the ZIP formats of a target run, checked
// with outside readers (7-Zip, Info-ZIP unzip) and by the raw bytes of the
// archives.
#include "archive/safecopy.h"
#include "archive/winzipaes.h"
#include "archive/zipdeflate.h"
#include "archive/zipreader.h"
#include "archive/zipwriter.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/executorsink.h"
#include "executor/target/targetrun_context.h"
#include "executor/target/zipformats.h"
#include "jobmodel/inifile.h"
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

// Progress display that draws nothing and only records what the writer reports: each non-empty
// file name passed to SetFileProgress and every total percent, in call order, so a test can
// inspect them afterwards.
class QuietProgress final : public TProgressDisplay
{
public:
    void ShowProgress() override {}
    void HideProgress() override {}
    void SetJobText(const QString&, const QString&) override {}
    void SetFileProgress(const QString& file, qint64, qint64) override
    {
        // Calls with an empty file name are dropped, so files holds only reports that named a
        // file.
        if (!file.isEmpty())
            files.append(file);
    }
    void SetTotalProgress(int percent) override { totals.append(percent); }
    void SetBusy(bool) override {}
    QStringList files;
    QList<int> totals;
};

using cvtest::readFile;

// Sets both the access and the modification time of the native path to whole seconds, with
// nanoseconds zero; if utimensat fails, the current test fails through ASSERT_EQ, which only
// returns from this helper.
void setMTime(const QString& native, qint64 secs)
{
    // The first timespec is the access time and the second the modification time; both get the
    // same value so only the second count matters to the tests.
    const struct timespec times[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native).constData(), times, 0), 0);
}

// Runs an outside reader; true when it reports the archive sound.
bool outsideTest(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    // The process runs synchronously; a run longer than 120000 ms (two minutes) counts as failure
    // and leaves output untouched.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return false;
    // Standard output comes first and standard error is appended after it, so the two streams are
    // not interleaved as they were printed.
    if (output)
        *output = p.readAllStandardOutput() + p.readAllStandardError();
    // A crash counts as failure even if it left exit code 0; only a normal exit with code 0 means
    // the reader accepted the archive.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs the 7-Zip test command with the password glued to the -p switch as one argument, so an
// empty password passes the bare switch.
bool sevenZipTest(const QString& archive, const QString& password)
{
    return outsideTest(u"7zz"_s, {u"t"_s, u"-p"_s + password, archive});
}

// The raw local data of each entry: name -> (flags, method, bytes after the
// local header). AES entries report the method inside their extra field.
struct RawEntry
{
    // General-purpose flags of the central directory record, so bit 0x0800 for UTF-8 names can be
    // checked.
    quint16 flags = 0;
    // Starts as the central record's method and is replaced by the method inside the WinZip AES
    // extra field when that field is present.
    quint16 method = 0;
    // The compressed (and, under AES, encrypted) bytes exactly as stored, cut to the central
    // record's compressed size.
    QByteArray data;
    QByteArray central; // its central directory record, the offset zeroed
    QByteArray local;   // its local header
};

// Finds the end-of-central-directory record by searching backwards for its signature, takes the
// entry count from offset 10 and the directory's start from offset 16, then walks the central
// records one by one. Each record is 46 fixed bytes followed by name, extra field and comment;
// from it the local header is located to find where the entry's data begins. Without a signature
// the result is empty. Entries are keyed by name, so a second record with the same name replaces
// the first.
QHash<QString, RawEntry> rawEntries(const QString& archive)
{
    QHash<QString, RawEntry> out;
    const QByteArray z = readFile(archive);
    // Searching from the end means a signature-like byte run inside earlier entry data does not
    // get picked instead of the real record.
    const qsizetype eocd = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0)
        return out;
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(z.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(z.constData() + at); };
    const int count = u16(eocd + 10);
    qsizetype at = u32(eocd + 16);
    for (int i = 0; i < count; ++i) {
        // In a central record the name, extra and comment lengths sit at 28, 30 and 32, the
        // compressed size at 20 and the local header's offset at 42.
        const quint16 nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
        const quint32 compSize = u32(at + 20);
        const quint32 local = u32(at + 42);
        RawEntry e;
        e.flags = u16(at + 8);
        e.method = u16(at + 10);
        const QByteArray extra = z.mid(at + 46 + nameLen, extraLen);
        // Each extra block is a 2-byte id, a 2-byte length and that many data bytes; the walk
        // stops when fewer than 4 bytes remain for another block header.
        for (qsizetype x = 0; x + 4 <= extra.size();) {
            const quint16 id = qFromLittleEndian<quint16>(extra.constData() + x);
            const quint16 len = qFromLittleEndian<quint16>(extra.constData() + x + 2);
            // The AES block's data holds a 2-byte version, a 2-byte vendor id, 1 strength byte and
            // then the 2-byte real method, so the method is at data offset 5 and the length check
            // of 7 guarantees it is inside the block.
            if (id == 0x9901 && len >= 7)
                e.method = qFromLittleEndian<quint16>(extra.constData() + x + 4 + 5);
            x += 4 + len;
        }
        const QString name = QString::fromUtf8(z.mid(at + 46, nameLen));
        // Data starts after the 30-byte local header plus the local name and extra lengths read
        // from the local header itself, since its extra field may differ from the central one; for
        // a local header at 0 with a 20-byte name and an 11-byte extra field the data begins at
        // 61.
        const qsizetype dataAt = local + 30 + u16(local + 26) + u16(local + 28);
        e.data = z.mid(dataAt, compSize);
        // The comment is left out, and bytes 42 to 45 (the local header offset) are zeroed so
        // records of two archives with different layouts can be compared byte for byte.
        e.central = z.mid(at, 46 + nameLen + extraLen).replace(42, 4, QByteArray(4, '\0'));
        // Local header from its signature up to the first data byte, name and extra field
        // included.
        e.local = z.mid(local, dataAt - local);
        out.insert(name, e);
        // The step includes the comment length, which is not part of the copied central bytes, so
        // the next record is found correctly even when an entry carries a comment.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}

// The executor's pending protocol text, decoded as UTF-8; tests print it when a write fails and
// search it for expected messages.
QString protocolLines(TExecutor& e)
{
    return QString::fromUtf8(e.Protocol().Pending());
}

// Test bed for the writer: a sandbox whose drive letters S, T and R map to its src, tgt and root
// folders (src() writes under src and hands back an S: path), a created tgt folder, and an
// executor whose progress goes to the quiet display and whose settings live in the sandbox.
struct Fixture
{
    Fixture()
    {
        box.setDrives(u"C=/;S=%R/src;T=%R/tgt;R=%R/root"_s);
        box.makeDir(u"tgt"_s);
        TExecutorServices services;
        services.progress = &progress;
        services.settingsStore = box.hkcuPath();
        exec = std::make_unique<TExecutor>(std::move(services), TModeRoutines{});
    }
    // The read-fault hook is global and a test's hook captures that test's locals, so it is
    // cleared here before those locals and this fixture are gone, and before the next fixture's
    // writes.
    ~Fixture() { SetZipReadFaultHook({}); }

    // A source file; returns its Windows-form path.
    QString src(const QString& rel, const QByteArray& content, qint64 mtime = 1700000000)
    {
        // The file is written under the sandbox's src folder, so the S: path returned below names
        // it.
        const QString native = box.writeFile(u"src/"_s + rel, content);
        // Every source gets a fixed modification time, by default 1700000000, so the update tests
        // can control which files look newer.
        setMTime(native, mtime);
        // The relative path is copied before replace, because replace changes the string it is
        // called on.
        return u"S:\\"_s + QString(rel).replace(u'/', u'\\');
    }
    QString native(const QString& windows) const { return platform::toNativePath(windows); }
    // Each call builds fresh settings and a fresh sink around the same executor, so counters and
    // protocol lines accumulate in state() across writes of one fixture.
    TZipWriteResult write(const QStringList& files, const QString& archive, const QString& password = {},
                          int level = 9)
    {
        TZipWriteSettings s;
        s.level = level;
        s.password = password;
        s.deflateThreads = deflateThreads;
        TExecutorArchiveSink sink(*exec);
        return WriteZipArchiveEx(sink, files, archive, s);
    }
    TRunState& state() { return exec->State(); }

    cvtest::Sandbox box;
    QuietProgress progress;
    std::unique_ptr<TExecutor> exec;
    // Left at -1 unless a test sets it; the tests use 0 to let libzip deflate as it writes and 2
    // to deflate ahead on worker threads.
    int deflateThreads = -1;
};

// Builds kib*16 numbered lines of the same sentence and cuts the result to at most kib*1024 bytes;
// the seed shifts the numbers so different seeds give different but equally compressible text.
QByteArray compressible(int kib, char seed)
{
    QByteArray b;
    for (int i = 0; i < kib * 16; ++i)
        b += "line " + QByteArray::number(i * 7 + seed) + " of some repetitive text for deflate.\n";
    return b.left(kib * 1024);
}

} // namespace

TEST(ZipNames, StoredExtensionsAndEntryNames)
{
    // The stored-extension list must keep exactly 34 entries; adding or removing one fails here
    // first.
    EXPECT_EQ(ZipStoredExtensions().size(), 34);
    const struct
    {
        const char* path;
        bool stored;
    } cases[] = {
        {"C:\\a\\photo.JPG", true},   {"C:\\a\\photo.jpeg", true}, {"C:\\a\\x.tar.gz", true},
        {"C:\\a\\archive.Z", true},   {"C:\\a\\song.mp3", true},   {"C:\\a\\doc.txt", false},
        {"C:\\a\\zip", false},        {"C:\\a.zip\\readme", false}, {"C:\\a\\x.gzipx", false},
        {"C:\\a\\.hidden.png", true},
    };
    // The cases show the rule: letter case is ignored, only the file name's own extension counts
    // and not a folder's (a.zip\readme), a name without a dot is not matched (plain zip), the
    // whole extension must match (gzipx), and a name starting with a dot still counts by its
    // extension.
    for (const auto& c : cases)
        EXPECT_EQ(IsZipStoredFile(QString::fromUtf8(c.path)), c.stored) << c.path;
    // Entry names keep the drive letter and colon and only turn backslashes into slashes.
    EXPECT_EQ(ZipEntryName(u"C:\\home\\anna\\a.txt"_s), u"C:/home/anna/a.txt"_s);
}

// Every level, plain and AES-256: outside readers accept the archive, the
// entries carry full paths with the UTF-8 flag, hidden and empty files are
// there, stored types are stored, and our reader gets the data back.
TEST(ZipWriter, WritesArchivesOutsideReadersAccept)
{
    // Each of the six combinations gets its own Fixture, so an archive from one never turns the
    // next write into an update.
    for (const int level : {1, 5, 9}) {
        for (const QString& password : {QString(), u"Geheim-ß 1"_s}) {
            SCOPED_TRACE(level);
            SCOPED_TRACE(password.toStdString());
            Fixture f;
            const QByteArray text = compressible(300, 'a');
            const QByteArray photo = compressible(64, 'p');
            const QStringList files = {
                f.src(u"data/Bericht ä.txt"_s, text), f.src(u"data/.versteckt"_s, "hidden"),
                f.src(u"data/leer.dat"_s, {}), f.src(u"data/bild.JPG"_s, photo),
                f.src(u"data/sub/b.txt"_s, "b"),
            };
            // The encrypted archive is named .zep and the plain one .zip.
            const QString archive = u"T:\\Job\\Job"_s + (password.isEmpty() ? u".zip"_s : u".zep"_s);
            const TZipWriteResult r = f.write(files, archive, password, level);
            ASSERT_TRUE(r.ok) << protocolLines(*f.exec).toStdString();
            EXPECT_EQ(r.savedFiles, 5);
            EXPECT_EQ(r.failedFiles, 0);
            EXPECT_EQ(f.state().savedFiles.size(), 5);
            // Saved bytes are the sum of the five sources: the text, "hidden" (6), the empty file
            // (0), the photo and "b" (1).
            EXPECT_EQ(f.state().savedBytes, text.size() + 6 + photo.size() + 1);
            EXPECT_EQ(f.state().errorCount, 0);

            const QString zipNative = f.native(archive);
            EXPECT_TRUE(sevenZipTest(zipNative, password));
            if (password.isEmpty())
                EXPECT_TRUE(outsideTest(u"unzip"_s, {u"-tq"_s, zipNative}));
            else
                EXPECT_FALSE(sevenZipTest(zipNative, u"falsch"_s));

            const auto raw = rawEntries(zipNative);
            // Entry names keep the source drive "S:" in front of the slash-separated path.
            const QString root = u"S:"_s;
            const QString reportName = root + u"/data/Bericht ä.txt"_s;
            ASSERT_TRUE(raw.contains(reportName)) << raw.keys().join(u',').toStdString();
            EXPECT_TRUE(raw.value(reportName).flags & 0x0800) << "UTF-8 flag";
            EXPECT_EQ(raw.value(reportName).method, 8);
            // The JPG is stored (method 0) at every level because of its extension; unencrypted,
            // its stored bytes must then equal the file exactly.
            EXPECT_EQ(raw.value(root + u"/data/bild.JPG"_s).method, 0);
            if (password.isEmpty()) {
                EXPECT_EQ(raw.value(root + u"/data/bild.JPG"_s).data, photo);
            }

            TZipReader reader;
            ASSERT_EQ(reader.Open(zipNative), TZipStatus::Ok);
            EXPECT_EQ(reader.Entries().size(), 5);
            // The reader finds an entry stored with slashes when asked with the Windows backslash
            // form.
            const int at = reader.IndexOf(QString(reportName).replace(u'/', u'\\'));
            ASSERT_GE(at, 0);
            EXPECT_EQ(reader.Entries().at(at).encrypted, !password.isEmpty());
            QByteArray back;
            EXPECT_EQ(reader.ReadAll(at, password, &back), TZipStatus::Ok);
            EXPECT_EQ(back, text);
            EXPECT_EQ(reader.Test(password), TZipStatus::Ok);
            if (!password.isEmpty()) {
                EXPECT_EQ(reader.ReadAll(at, u"falsch"_s, &back), TZipStatus::WrongPassword);
                // An empty password is refused like a wrong one, not treated as "no encryption".
                EXPECT_EQ(reader.ReadAll(at, QString(), &back), TZipStatus::WrongPassword);
                const QString out = f.box.path(u"out/x.txt"_s);
                // The extraction must fail without leaving the target or its temporary copy
                // behind.
                EXPECT_NE(reader.Extract(at, out, u"falsch"_s), TZipStatus::Ok);
                EXPECT_FALSE(QFileInfo::exists(out)) << "a failed extraction leaves nothing";
                EXPECT_FALSE(QFileInfo::exists(TemporaryCopyName(out)));
            }
            const QString out = f.box.path(u"out/deep/x.txt"_s);
            // A killed restore's half file is taken over, not in the way.
            f.box.writeFile(u"out/deep/.x.txt.cvpart"_s, "half");
            // Extraction creates the missing out/deep folders itself.
            ASSERT_EQ(reader.Extract(at, out, password), TZipStatus::Ok);
            EXPECT_EQ(readFile(out), text);
            // After a successful extraction no temporary copy is left next to the result.
            EXPECT_FALSE(QFileInfo::exists(TemporaryCopyName(out)));
            // The extracted file gets the source's modification time, 1700000000, which is an even
            // second and so survives the DOS time steps exactly.
            EXPECT_EQ(QFileInfo(out).lastModified().toSecsSinceEpoch(), 1700000000);
        }
    }
}

// An update adds and replaces only what changed; the other entries keep
// their compressed bytes, and the 2-second DOS steps neither rewrite
// unchanged files nor hide a change that shows in the size.
TEST(ZipWriter, UpdateReplacesOnlyChangedFiles)
{
    // The same update sequence runs plain and under a password, each in a fresh fixture.
    for (const QString& password : {QString(), u"pw"_s}) {
        SCOPED_TRACE(password.toStdString());
        Fixture f;
        // DOS times have 2-second steps, so a's odd second cannot be stored exactly; the unchanged
        // rewrite below must still see a as unchanged.
        const QString a = f.src(u"d/a.txt"_s, compressible(200, 'a'), 1700000001); // odd second
        const QString b = f.src(u"d/b.txt"_s, compressible(200, 'b'));
        const QString c = f.src(u"d/c.txt"_s, compressible(200, 'c'));
        const QString archive = u"T:\\Job\\Job.zip"_s;
        ASSERT_TRUE(f.write({a, b, c}, archive, password).ok);
        const QString zipNative = f.native(archive);
        const auto before = rawEntries(zipNative);
        const QByteArray bytesBefore = readFile(zipNative);

        // Nothing changed: nothing is written, the file stays as it was.
        f.state().savedFiles.clear();
        // With all three sources as before, the writer keeps all three entries, saves none and
        // leaves every byte of the archive file as it was.
        TZipWriteResult r = f.write({a, b, c}, archive, password);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.savedFiles, 0);
        EXPECT_EQ(r.keptEntries, 3);
        EXPECT_EQ(readFile(zipNative), bytesBefore);

        // b newer, c changed within the same 2 seconds (size differs), d new.
        f.src(u"d/b.txt"_s, compressible(210, 'B'), 1700000100);
        // c keeps the time 1700000000 of its entry, so only the different size (201 against 200
        // KiB of text) marks it as changed.
        f.src(u"d/c.txt"_s, compressible(201, 'c'), 1700000000);
        const QString d = f.src(u"d/d.txt"_s, "neu");
        f.state().savedFiles.clear();
        r = f.write({a, b, c, d}, archive, password);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.savedFiles, 3);
        EXPECT_EQ(r.keptEntries, 1);
        QStringList saved;
        for (const TSavedFile& s : f.state().savedFiles)
            saved.append(s.sourcePath);
        // The saved files come in the order they were listed, and a, still unchanged, is not among
        // them.
        EXPECT_EQ(saved, (QStringList{b, c, d}));
        const auto after = rawEntries(zipNative);
        // Comparing the raw compressed bytes shows a's entry was copied over, not compressed
        // again.
        EXPECT_EQ(after.value(ZipEntryName(a)).data, before.value(ZipEntryName(a)).data);
        EXPECT_NE(after.value(ZipEntryName(b)).data, before.value(ZipEntryName(b)).data);
        EXPECT_NE(after.value(ZipEntryName(c)).data, before.value(ZipEntryName(c)).data);
        EXPECT_TRUE(after.contains(ZipEntryName(d)));
        EXPECT_TRUE(sevenZipTest(zipNative, password));

        // An entry for a file no longer listed stays (update, not mirror).
        r = f.write({d}, archive, password);
        EXPECT_TRUE(r.ok);
        // Writing only d keeps the entries of a, b and c, so the archive still holds four.
        EXPECT_EQ(rawEntries(zipNative).size(), 4);
    }
}

// Existing entries are found under either separator, and a file listed
// twice is written once: an older archive that names its entries with "\\"
// must be updated in place, not get a second entry per file.
TEST(ZipWriter, UpdateFindsEntriesOfEitherSeparatorOnce)
{
    // The same update runs with libzip deflating (0) and with two threads deflating ahead (2).
    for (const int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        Fixture f;
        f.deflateThreads = threads;
        const QString a = f.src(u"d/a.txt"_s, compressible(20, 'a'));
        const QString b = f.src(u"d/b.txt"_s, compressible(20, 'b'));
        const QString c = f.src(u"d/c.txt"_s, compressible(20, 'c'));
        const QString archive = u"T:\\Job\\Job.zip"_s;
        const QString zipNative = f.native(archive);
        const QByteArray old = "old entry";
        {
            QDir().mkpath(QFileInfo(zipNative).absolutePath());
            int err = 0;
            zip_t* za = zip_open(QFile::encodeName(zipNative).constData(), ZIP_CREATE, &err);
            ASSERT_NE(za, nullptr);
            const struct
            {
                const char* name;
                time_t mtime;
            } entries[] = {{"S:\\d\\a.txt", 1800000000}, {"S:/d/b.txt", 1600000000}};
            for (const auto& entry : entries) {
                // With freep 0 libzip does not free the buffer, and old outlives zip_close, which
                // is when libzip reads it.
                zip_source_t* s = zip_source_buffer(za, old.constData(), zip_uint64_t(old.size()), 0);
                const zip_int64_t index = zip_file_add(za, entry.name, s, 0);
                ASSERT_GE(index, 0);
                ASSERT_EQ(zip_file_set_mtime(za, zip_uint64_t(index), entry.mtime, 0), 0);
            }
            ASSERT_EQ(zip_close(za), 0);
        }
        const auto before = rawEntries(zipNative);
        // a is older than its "\\" entry, b newer than its entry, c new.
        const TZipWriteResult r = f.write({a, b, b, c, a, c}, archive);
        ASSERT_TRUE(r.ok) << protocolLines(*f.exec).toStdString();
        EXPECT_EQ(r.failedFiles, 0);
        EXPECT_EQ(r.keptEntries, 1);
        EXPECT_EQ(r.savedFiles, 2);
        const auto after = rawEntries(zipNative);
        EXPECT_EQ(after.size(), 3);
        // a is still found under its old backslash name with its old bytes, so no slash-named copy
        // replaced or joined it.
        EXPECT_EQ(after.value(u"S:\\d\\a.txt"_s).data, before.value(u"S:\\d\\a.txt"_s).data);
        EXPECT_TRUE(after.contains(ZipEntryName(b)));
        EXPECT_NE(after.value(ZipEntryName(b)).data, before.value(ZipEntryName(b)).data);
        EXPECT_TRUE(after.contains(ZipEntryName(c)));
        EXPECT_TRUE(outsideTest(u"unzip"_s, {u"-tq"_s, zipNative}));
    }
}

// A new password rewrites the archive under it instead of leaving old
// entries under the old one.
TEST(ZipWriter, ChangedPasswordRewritesArchive)
{
    Fixture f;
    const QString a = f.src(u"d/a.txt"_s, "alpha");
    const QString b = f.src(u"d/b.txt"_s, "beta");
    const QString archive = u"T:\\Job\\Job.zep"_s;
    // The first write under "alt" creates the archive; the second with another password must not
    // update it in place.
    ASSERT_TRUE(f.write({a, b}, archive, u"alt"_s).ok);
    const TZipWriteResult r = f.write({a, b}, archive, u"neu"_s);
    ASSERT_TRUE(r.ok);
    // A rewrite saves every listed file again, even though none of them changed.
    EXPECT_TRUE(r.rewritten);
    EXPECT_EQ(r.savedFiles, 2);
    EXPECT_TRUE(protocolLines(*f.exec).contains(u"Archivkennwort geändert"_s));
    EXPECT_TRUE(sevenZipTest(f.native(archive), u"neu"_s));
    // The old password no longer opens the archive, so no entry was kept under it.
    EXPECT_FALSE(sevenZipTest(f.native(archive), u"alt"_s));
}

TEST(ZipWriter, LockedAndMissingFilesAreSkippedAndCounted)
{
    Fixture f;
    const QString a = f.src(u"d/a.txt"_s, "alpha");
    const QString locked = f.src(u"d/locked.txt"_s, "locked");
    const QString gone = u"S:\\d\\gone.txt"_s;
    // The exclusive flock is held on an open descriptor for the whole write and dropped only
    // afterwards.
    const int fd = ::open(QFile::encodeName(f.native(locked)).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const QString archive = u"T:\\Job\\Job.zip"_s;
    const TZipWriteResult r = f.write({a, locked, gone}, archive);
    ::close(fd);
    // The run is still ok although two of three files failed; each failure is counted in
    // failedFiles and errorCount.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.savedFiles, 1);
    EXPECT_EQ(r.failedFiles, 2);
    EXPECT_EQ(f.state().errorCount, 2);
    // Both the locked and the vanished file are reported as missing, in the order they were
    // listed.
    EXPECT_EQ(r.missingFiles, (QStringList{locked, gone}));
    const QString lines = protocolLines(*f.exec);
    EXPECT_TRUE(lines.contains(u"Exklusiver Dateizugriff gesperrt:\u00A0"_s + locked));
    EXPECT_TRUE(lines.contains(u"Compression skipped: "_s + gone + u" (Filen Open Error)"_s));
    // Only a's entry is in the archive; neither failed file left an entry.
    EXPECT_EQ(rawEntries(f.native(archive)).keys(), QStringList{ZipEntryName(a)});
}

// A file that turns unreadable after it was added fails alone while libzip
// writes; the archive is written without it (or with its old entry).
TEST(ZipWriter, FileUnreadableAtWritingFailsAlone)
{
    // Four ways to spoil the victim: replace it with a FIFO or a folder, delete it, or let the
    // fault hook fail its reads.
    enum class Harm { Fifo, Directory, Deleted, ReadFault };
    for (const Harm harm : {Harm::Fifo, Harm::Directory, Harm::Deleted, Harm::ReadFault})
    // libzip deflating as it writes, and deflating ahead. The harm done while
    // the file before the victim is read needs reads in archive order (one
    // thread); a read fault hits the victim whichever thread reads it.
    for (const int threads : {0, harm == Harm::ReadFault ? 2 : 1}) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(int(harm));
            SCOPED_TRACE(existed);
            SCOPED_TRACE(threads);
            Fixture f;
            f.deflateThreads = threads;
            const QString a = f.src(u"d/a.txt"_s, compressible(100, 'a'));
            const QString victim = f.src(u"d/v.txt"_s, "old victim");
            const QString c = f.src(u"d/c.txt"_s, compressible(100, 'c'));
            const QString archive = u"T:\\Job\\Job.zip"_s;
            // With an existing archive, a and the victim both get newer times, so both are to be
            // replaced and the victim's old entry is what must survive its failure.
            if (existed) {
                // Entries are written in archive order: a (replaced) comes
                // before the victim, so the harm is done before it is read.
                ASSERT_TRUE(f.write({a, victim}, archive).ok);
                f.src(u"d/a.txt"_s, compressible(101, 'a'), 1700000100);
                f.src(u"d/v.txt"_s, "new victim", 1700000100);
            }
            const QString victimNative = f.native(victim);
            bool harmed = false;
            // The hook sees every read with its file and offset; a false return makes that read
            // fail, which for a read fault happens only for the victim.
            SetZipReadFaultHook([&](const QString& file, qint64) {
                if (harm == Harm::ReadFault)
                    return file != victimNative;
                // For the other harms the first read of any file, which is a's, replaces the
                // victim once; harmed keeps later reads from repeating it.
                if (!harmed) {
                    harmed = true;
                    QFile::remove(victimNative);
                    if (harm == Harm::Fifo)
                        ::mkfifo(QFile::encodeName(victimNative).constData(), 0644);
                    else if (harm == Harm::Directory)
                        QDir().mkdir(victimNative);
                }
                return true;
            });
            // The error count is compared as a difference, since the first write in the existing
            // case also went through this executor.
            const int errorsBefore = f.state().errorCount;
            f.state().savedFiles.clear();
            const TZipWriteResult r = f.write({a, victim, c}, archive);
            ASSERT_TRUE(r.ok) << protocolLines(*f.exec).toStdString();
            EXPECT_EQ(r.failedFiles, 1);
            // a and c are saved either way; only the victim fails, with exactly one error and one
            // protocol line.
            EXPECT_EQ(r.savedFiles, 2);
            EXPECT_EQ(f.state().errorCount - errorsBefore, 1);
            EXPECT_EQ(f.state().savedFiles.size(), 2);
            EXPECT_TRUE(protocolLines(*f.exec).contains(u"Datei konnte nicht verarbeitet werden:\u00A0"_s + victim));
            EXPECT_TRUE(sevenZipTest(f.native(archive), {}));
            TZipReader reader;
            ASSERT_EQ(reader.Open(f.native(archive)), TZipStatus::Ok);
            EXPECT_GE(reader.IndexOf(ZipEntryName(a)), 0);
            EXPECT_GE(reader.IndexOf(ZipEntryName(c)), 0);
            const int v = reader.IndexOf(ZipEntryName(victim));
            // If the victim had an entry, its old content stays readable and it is not reported
            // missing; otherwise it has no entry and is listed as missing.
            if (existed) {
                QByteArray old;
                ASSERT_GE(v, 0);
                EXPECT_EQ(reader.ReadAll(v, {}, &old), TZipStatus::Ok);
                EXPECT_EQ(old, "old victim");
                EXPECT_TRUE(r.missingFiles.isEmpty());
            } else {
                EXPECT_EQ(v, -1);
                EXPECT_EQ(r.missingFiles, QStringList{victim});
            }
        }
    }
}

// Sources are opened one at a time while libzip writes, so many files do
// not need many descriptors.
TEST(ZipWriter, ManyFilesWithFewDescriptors)
{
    Fixture f;
    QStringList files;
    // Four hundred sources are far more than the descriptor limit set below.
    for (int i = 0; i < 400; ++i)
        files.append(f.src(u"many/f%1.txt"_s.arg(i), QByteArray::number(i)));
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit tight = old;
    // Only the soft limit drops to 100 descriptors; the hard limit stays, so the old soft limit
    // can be set again.
    tight.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const TZipWriteResult r = f.write(files, u"T:\\Job\\Job.zip"_s);
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(r.ok) << protocolLines(*f.exec).toStdString();
    EXPECT_EQ(r.savedFiles, 400);
}

namespace {

// Text deflate shrinks, interleaved with noise it cannot: blocks of a
// large file then compress very differently.
QByteArray mixedData(qint64 bytes, char seed)
{
    // Alternates a stretch of compressible text with 2048 pseudo-random 8-byte words (16 KiB of
    // noise) until enough bytes exist, then cuts to exactly bytes; the seed changes both the text
    // and the starting noise state.
    QByteArray out;
    out.reserve(bytes);
    quint64 x = 0x9E3779B97F4A7C15ULL ^ quint64(seed);
    while (out.size() < bytes) {
        out += compressible(48, seed);
        for (int i = 0; i < 2048; ++i) {
            // Three shift-and-xor steps advance the noise state; each step appends its 8 bytes in
            // host byte order.
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            out.append(reinterpret_cast<const char*>(&x), 8);
        }
    }
    return out.left(bytes);
}

// Inflates raw deflate data; a stream that does not end properly gives "<bad>".
QByteArray inflateRaw(const QByteArray& in)
{
    z_stream zs{};
    // Negative window bits select raw deflate with no zlib header or trailer, which is how ZIP
    // entries store their data.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return "<bad>";
    QByteArray out;
    char buffer[65536];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    int rc = Z_OK;
    // Output goes out in 64 KiB chunks until inflate stops returning Z_OK; a truncated stream then
    // ends with an error code instead of Z_STREAM_END.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
    }
    // The stream counts as whole only if it ended and every input byte was used, so trailing bytes
    // after the end also give "<bad>".
    const bool ended = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return ended ? out : QByteArray("<bad>");
}

// One-shot raw deflate of the whole input, used as the size yardstick for block-wise output; a
// single Z_FINISH call suffices because the buffer has deflateBound's size.
QByteArray deflateWhole(const QByteArray& in, int level)
{
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(in.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(out.size() - qsizetype(zs.avail_out));
    deflateEnd(&zs);
    return out;
}

uint32_t crcOf(const QByteArray& data)
{
    // Plain zlib CRC-32 from seed 0, the value a ZIP entry records for its uncompressed data.
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// Reads one item of the deflater to its end: the joined stream, or the
// status that stopped it.
struct Drained
{
    TZipDeflater::Status status = TZipDeflater::Status::Pending;
    QByteArray stream;
    uint32_t crc = 0;
    // Sum of the lengths reported with each piece, which must equal the bytes actually read even
    // when the item announced another size.
    qint64 length = 0;
    // Number of pieces read with status Ready.
    int blocks = 0;
    int error = 0;
};

// Polls open with a 1000 ms wait until it stops being Pending, then reads pieces until a status
// other than Ready or Pending; each piece's CRC is joined to the running one with crc32_combine,
// so the result is the CRC of the whole file. Release is called only after a successful open, and
// the final status (End or Failed) is what the caller checks.
Drained drain(TZipDeflater& deflater, size_t item)
{
    using S = TZipDeflater::Status;
    Drained d;
    // crc32 with a null buffer gives the initial CRC value, the neutral start for combining.
    d.crc = uint32_t(crc32(0, nullptr, 0));
    struct stat st{};
    while ((d.status = deflater.open(item, &st, &d.error, 1000)) == S::Pending) {
    }
    if (d.status != S::Ready)
        return d;
    for (;;) {
        QByteArray piece;
        uint32_t crc = 0;
        qint64 length = 0;
        d.status = deflater.read(item, &piece, &crc, &length, &d.error, 1000);
        if (d.status == S::Pending)
            continue;
        if (d.status != S::Ready)
            break;
        d.stream += piece;
        // crc32_combine needs the length of the appended piece; e.g. pieces of 100 and 50 bytes
        // combine with 50 to the CRC of all 150.
        d.crc = uint32_t(crc32_combine(d.crc, crc, length));
        d.length += length;
        ++d.blocks;
    }
    deflater.release(item);
    return d;
}

// The deflated stream inside an item's WinZip AES data (CTR undoes
// itself with the same salt); empty when the verifier does not match.
QByteArray decrypted(const QByteArray& data, const QByteArray& password)
{
    // Data shorter than salt, verifier and authentication code together cannot be an AES item and
    // gives an empty result.
    if (data.size() < TWinZipAesEncoder::Overhead)
        return {};
    TWinZipAesEncoder aes(password, data.left(TWinZipAesEncoder::SaltLength));
    // An encoder built from the same password and salt must produce the same salt-plus-verifier
    // header; otherwise the password does not fit and the result is empty.
    if (aes.header() != data.left(TWinZipAesEncoder::SaltLength + TWinZipAesEncoder::VerifierLength))
        return {};
    QByteArray body = data.mid(TWinZipAesEncoder::SaltLength + TWinZipAesEncoder::VerifierLength);
    // The trailing authentication code is cut off without being checked; only the verifier decides
    // whether a result comes back.
    body.chop(TWinZipAesEncoder::MacLength);
    aes.encrypt(body.data(), body.size());
    return body;
}

} // namespace

// Deflating ahead cuts large files into blocks compressed apart; joined,
// they must be one deflate stream of the file with the CRC and length of
// what was read: with one or two threads, with a memory bound that lets a
// single block wait, and for files that shrank after they were added.
// Encrypted, the blocks (finished by either thread) form one entry's data.
TEST(ZipDeflater, BlocksJoinIntoOneStream)
{
    cvtest::Sandbox box;
    // All sizes are expressed in blocks so the cases hit the edges: one byte, exactly one block,
    // several blocks and a rest, and announced sizes larger than the file.
    const qint64 B = TZipDeflater::BlockSize;
    const struct
    {
        const char* name;
        qint64 size;
        qint64 announced;
    } cases[] = {
        {"one byte", 1, 1},
        {"exactly one block", B, B},
        {"blocks and a rest", 3 * B + 12345, 3 * B + 12345},
        {"shrank after it was added", 2 * B + 100, 3 * B},
        {"shrank inside the first block", 1000, B + 5},
    };
    std::vector<TZipDeflater::Item> items;
    std::vector<QByteArray> contents;
    for (const auto& t : cases) {
        // Each file gets its own seed, so no two contents are equal.
        contents.push_back(mixedData(t.size, char('a' + contents.size())));
        const QString path = box.writeFile(u"f"_s + QString::number(contents.size()), contents.back());
        items.push_back({QFile::encodeName(path), t.announced});
    }
    for (const QByteArray& password : {QByteArray(), QByteArray("pw")}) {
        for (const int threads : {1, 2}) {
            for (const qint64 limit : {qint64(1), TZipDeflater::DefaultMemoryLimit}) {
                // A fresh deflater for each password, thread count and memory limit; a limit of 1
                // byte admits hardly anything ahead, while the default lets the workers run ahead.
                TZipDeflater deflater(items, 9, threads, {}, limit, password);
                for (size_t i = 0; i < items.size(); ++i) {
                    SCOPED_TRACE(cases[i].name);
                    SCOPED_TRACE(threads);
                    SCOPED_TRACE(password.toStdString());
                    const Drained d = drain(deflater, i);
                    EXPECT_EQ(d.status, TZipDeflater::Status::End);
                    // The length is what was read, not what was announced, for the shrunk files
                    // too.
                    EXPECT_EQ(d.length, contents[i].size());
                    EXPECT_EQ(d.crc, crcOf(contents[i]));
                    const QByteArray stream = password.isEmpty() ? d.stream : decrypted(d.stream, password);
                    // Comparing with == inside EXPECT_TRUE keeps a failure from printing the whole
                    // content.
                    EXPECT_TRUE(inflateRaw(stream) == contents[i]);
                    // Blocks restart their matching with the 32 KiB before
                    // them: hardly larger than one stream.
                    EXPECT_LE(double(stream.size()), deflateWhole(contents[i], 9).size() * 1.005 + 64);
                }
            }
        }
    }
}

// A file that cannot be opened, or whose read fails in a later block,
// fails alone; the files after it come through.
TEST(ZipDeflater, FailuresBelongToTheirFile)
{
    cvtest::Sandbox box;
    const qint64 B = TZipDeflater::BlockSize;
    const QByteArray big = mixedData(3 * B + 7, 'x');
    const QByteArray good = compressible(20, 'g');
    const QString bigPath = box.writeFile(u"big"_s, big);
    const QString goodPath = box.writeFile(u"good"_s, good);
    // The items fail in different ways: a missing path, a folder, a large file whose read faults
    // in its third block, and then a good file.
    const std::vector<TZipDeflater::Item> items = {
        {QFile::encodeName(box.path(u"missing"_s)), 10},
        {QFile::encodeName(box.makeDir(u"folder"_s)), 10},
        {QFile::encodeName(bigPath), big.size()},
        {QFile::encodeName(goodPath), good.size()},
    };
    for (const QByteArray& password : {QByteArray(), QByteArray("pw")}) {
        SCOPED_TRACE(password.toStdString());
        TZipDeflater deflater(
            items, 5, 2, [&](const QString& file, qint64 offset) { return !(file == bigPath && offset == 2 * B); },
            TZipDeflater::DefaultMemoryLimit, password);
        Drained d = drain(deflater, 0);
        EXPECT_EQ(d.status, TZipDeflater::Status::Failed);
        // Each failure carries its own errno-style code, ENOENT, EISDIR and then EIO, and the good
        // file after them still ends normally.
        EXPECT_EQ(d.error, ENOENT);
        d = drain(deflater, 1);
        EXPECT_EQ(d.status, TZipDeflater::Status::Failed);
        EXPECT_EQ(d.error, EISDIR);
        d = drain(deflater, 2);
        EXPECT_EQ(d.status, TZipDeflater::Status::Failed);
        EXPECT_EQ(d.error, EIO);
        EXPECT_EQ(d.blocks, 2) << "the blocks before the fault";
        d = drain(deflater, 3);
        EXPECT_EQ(d.status, TZipDeflater::Status::End);
        EXPECT_TRUE(inflateRaw(password.isEmpty() ? d.stream : decrypted(d.stream, password)) == good);
    }
}

// The writer passes files by (given up, or never asked for when it opens a
// later one): what was kept for them is dropped, and the files after them
// come through whatever the bound lets the workers run ahead.
TEST(ZipDeflater, PassedFilesAreDropped)
{
    cvtest::Sandbox box;
    const qint64 B = TZipDeflater::BlockSize;
    std::vector<TZipDeflater::Item> items;
    std::vector<QByteArray> contents;
    for (int i = 0; i < 60; ++i) {
        const char seed = char('a' + i % 26);
        // Every tenth file starting with the fourth is two blocks and a few bytes of mixed data;
        // all others are a few KiB of text.
        contents.push_back(i % 10 == 3 ? mixedData(2 * B + 5, seed) : compressible(1 + i % 4, seed));
        const QString path = box.writeFile(u"f"_s + QString::number(i), contents.back());
        items.push_back({QFile::encodeName(path), contents.back().size()});
    }
    for (const int threads : {1, 2}) {
        for (const qint64 limit : {qint64(1), qint64(64 << 10), TZipDeflater::DefaultMemoryLimit}) {
            SCOPED_TRACE(threads);
            SCOPED_TRACE(limit);
            TZipDeflater deflater(items, 5, threads, {}, limit);
            for (size_t i = 0; i < items.size(); ++i) {
                // A third of the files are released without a read (given up), a third are skipped
                // entirely (passed when a later one opens), and the rest are drained and checked.
                if (i % 3 == 1) {
                    deflater.release(i);
                    continue;
                }
                if (i % 3 == 2)
                    continue;
                const Drained d = drain(deflater, i);
                EXPECT_EQ(d.status, TZipDeflater::Status::End) << i;
                EXPECT_EQ(d.crc, crcOf(contents[i])) << i;
                EXPECT_TRUE(inflateRaw(d.stream) == contents[i]) << i;
            }
            // Behind the writer: refused, not served from dropped data.
            struct stat st{};
            int error = 0;
            // Item 0 was drained and released, so asking for it again is refused as Failed rather
            // than served from dropped data.
            EXPECT_EQ(deflater.open(0, &st, &error, 1000), TZipDeflater::Status::Failed);
        }
    }
}

// Archives written with data deflated ahead read back like those libzip
// deflates itself, at every level and under AES; a file of one block gets
// exactly libzip's bytes.
TEST(ZipWriter, DeflatingAheadMatchesLibzip)
{
    for (const int level : {1, 5, 9}) {
        for (const QString& password : {QString(), u"pw"_s}) {
            SCOPED_TRACE(level);
            SCOPED_TRACE(password.toStdString());
            Fixture f;
            const QByteArray big = mixedData(2 * TZipDeflater::BlockSize + 999, 'b');
            // A large multi-block file, a small text, a PNG that is stored by extension and an
            // empty file.
            const QStringList files = {f.src(u"d/big.bin"_s, big), f.src(u"d/klein.txt"_s, compressible(30, 'k')),
                                       f.src(u"d/bild.png"_s, compressible(10, 'p')), f.src(u"d/leer"_s, {})};
            QHash<QString, RawEntry> raw[2];
            qint64 sizes[2] = {};
            for (const int threads : {0, 2}) {
                f.deflateThreads = threads;
                // Each thread setting writes its own archive, T0 or T2; the .zep name is used even
                // without a password, and unzip accepts the plain one, so the password, not the
                // name, decides encryption.
                const QString archive = u"T:\\Job\\T"_s + QString::number(threads) + u".zep"_s;
                const TZipWriteResult r = f.write(files, archive, password, level);
                ASSERT_TRUE(r.ok) << protocolLines(*f.exec).toStdString();
                EXPECT_EQ(r.savedFiles, 4);
                const QString native = f.native(archive);
                EXPECT_TRUE(sevenZipTest(native, password));
                if (password.isEmpty()) {
                    EXPECT_TRUE(outsideTest(u"unzip"_s, {u"-tq"_s, native}));
                }
                TZipReader reader;
                ASSERT_EQ(reader.Open(native), TZipStatus::Ok);
                EXPECT_EQ(reader.Test(password), TZipStatus::Ok);
                QByteArray back;
                // The reader finds the big file's entry from its Windows source path.
                ASSERT_EQ(reader.ReadAll(reader.IndexOf(files[0]), password, &back), TZipStatus::Ok);
                EXPECT_TRUE(back == big);
                // Index 0 holds libzip's own deflate (threads 0) and index 1 the data deflated
                // ahead (threads 2).
                raw[threads ? 1 : 0] = rawEntries(native);
                sizes[threads ? 1 : 0] = QFileInfo(native).size();
            }
            // The archive written from blocks may be at most 0.5% plus 64 bytes larger than
            // libzip's.
            EXPECT_LE(double(sizes[1]), sizes[0] * 1.005 + 64);
            const QString small = ZipEntryName(files[1]);
            EXPECT_EQ(raw[1].value(small).method, 8);
            EXPECT_EQ(raw[1].value(ZipEntryName(files[2])).method, 0);
            // Level bits as libzip's own deflate sets them.
            EXPECT_EQ(raw[1].value(small).flags & 0x0006, raw[0].value(small).flags & 0x0006);
            if (password.isEmpty()) {
                // The small file fits in one block, so unencrypted its compressed bytes must equal
                // libzip's exactly.
                EXPECT_EQ(raw[1].value(small).data, raw[0].value(small).data);
            }
            // Encrypted ahead or by libzip: the same headers (version
            // needed, flags, method, CRC, sizes, AES extra field).
            EXPECT_EQ(raw[1].value(small).central.toHex(), raw[0].value(small).central.toHex());
            EXPECT_EQ(raw[1].value(small).local.toHex(), raw[0].value(small).local.toHex());
        }
    }
}

TEST(ZipWriter, ArchiveErrorsFailEveryFileAndKeepTheOldFile)
{
    Fixture f;
    const QString a = f.src(u"d/a.txt"_s, "alpha");
    const QString b = f.src(u"d/b.txt"_s, "beta");

    // The folder cannot be created: a file stands where it should be.
    f.box.writeFile(u"tgt/Blocked"_s, "x");
    // A plain file named Blocked stands where the archive folder must be created, so the folder
    // cannot be made.
    TZipWriteResult r = f.write({a, b}, u"T:\\Blocked\\Job.zip"_s);
    EXPECT_FALSE(r.ok);
    // An archive that cannot be written fails every listed file, here two errors for two files.
    EXPECT_EQ(f.state().errorCount, 2);
    EXPECT_TRUE(protocolLines(*f.exec).contains(u"Fehler bei Pfad-Erstellung: T:\\Blocked\\"_s));

    // A damaged archive is not overwritten.
    const QByteArray junk = "PK\x03\x04 this is not really a zip archive";
    // The junk starts with a local header signature but holds no central directory.
    const QString damaged = f.box.writeFile(u"tgt/Job/Job.zip"_s, junk);
    // The count is reset so the two errors below come from this write alone.
    f.state().errorCount = 0;
    r = f.write({a, b}, u"T:\\Job\\Job.zip"_s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(f.state().errorCount, 2);
    const QString lines = protocolLines(*f.exec);
    for (const QString& line : {u"Fehler bei ZIP-Archiv-Erstellung: T:\\Job\\Job.zip"_s, u"ZIP-Fehlercode: "_s,
                                u"ZIP-Fehlerposition: "_s, u"ZIP-Fehlerdatei: "_s})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    // The damaged file keeps its bytes, so a failed open never replaces it.
    EXPECT_EQ(readFile(damaged), junk);
}

// Cancelling while libzip writes leaves the previous archive untouched and
// no temporary file behind.
TEST(ZipWriter, CancelKeepsPreviousArchive)
{
    Fixture f;
    const QString a = f.src(u"d/a.txt"_s, compressible(100, 'a'));
    const QString archive = u"T:\\Job\\Job.zip"_s;
    ASSERT_TRUE(f.write({a}, archive).ok);
    const QByteArray before = readFile(f.native(archive));
    f.src(u"d/a.txt"_s, compressible(120, 'x'), 1700000200);
    const QString b = f.src(u"d/b.txt"_s, compressible(100, 'b'));
    f.state().savedFiles.clear();
    // The hook requests an abort on the first read and still lets that read go on, so the cancel
    // arrives while libzip writes.
    SetZipReadFaultHook([&](const QString&, qint64) {
        f.state().abortRequested = true;
        return true;
    });
    const TZipWriteResult r = f.write({a, b}, archive);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(readFile(f.native(archive)), before);
    // Only Job.zip is in the folder, hidden files included, so no temporary file remains.
    EXPECT_EQ(QDir(f.box.path(u"tgt/Job"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"Job.zip"_s});
    // A cancelled write records no saved files.
    EXPECT_TRUE(f.state().savedFiles.isEmpty());
}

// SIGKILL while a large file is written: the previous archive stays
// readable and unchanged; the next run removes the stale temporary file.
TEST(ZipWriter, KilledRunKeepsPreviousArchive)
{
    Fixture f;
    const QString small = f.src(u"d/small.txt"_s, "small");
    const QString archive = u"T:\\Job\\Job.zip"_s;
    ASSERT_TRUE(f.write({small}, archive).ok);
    const QString zipNative = f.native(archive);
    // The bytes of the first archive are what must survive the kill.
    const QByteArray before = readFile(zipNative);

    // 256 MiB of poorly compressible data keeps the writer busy for a while.
    const QString big = f.box.path(u"src/d/big.bin"_s);
    {
        // The big file is written directly with QFile, so it keeps the current time and is newer
        // than anything in the archive.
        QFile out(big);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        quint64 x = 88172645463325252ULL;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (int m = 0; m < 256; ++m) {
            for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                memcpy(chunk.data() + i, &x, 8);
            }
            ASSERT_EQ(out.write(chunk), chunk.size());
        }
    }
    QProcess p;
    // The write runs in a separate helper program so it can be killed without killing the test.
    p.start(cvtest::programPath(u"executor_zipkill"_s), {archive, small, u"S:\\d\\big.bin"_s});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Wait until the temporary archive holds some data, then kill.
    const QDir dir(f.box.path(u"tgt/Job"_s));
    bool writing = false;
    // Polls up to 600 times 20 ms, about 12 seconds, for a Job.zip.* file larger than 4 MiB, which
    // shows libzip is writing the temporary archive.
    for (int i = 0; i < 600 && !writing; ++i) {
        for (const QFileInfo& info : dir.entryInfoList({u"Job.zip.*"_s}, QDir::Files | QDir::Hidden))
            writing = writing || info.size() > 4 * 1024 * 1024;
        if (!writing)
            ::usleep(20000);
    }
    ASSERT_TRUE(writing) << p.readAllStandardError().toStdString();
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);
    EXPECT_EQ(readFile(zipNative), before);
    EXPECT_TRUE(sevenZipTest(zipNative, {}));
    // Two files remain after the kill: the untouched archive and the stale temporary file.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden).size(), 2) << "the stale temporary file";

    const TZipWriteResult r = f.write({small}, archive);
    EXPECT_TRUE(r.ok);
    // The next write cleans up, leaving only Job.zip.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList{u"Job.zip"_s});
}

// The reader accepts entry names with backslashes from other writers and
// reports a damaged entry.
TEST(ZipReader, BackslashNamesAndDamagedData)
{
    cvtest::Sandbox box;
    const QString archive = box.path(u"x.zip"_s);
    QByteArray body = compressible(50, 'z');
    {
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &err);
        ASSERT_NE(za, nullptr);
        // With freep 0 libzip does not own body, which lives until zip_close reads it.
        zip_source_t* s = zip_source_buffer(za, body.constData(), zip_uint64_t(body.size()), 0);
        ASSERT_GE(zip_file_add(za, "C:\\dir\\a.txt", s, 0), 0);
        ASSERT_EQ(zip_close(za), 0);
    }
    TZipReader reader;
    ASSERT_EQ(reader.Open(archive), TZipStatus::Ok);
    // A backslash name from another writer is shown with slashes.
    EXPECT_EQ(reader.Entries().at(0).name, u"C:/dir/a.txt"_s);
    EXPECT_EQ(reader.IndexOf(u"C:\\dir\\a.txt"_s), 0);
    EXPECT_EQ(reader.Test({}), TZipStatus::Ok);
    reader.Close();

    // Flip a byte inside the compressed data: the CRC check catches it.
    QByteArray bytes = readFile(archive);
    // Data starts after the 30-byte local header and the name; libzip's local header here carries
    // no extra field, so byte 40 beyond is inside the compressed data.
    const qsizetype data = 30 + qsizetype(strlen("C:\\dir\\a.txt"));
    // Any nonzero mask changes the byte; 0x55 flips four of its bits.
    bytes[data + 40] = char(bytes[data + 40] ^ 0x55);
    QFile out(archive);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    ASSERT_EQ(reader.Open(archive), TZipStatus::Ok);
    QString bad;
    const TZipStatus st = reader.Test({}, {}, &bad);
    // A flipped byte may break the deflate stream itself instead of only the CRC, so either status
    // counts as catching the damage.
    EXPECT_TRUE(st == TZipStatus::Checksum || st == TZipStatus::ReadError) << int(st);
    // The damaged entry is reported by its slash name.
    EXPECT_EQ(bad, u"C:/dir/a.txt"_s);
    // A path with no file is reported as Missing rather than as a read error.
    EXPECT_EQ(TZipReader().Open(box.path(u"none.zip"_s)), TZipStatus::Missing);
}

namespace {

struct FormatFixture : Fixture
{
    FormatFixture() : job(box.path(u"Job.cvj"_s)), c{*exec, job}
    {
        c.jobName = u"Job"_s;
        c.mediaSet.mediaType = mtHardDisk;
        c.mediaSet.driveLetter = u'T';
        c.mediaSet.caption = u"Platte"_s;
        c.mode = 1;
        c.zipLevel = 5;
        c.targetFolder = u"T:\\"_s;
        c.archiveName = u"Job"_s;
        c.archiveBase = u"T:\\Job"_s;
        c.archiveFolder = u"T:\\Job\\"_s;
        c.errorLimit = 100;
    }
    // Replaces the selection with the given files, each paired with the same value, by default
    // 1700000000.
    void select(const QStringList& files, qint64 value = 1700000000)
    {
        state().selectedFiles.clear();
        for (const QString& file : files)
            state().selectedFiles.append({file, value});
    }
    TIniFile job;
    TTargetContext c;
};

} // namespace

TEST(ZipFormats, SelectionForZipFormats)
{
    FormatFixture f;
    // With a reference of 200, only C:\new (300) is newer; the test checks only how many files are
    // selected.
    const QList<TListedFile> files = {{u"C:\\old"_s, 100}, {u"C:\\new"_s, 300}};
    f.c.referenceSeconds = 200;
    const struct
    {
        int mode, mediaType, extension, expected;
    } cases[] = {
        {2, mtHardDisk, 1, 2},   {2, mtFtp, 2, 2},        // full: everything
        {1, mtHardDisk, 0, 2},   {1, mtNetwork, 9, 2},    // repeating name: the archive is updated
        {1, mtRemovable, 3, 2},  {1, mtHardDisk, 1, 1},   // a new name each run: only the newer
        {1, mtHardDisk, 2, 1},   {1, mtHardDisk, 6, 1},
        {1, mtOptical, 0, 1},    {3, mtHardDisk, 0, 1},   // optical; incremental
    };
    for (const auto& t : cases) {
        f.c.mode = t.mode;
        f.c.mediaSet.mediaType = t.mediaType;
        f.c.extension = t.extension;
        EXPECT_EQ(SelectForZip(f.c, files).size(), t.expected) << t.mode << " " << t.mediaType << " " << t.extension;
    }
}

TEST(ZipFormats, ArchivePaths)
{
    EXPECT_EQ(ZipArchivePath(u"T:\\B\\Job"_s, u"Job"_s, false), u"T:\\B\\Job\\Job.zip"_s);
    EXPECT_EQ(ZipArchivePath(u"T:\\B\\Job"_s, u"Job"_s, true), u"T:\\B\\Job\\Job.zep"_s);
    // The tree archive drops the drive letter and the file name, keeps the folders below the base
    // and names the archive _content.
    EXPECT_EQ(ZipTreeArchivePath(u"T:\\Job"_s, u"C:\\home\\a\\x.txt"_s, false),
              u"T:\\Job\\home\\a\\_content.zip"_s);
    // A file in a drive root gets its archive in the base folder itself.
    EXPECT_EQ(ZipTreeArchivePath(u"T:\\Job"_s, u"D:\\x.txt"_s, true), u"T:\\Job\\_content.zep"_s);
}

TEST(ZipFormats, SingleArchiveWithRestoreHeader)
{
    for (const int format : {1, 4}) {
        FormatFixture f;
        f.c.format = format;
        f.c.encrypted = format == 4;
        // The password comes from the run's options; only format 4 is marked encrypted, so format
        // 1 writes a plain archive.
        f.state().options.encryptionPassword = u"pw"_s;
        f.select({f.src(u"d/a.txt"_s, "alpha"), f.src(u"d/b.txt"_s, "beta")});
        TZipArchiveWriter().Write(f.c);
        EXPECT_FALSE(f.c.errorFlag) << protocolLines(*f.exec).toStdString();
        const QString archive = f.box.path(format == 1 ? u"tgt/Job/Job.zip"_s : u"tgt/Job/Job.zep"_s);
        EXPECT_TRUE(sevenZipTest(archive, f.c.encrypted ? u"pw"_s : QString()));
        // The restore header in Restore.egg records the format and the archive's file name.
        const auto header = ReadRestoreHeader(f.box.path(u"tgt/Job/Restore.egg"_s));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->format, format);
        EXPECT_EQ(header->fileIndex, QFileInfo(archive).fileName());
    }
}

// Format 3/6: one archive per folder (a drive-root file in the base), the
// content list points each file at its archive, a locked file is left out
// of the list and fails the run.
TEST(ZipFormats, TreeArchivesWithContentList)
{
    for (const int format : {3, 6}) {
        SCOPED_TRACE(format);
        FormatFixture f;
        f.c.format = format;
        f.c.encrypted = format == 6;
        f.state().options.encryptionPassword = u"pw"_s;
        const QString ext = format == 3 ? u".zip"_s : u".zep"_s;
        const QString rootFile = u"R:\\top.txt"_s;
        f.box.writeFile(u"root/top.txt"_s, "top");
        const QString a = f.src(u"Docs/a.txt"_s, "a");
        const QString b = f.src(u"docs2/b.txt"_s, "b");
        const QString sub = f.src(u"Docs/sub/c.txt"_s, "c");
        const QString locked = f.src(u"Docs/locked.txt"_s, "l");
        // The locked file is held with an exclusive flock during the whole write.
        const int fd = ::open(QFile::encodeName(f.native(locked)).constData(), O_RDWR);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        f.select({rootFile, a, locked, sub, b});
        TZipArchiveWriter().Write(f.c);
        ::close(fd);
        // The locked file sets the error flag but does not stop the run, with exactly one error.
        EXPECT_TRUE(f.c.errorFlag);
        EXPECT_FALSE(f.c.stopFlag);
        EXPECT_EQ(f.state().errorCount, 1);
        const QString pw = f.c.encrypted ? u"pw"_s : QString();
        // Four archives: the base one for the root file, Docs, Docs\sub and docs2.
        for (const QString& rel : {u"tgt/Job/_content"_s, u"tgt/Job/Docs/_content"_s, u"tgt/Job/Docs/sub/_content"_s,
                                   u"tgt/Job/docs2/_content"_s})
            EXPECT_TRUE(sevenZipTest(f.box.path(rel + ext), pw)) << rel.toStdString();
        TContentList list;
        ASSERT_TRUE(list.Load(u"T:\\Job\\Restore.dat"_s));
        // Each line is the source path, ">" and the archive's path from Job without the drive;
        // compared as sets, so order does not count, and the locked file has no line.
        EXPECT_EQ(QSet<QString>(list.Lines().begin(), list.Lines().end()), (QSet<QString>{a + u">Job\\Docs\\_content"_s + ext, sub + u">Job\\Docs\\sub\\_content"_s + ext,
                                             b + u">Job\\docs2\\_content"_s + ext, rootFile + u">Job\\_content"_s + ext}));
        EXPECT_TRUE(QFileInfo::exists(f.box.path(u"tgt/Job/Restore.egg"_s)));
    }
}

// The error limit is checked after each folder archive.
TEST(ZipFormats, ErrorLimitStopsAfterFolderArchive)
{
    FormatFixture f;
    f.c.format = 3;
    // With a limit of 1, the first error reaches it.
    f.c.errorLimit = 1;
    const QString gone1 = u"S:\\a\\gone.txt"_s;
    const QString b = f.src(u"b/b.txt"_s, "b");
    // a's folder comes first; its missing file reaches the error limit after that folder archive.
    f.select({gone1, b});
    TZipArchiveWriter().Write(f.c);
    EXPECT_TRUE(f.c.stopFlag);
    EXPECT_TRUE(protocolLines(*f.exec).contains(u"Maximale Anzahl Fehler erreicht, Vorgang wird abgebrochen"_s));
    // The run stops before b's folder archive and before the content list is written.
    EXPECT_FALSE(QFileInfo::exists(f.box.path(u"tgt/Job/b/_content.zip"_s)));
    EXPECT_FALSE(QFileInfo::exists(f.box.path(u"tgt/Job/Restore.dat"_s)));
}
