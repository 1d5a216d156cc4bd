// cvexec, cvrestore and cvreg as black boxes: what they say and return for
// a damaged settings store, for wrong command lines and for odd archives.
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "support/settingsdb.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <functional>

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

cvtest::ProgramResult run(const QString& program, const QStringList& args)
{
    return cvtest::runProgram(cvtest::programPath(program), args, {}, 30000);
}

// A store of several pages, closed so that everything is in the main file.
void writeSoundStore(const QString& path)
{
    // Each value holds 300 characters, so the 200 values come to about 60000 bytes and need many
    // pages. The overwritten-page damage needs more than three 4096-byte pages. The SettingsDb
    // closes when this function returns, before the file is damaged.
    SettingsDb db(path);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(db.setValue(u"Software\\KAVRENT\\Corvane Backup v5\\Test"_s,
                                SettingsValue::fromText(u"Value%1"_s.arg(i), QString(300, u'x'))));
}

// A placeholder stands in for anything that is not a regular file. This way the directory case
// still compares equal before and after, and a program that turns the directory into a file shows
// up as a difference.
QByteArray fileBytes(const QString& path)
{
    return QFileInfo(path).isFile() ? cvtest::readFile(path) : QByteArray("<not a file>");
}

} // namespace

// Every program reports a store it cannot read, exits non-zero and leaves
// the damaged file as it is for inspection.
TEST(DamagedStore, EveryProgramNamesItAndKeepsTheFile)
{
    // `name` labels failure messages. `make` turns the sandbox's store path into a broken store
    // before any program runs.
    struct Damage
    {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Damage damages[] = {
        {"truncated",
         [](const QString& p) {
             writeSoundStore(p);
             QFile f(p);
             // Halving the file cuts off pages that the header still counts. An ASSERT inside a
             // lambda returns only from the lambda.
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"garbage",
         [](const QString& p) {
             // The bytes are random on each run. They only have to fail to form a usable store.
             QByteArray junk(8192, '\0');
             for (char& c : junk)
                 c = char(QRandomGenerator::global()->bounded(256));
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(junk);
         }},
        {"a directory", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }},
        {"an overwritten page",
         [](const QString& p) {
             // Writing 4096 bytes of 0xAA at offset 8192 replaces the third page while the header
             // and the rest stay intact. The size check ensures that page lies wholly inside the
             // file.
             writeSoundStore(p);
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_GT(f.size(), 3 * 4096);
             f.seek(2 * 4096);
             f.write(QByteArray(4096, '\xAA'));
         }},
    };
    // The expected exit code differs by program: 3 for cvexec and cvreg, 4 for cvrestore.
    struct Call
    {
        const char* program;
        QStringList args;
        int exitCode;
    };
    const Call calls[] = {
        {"cvexec", {u"/11"_s}, 3},
        {"cvexec", {u"/EXECJOB"_s, u"Fotos"_s}, 3},
        {"cvrestore", {u"--list"_s}, 4},
        {"cvreg", {u"list"_s, u"Software"_s}, 3},
    };
    // Each of the 4 damages meets each of the 4 calls in a fresh sandbox, 16 runs in all. One run
    // can therefore never repair or recreate the file for the next.
    for (const Damage& d : damages) {
        for (const Call& c : calls) {
            cvtest::Sandbox box;
            const QString store = box.hkcuPath();
            d.make(store);
            // A snapshot is taken before the run. The comparison after it fails if the program
            // rewrote, truncated or replaced the damaged store.
            const QByteArray before = fileBytes(store);
            const auto r = run(QString::fromLatin1(c.program), c.args);
            const std::string what =
                std::string(d.name) + ", " + c.program + " " + c.args.join(u' ').toStdString();
            ASSERT_TRUE(r.finished) << what;
            EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err.constData();
            EXPECT_TRUE(r.err.contains("Die Einstellungsdatei")) << what << "\n" << r.err.constData();
            EXPECT_FALSE(r.out.contains("Element(e)")) << what;
            EXPECT_EQ(fileBytes(store), before) << what;
            // The protocol check applies to cvexec alone. Its protocol must name the store just as
            // stderr does.
            if (QString::fromLatin1(c.program) == u"cvexec"_s)
                EXPECT_TRUE(box.protocolText().contains(u"Die Einstellungsdatei"_s)) << what;
        }
    }
}

// Switches match case-sensitively, so "/execjob" is refused with exit 2 and the usage text. The
// job name is the remaining arguments joined by one space ("Gibt", "es nicht" gives "Gibt es
// nicht"). With no name the job is "" and the exit is 4. Help goes to stdout only, with exit 0.
TEST(CvexecCommandLine, MistakesAreAnsweredInGerman)
{
    cvtest::Sandbox box;
    struct Case
    {
        QStringList args;
        int exitCode;
        const char* err;
    };
    const Case cases[] = {
        {{}, 2, "cvexec: kein Schalter angegeben\nAufruf: cvexec /11 |"},
        {{u"/execjob"_s, u"Fotos"_s}, 2, "cvexec: unbekannter Schalter \"/execjob\"\nAufruf: cvexec"},
        {{u"--verbose"_s}, 2, "cvexec: unbekannter Schalter \"--verbose\"\nAufruf: cvexec"},
        {{u"/EXECJOB"_s, u"Gibt"_s, u"es nicht"_s}, 4, "cvexec: Auftrag \"Gibt es nicht\" nicht gefunden\n"},
        {{u"/EXECJOB"_s}, 4, "cvexec: Auftrag \"\" nicht gefunden\n"},
    };
    for (const Case& c : cases) {
        const auto r = run(u"cvexec"_s, c.args);
        ASSERT_TRUE(r.finished) << c.err;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.err;
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.constData();
    }
    const auto help = run(u"cvexec"_s, {u"--help"_s});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("/EXECJOB AUFTRAG")) << help.out.constData();
    EXPECT_TRUE(help.out.contains("/11")) << help.out.constData();
    EXPECT_TRUE(help.err.isEmpty()) << help.err.constData();
}

TEST(CvrestoreCommandLine, HelpIsGerman)
{
    cvtest::Sandbox box;
    // The child inherits this environment. LANG is unset right after the run so that later tests
    // in the process are not affected.
    qputenv("LANG", "de_DE.UTF-8");
    const auto r = run(u"cvrestore"_s, {u"--help"_s});
    qunsetenv("LANG");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* english : {"Usage:", "Options:", "Displays help", "Arguments:"})
        EXPECT_FALSE(r.out.contains(english)) << english << "\n" << r.out.constData();
    EXPECT_TRUE(r.out.contains("--restore")) << r.out.constData();
}

// An archive on a drive, given by a path relative to the working folder,
// with an entry whose name holds a line break.
class CvrestoreArchive : public ::testing::Test
{
protected:
    CvrestoreArchive()
    {
        box.setDrives(u"C=/;B=%R/B"_s);
        TRestoreHeader h;
        h.date = QDateTime(QDate(2026, 5, 2), QTime(10, 0));
        h.jobName = u"Job"_s;
        h.format = 1;
        h.mediaName = u"Platte"_s;
        h.mediaType = 1;
        h.archiveName = u"Job"_s;
        h.restorePath = u"B:\\Z\\"_s;
        h.fileIndex = u"Z.zip"_s;
        const QString folder = box.makeDir(u"B/Z"_s);
        EXPECT_TRUE(WriteRestoreHeaderFile(folder, h));
        QProcess p;
        p.start(u"/usr/bin/python3"_s,
                {u"-c"_s,
                 u"import sys, zipfile\n"
                 "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                 "z.writestr('C:/d/a.txt', 'AAAA')\n"
                 "z.writestr('C:/d/x\\ny.txt', 'XY')\n"
                 "z.close()\n"_s,
                 folder + u"/Z.zip"_s});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        // The working folder belongs to the whole process, so the fixture keeps the old one and
        // its destructor puts it back. Otherwise later tests would resolve paths against B.
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(box.path(u"B"_s));
    }
    ~CvrestoreArchive() override { QDir::setCurrent(m_oldCwd); }

    cvtest::Sandbox box;

private:
    QString m_oldCwd;
};

// "Z" resolves against the working folder B. Names are printed with backslashes, and the line
// break is printed as <0A>, so no output line may begin with "y.txt". The summary counts both
// entries.
TEST_F(CvrestoreArchive, RelativePathAndEscapedNames)
{
    const auto r = run(u"cvrestore"_s, {u"--files"_s, u"Z"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.split('\n');
    EXPECT_TRUE(lines.contains("C:\\d\\a.txt")) << r.out.constData();
    bool escaped = false;
    for (const QByteArray& l : lines) {
        EXPECT_FALSE(l.startsWith("y.txt")) << "a name split a line";
        escaped = escaped || l.startsWith("C:\\d\\x<0A>y.txt");
    }
    EXPECT_TRUE(escaped) << r.out.constData();
    EXPECT_TRUE(lines.contains("2 archivierte Datei(en)")) << r.out.constData();
}

// A target that is a file gives exit 2 with exactly one stderr line. No "Fehler" lines may appear
// for single entries, and the file's contents must be left as they were.
TEST_F(CvrestoreArchive, TargetThatIsAFileIsOneRefusal)
{
    const QString file = box.writeFile(u"out.txt"_s, "mine");
    const auto r = run(u"cvrestore"_s, {u"--restore"_s, u"Z"_s, u"--to"_s, file});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
    EXPECT_TRUE(r.err.startsWith("Das Ziel ist kein Ordner: ")) << r.err.constData();
    EXPECT_FALSE(r.out.contains("Fehler\t")) << r.out.constData();
    EXPECT_EQ(cvtest::readFile(file), "mine");
}
