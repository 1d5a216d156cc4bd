// The ZIP formats through the real cvexec: jobs started with /EXECJOB write
// their archives on a bound folder, and outside readers (7-Zip, Info-ZIP
// unzip) judge what was written.
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/busrecorder.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zip.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::readFile;

void setMTime(const QString& native, qint64 secs)
{
    const struct timespec times[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native).constData(), times, 0), 0);
}

// Runs an outside reader; true when it ends with exit code 0.
bool outside(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(180000))
        return false;
    if (output)
        *output = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// 7-Zip's view of each entry: path -> method ("Deflate", "AES-256 Store", ...).
QMap<QString, QString> sevenZipMethods(const QString& archive, const QString& password)
{
    QByteArray out;
    QMap<QString, QString> methods;
    if (!outside(u"7zz"_s, {u"l"_s, u"-slt"_s, u"-p"_s + password, archive}, &out))
        return methods;
    QString path;
    for (const QByteArray& raw : out.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u"Path = "_s))
            path = line.mid(7);
        else if (line.startsWith(u"Method = "_s) && !path.isEmpty())
            methods.insert(path, line.mid(9));
    }
    return methods;
}

// The raw (compressed, encrypted) bytes of each entry, as libzip reads
// them without a password.
QMap<QString, QByteArray> rawEntries(const QString& archive)
{
    QMap<QString, QByteArray> out;
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!za)
        return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), ZIP_FL_COMPRESSED | ZIP_FL_ENCRYPTED);
        if (!zf)
            continue;
        QByteArray data;
        char buffer[65536];
        zip_int64_t got;
        while ((got = zip_fread(zf, buffer, sizeof buffer)) > 0)
            data.append(buffer, qsizetype(got));
        zip_fclose(zf);
        out.insert(QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0)), data);
    }
    zip_discard(za);
    return out;
}

// Pseudo-random (incompressible) data; large sizes keep a writer busy.
bool writeNoise(const QString& native, qint64 mib)
{
    QFile out(native);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    quint64 x = 88172645463325252ULL;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 m = 0; m < mib; ++m) {
        for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            memcpy(chunk.data() + i, &x, 8);
        }
        if (out.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

class ZipCvexecTest : public ::testing::Test
{
protected:
    ZipCvexecTest()
    {
        sandbox.setDrives(u"C=/;B=%R/B"_s);
        sandbox.makeDir(u"B"_s);
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
        useFormat(1);
        recorder.drain();
    }
    ~ZipCvexecTest() override { recorder.drain(); }

    // Media set 1: hard disk on the bound folder B:, update mode.
    void useFormat(int format, int compression = 3)
    {
        const QString s = MediaSetSection(1);
        core.WriteBool(s, u"SetupDone"_s, true);
        core.WriteBool(s, u"MediaEnabled"_s, true);
        core.WriteInteger(s, u"MediaType"_s, mtHardDisk);
        core.WriteString(s, u"Caption"_s, u"Platte"_s);
        core.WriteString(s, u"DriveLetter"_s, u"B"_s);
        core.WriteInteger(s, u"Format"_s, format);
        core.WriteInteger(s, u"Compression"_s, compression);
        core.WriteInteger(s, u"Mode"_s, 1);
    }
    void setPassword(const QString& password)
    {
        ASSERT_TRUE(core.WriteSecureString(u"Options"_s, u"Encryption"_s, password));
    }
    QString dataDir() const { return sandbox.dataDir(); }
    static QString windowsForm(const QString& native) { return u"C:"_s + QString(native).replace(u'/', u'\\'); }
    // A source file of job J below src/J/, with a fixed time.
    QString src(const QString& rel, const QByteArray& content, qint64 mtime = 1700000000)
    {
        const QString native = sandbox.writeFile(u"src/J/"_s + rel, content);
        setMTime(native, mtime);
        return native;
    }
    // Job J saves the folder src/J/ with its sub-folders on target 1.
    void writeJob()
    {
        QDir().mkpath(dataDir() + u"/Config"_s);
        TIniFile job(dataDir() + u"/Config/J.cvj"_s);
        job.WriteInteger(u"General"_s, u"Category"_s, 4);
        job.WriteString(u"Folder"_s, windowsForm(sandbox.path(u"src/J"_s)) + u'\\', u";2"_s);
        job.WriteBool(TargetSection(1), u"Enabled"_s, true);
        ASSERT_TRUE(job.UpdateFile());
    }
    int jobErrorCount()
    {
        TIniFile job(dataDir() + u"/Config/J.cvj"_s);
        return job.ReadInteger(u"General"_s, u"ErrorCount"_s, -1);
    }
    // cvexec /EXECJOB J queues the job and starts the spooler, which runs
    // on its own; the run is over when the queue is empty and no spooler is
    // present any more. The spooler inherits the output of /EXECJOB; both
    // go to the null device, as from a desktop shortcut.
    bool runJob()
    {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(exe, {u"/EXECJOB"_s, u"J"_s});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120000) {
            if (ReadSpoolerEntries(core).isEmpty() && !SpoolerPresent(core))
                return true;
            QThread::msleep(100);
        }
        ADD_FAILURE() << "queued: " << ReadSpoolerEntries(core).size() << " spooler: " << SpoolerPresent(core)
                      << "\n" << protocolText().toStdString();
        return false;
    }
    // Archives below B: by their path relative to B:.
    QMap<QString, QString> archives() const
    {
        QMap<QString, QString> out;
        const QDir base(sandbox.path(u"B"_s));
        QDirIterator it(base.path(), {u"*.zip"_s, u"*.zep"_s}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out.insert(base.relativeFilePath(path), path);
        }
        return out;
    }
    QString protocolText() const { return sandbox.protocolText(); }
    // Extracts every entry without folders (7zz e) and returns name -> content.
    QMap<QString, QByteArray> extracted(const QString& archive, const QString& password)
    {
        const QString dir = sandbox.path(u"x/"_s + QString::number(++m_extractions));
        QDir().mkpath(dir);
        QMap<QString, QByteArray> out;
        QByteArray log;
        if (!outside(u"7zz"_s, {u"e"_s, u"-y"_s, u"-p"_s + password, u"-o"_s + dir, archive}, &log)) {
            ADD_FAILURE() << log.toStdString();
            return out;
        }
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            out.insert(name, readFile(dir + u'/' + name));
        return out;
    }

    cvtest::Sandbox sandbox;
    TFoundation core;
    cvtest::BusRecorder recorder;
    const QString exe = cvtest::programPath(u"cvexec"_s);
    int m_extractions = 0;
};

QByteArray text(int lines, const QByteArray& seed)
{
    QByteArray b;
    for (int i = 0; i < lines; ++i)
        b += seed + " line " + QByteArray::number(i) + " of text that deflate shrinks well\n";
    return b;
}

} // namespace

// Every format writes archives 7-Zip tests and extracts (with the password
// for 4 and 6) and Info-ZIP tests (plain formats); stored types are stored,
// hidden files and non-ASCII names included; the tree formats write one
// archive per folder, a single archive format exactly one.
TEST_F(ZipCvexecTest, EveryFormatWritesArchivesOutsideReadersAccept)
{
    const QMap<QString, QByteArray> files = {
        {u"brief.txt"_s, text(400, "brief")},
        {u"Foto.JPG"_s, QByteArray(3000, 'j')}, // stored although it would shrink
        {u".versteckt"_s, "hidden"},
        {u"Größe über.txt"_s, text(10, "umlaut")},
        {u"tief/unten/daten.bin"_s, text(2000, "bin")},
        {u"tief/leer.txt"_s, QByteArray()},
    };
    const struct
    {
        int format;
        QString password;
        int archiveCount;
    } cases[] = {{1, {}, 1}, {3, {}, 3}, {4, u"Geheim wort"_s, 1}, {6, u"Geheim wort"_s, 3}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.format);
        QDir(sandbox.path(u"B"_s)).removeRecursively();
        QDir(sandbox.path(u"src"_s)).removeRecursively();
        for (auto it = files.begin(); it != files.end(); ++it)
            src(it.key(), it.value());
        writeJob();
        useFormat(t.format);
        setPassword(t.password);
        ASSERT_TRUE(runJob());
        EXPECT_EQ(jobErrorCount(), 0) << protocolText().toStdString();

        const QMap<QString, QString> found = archives();
        ASSERT_EQ(found.size(), t.archiveCount) << QStringList(found.keys()).join(u' ').toStdString();
        const QString ext = t.password.isEmpty() ? u".zip"_s : u".zep"_s;
        QMap<QString, QByteArray> all;
        QMap<QString, QString> methods;
        for (auto a = found.begin(); a != found.end(); ++a) {
            SCOPED_TRACE(a.key().toStdString());
            EXPECT_TRUE(a.key().endsWith((t.format == 1 || t.format == 4 ? u"J/J"_s : u"_content"_s) + ext));
            QByteArray log;
            EXPECT_TRUE(outside(u"7zz"_s, {u"t"_s, u"-p"_s + t.password, a.value()}, &log)) << log.toStdString();
            if (t.password.isEmpty())
                EXPECT_TRUE(outside(u"unzip"_s, {u"-t"_s, a.value()}, &log)) << log.toStdString();
            else
                EXPECT_FALSE(outside(u"7zz"_s, {u"t"_s, u"-pfalsch"_s, a.value()}));
            all.insert(extracted(a.value(), t.password));
            methods.insert(sevenZipMethods(a.value(), t.password));
        }
        for (auto it = files.begin(); it != files.end(); ++it)
            EXPECT_EQ(all.value(QFileInfo(it.key()).fileName()), it.value()) << it.key().toStdString();
        EXPECT_EQ(all.size(), files.size());
        // Entry names are the full Windows-form path with "/".
        const QString photo = windowsForm(sandbox.path(u"src/J/Foto.JPG"_s)).replace(u'\\', u'/');
        ASSERT_TRUE(methods.contains(photo)) << QStringList(methods.keys()).join(u'\n').toStdString();
        EXPECT_TRUE(methods.value(photo).contains(u"Store"_s)) << methods.value(photo).toStdString();
        const QString letter = windowsForm(sandbox.path(u"src/J/brief.txt"_s)).replace(u'\\', u'/');
        EXPECT_TRUE(methods.value(letter).contains(u"Deflate"_s)) << methods.value(letter).toStdString();
        for (const QString& m : methods)
            EXPECT_EQ(m.startsWith(u"AES-256"_s), !t.password.isEmpty()) << m.toStdString();
        if (t.format == 3 || t.format == 6) {
            // The content list names each file's folder archive.
            QDirIterator it(sandbox.path(u"B"_s), {u"Restore.dat"_s}, QDir::Files, QDirIterator::Subdirectories);
            ASSERT_TRUE(it.hasNext());
            const QStringList lines =
                QString::fromUtf8(readFile(it.next())).split(u"\r\n"_s, Qt::SkipEmptyParts);
            EXPECT_EQ(lines.size(), files.size());
            for (const QString& line : lines)
                EXPECT_TRUE(line.endsWith(u"\\_content"_s + ext)) << line.toStdString();
        }
    }
}

// An update run with one changed file rewrites only that entry: the other
// entries keep their compressed (and encrypted) bytes; a run with nothing
// changed leaves the archive file alone.
TEST_F(ZipCvexecTest, UpdateRunRewritesOnlyTheChangedEntry)
{
    for (const int format : {1, 4}) {
        SCOPED_TRACE(format);
        QDir(sandbox.path(u"B"_s)).removeRecursively();
        QDir(sandbox.path(u"src"_s)).removeRecursively();
        const QString pw = format == 4 ? u"pw"_s : QString();
        setPassword(pw);
        useFormat(format);
        src(u"a.txt"_s, text(300, "a"));
        const QString b = src(u"b.txt"_s, text(300, "b"));
        src(u"sub/c.txt"_s, text(300, "c"));
        writeJob();
        ASSERT_TRUE(runJob());
        const QMap<QString, QString> first = archives();
        ASSERT_EQ(first.size(), 1);
        const QString archive = first.first();
        const QMap<QString, QByteArray> before = rawEntries(archive);
        ASSERT_EQ(before.size(), 3);

        // Unchanged: the archive file is not touched.
        struct stat s1{}, s2{};
        ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &s1), 0);
        ASSERT_TRUE(runJob());
        ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &s2), 0);
        EXPECT_EQ(s1.st_ino, s2.st_ino);
        EXPECT_EQ(rawEntries(archive), before);

        src(u"b.txt"_s, text(310, "B"), 1700000100);
        ASSERT_TRUE(runJob());
        const QMap<QString, QByteArray> after = rawEntries(archive);
        ASSERT_EQ(after.size(), 3);
        const QString bName = windowsForm(b).replace(u'\\', u'/');
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (it.key() == bName)
                EXPECT_NE(after.value(it.key()), it.value());
            else
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
        EXPECT_TRUE(outside(u"7zz"_s, {u"t"_s, u"-p"_s + pw, archive}));
        EXPECT_EQ(extracted(archive, pw).value(u"b.txt"_s), text(310, "B"));
    }
}

// A new password makes the next update write the archive anew under it
// instead of leaving the kept entries under the old one.
TEST_F(ZipCvexecTest, ChangedPasswordRewritesTheArchive)
{
    useFormat(4);
    setPassword(u"alt"_s);
    src(u"a.txt"_s, text(50, "a"));
    src(u"b.txt"_s, text(50, "b"));
    writeJob();
    ASSERT_TRUE(runJob());
    const QString archive = archives().first();
    EXPECT_TRUE(outside(u"7zz"_s, {u"t"_s, u"-palt"_s, archive}));

    setPassword(u"neu"_s);
    ASSERT_TRUE(runJob());
    EXPECT_TRUE(outside(u"7zz"_s, {u"t"_s, u"-pneu"_s, archive}));
    EXPECT_FALSE(outside(u"7zz"_s, {u"t"_s, u"-palt"_s, archive}));
    EXPECT_EQ(extracted(archive, u"neu"_s).size(), 2);
    EXPECT_TRUE(protocolText().contains(u"Archivkennwort geändert, das Archiv wird neu geschrieben: "_s));
}

// A file another process holds locked is skipped with its protocol line and
// counted; the other files are saved.
TEST_F(ZipCvexecTest, LockedFileIsSkippedWithItsLine)
{
    for (const int format : {1, 3}) {
        SCOPED_TRACE(format);
        QDir(sandbox.path(u"B"_s)).removeRecursively();
        useFormat(format);
        src(u"frei.txt"_s, "frei");
        const QString locked = src(u"gesperrt.txt"_s, "gesperrt");
        writeJob();
        const int fd = ::open(QFile::encodeName(locked).constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        const bool ran = runJob();
        ::close(fd);
        ASSERT_TRUE(ran);
        EXPECT_TRUE(protocolText().contains(u"Exklusiver Dateizugriff gesperrt:\u00A0"_s + windowsForm(locked)))
            << protocolText().toStdString();
        EXPECT_EQ(jobErrorCount(), 1);
        const QMap<QString, QString> found = archives();
        ASSERT_EQ(found.size(), 1);
        const QMap<QString, QByteArray> content = extracted(found.first(), {});
        EXPECT_EQ(content, (QMap<QString, QByteArray>{{u"frei.txt"_s, "frei"}}));
    }
}

// A spooler killed with SIGKILL while it writes a large file leaves the
// previous archive readable and unchanged; the next run finishes the update
// and leaves no temporary file behind.
TEST_F(ZipCvexecTest, KilledRunLeavesThePreviousArchive)
{
    useFormat(1, 1);
    src(u"a.txt"_s, text(100, "a"));
    writeJob();
    ASSERT_TRUE(runJob());
    const QMap<QString, QString> found = archives();
    ASSERT_EQ(found.size(), 1);
    const QString archive = found.first();
    const QByteArray before = readFile(archive);

    ASSERT_TRUE(writeNoise(sandbox.makeDir(u"src/J/z"_s) + u"/gross.bin"_s, 64));
    ASSERT_TRUE(AddSpoolerEntry(core, u"J"_s, stUser, AllTargetsMask, platform::Clock::current().now()));
    QProcess p;
    p.start(exe, {u"/11"_s});
    ASSERT_TRUE(p.waitForStarted(10000));
    const QDir dir = QFileInfo(archive).absoluteDir();
    const QString pattern = QFileInfo(archive).fileName() + u".*"_s;
    bool writing = false;
    for (int i = 0; i < 3000 && !writing && p.state() == QProcess::Running; ++i) {
        for (const QFileInfo& info : dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden))
            writing = writing || info.size() > 4 * 1024 * 1024;
        if (!writing)
            QThread::msleep(20);
    }
    ASSERT_TRUE(writing) << p.readAllStandardError().toStdString();
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(readFile(archive), before);
    EXPECT_TRUE(outside(u"7zz"_s, {u"t"_s, archive}));
    EXPECT_TRUE(outside(u"unzip"_s, {u"-t"_s, archive}));
    EXPECT_EQ(dir.entryList({pattern}, QDir::Files | QDir::Hidden).size(), 1) << "the temporary file";

    // The killed spooler left its flags (stale once its heartbeat is) and
    // the job queued; the next spooler runs it.
    WriteLastActivity(core, platform::Clock::current().now().addSecs(-600));
    ASSERT_EQ(ReadSpoolerEntries(core).size(), 1);
    const auto r = cvtest::runProgram(exe, {u"/11"_s}, {}, 120000);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(ReadSpoolerEntries(core).isEmpty());
    EXPECT_FALSE(SpoolerPresent(core));
    EXPECT_EQ(dir.entryList({pattern}, QDir::Files | QDir::Hidden), QStringList{});
    QByteArray list;
    EXPECT_TRUE(outside(u"unzip"_s, {u"-t"_s, archive}, &list)) << list.toStdString();
    EXPECT_TRUE(list.contains("gross.bin"));
}
