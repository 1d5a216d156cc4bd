// Reading disc images without mounting them: names, sizes and times come
// from the image, files come out whole or not at all.
#include "disc/burnengine.h"
#include "disc/isoreader.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using namespace cv::disc;
using namespace Qt::StringLiterals;

namespace {

// This fixed modification time is set on every source file, so times read back from the image and
// from extracted files can be compared exactly.
constexpr qint64 kTime = 1700000000;

// An image of the sandbox folder "tree", made by xorriso.
struct ImageFixture
{
    // The -padding 0 option ends the image right after the last file's data, which the cut-off
    // test relies on. The -map option copies the tree folder to the image root.
    ImageFixture()
    {
        put(u"Backups/Job/Restore.egg"_s, "header");
        put(u"Backups/Job/Übersicht März.txt"_s, "Inhalt ä");
        put(u"big.bin"_s, QByteArray(3 * 65536 + 17, 'b'));
        image = box.path(u"disc.iso"_s);
        const cvtest::ProgramResult r = cvtest::runProgram(
            u"xorriso"_s, {u"-padding"_s, u"0"_s, u"-outdev"_s, image, u"-map"_s, box.path(u"tree"_s), u"/"_s});
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.toStdString();
    }
    void put(const QString& rel, const QByteArray& data)
    {
        const QString native = box.writeFile(u"tree/"_s + rel, data);
        struct utimbuf t{};
        t.actime = t.modtime = time_t(kTime);
        ASSERT_EQ(::utime(QFile::encodeName(native).constData(), &t), 0);
    }
    // Hidden files are included, so any temporary file left in out by a failed extraction shows up
    // here.
    QStringList leftovers() const { return QDir(box.path(u"out"_s)).entryList(QDir::Files | QDir::Hidden); }

    cvtest::Sandbox box;
    QString image;
};

TEST(IsoReader, ListsAndExtractsWithNamesAndTimes)
{
    ImageFixture f;
    const auto reader = IsoReader::open(f.image);
    ASSERT_TRUE(reader);
    QStringList names;
    // list takes a backslash path and returns the folder's entries. A "/" is appended to folder
    // names, and none is expected here.
    for (const IsoReader::Entry& e : reader->list(u"Backups\\Job"_s))
        names.append(e.name + (e.directory ? u"/"_s : QString()));
    names.sort();
    EXPECT_EQ(names, QStringList({u"Restore.egg"_s, u"Übersicht März.txt"_s}));

    // stat accepts a leading slash and reports the exact size, 3 * 65536 + 17 = 196625 bytes.
    const auto st = reader->stat(u"/big.bin"_s);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->size, 3 * 65536 + 17);
    EXPECT_EQ(st->modified.toSecsSinceEpoch(), kTime);

    const QString out = f.box.makeDir(u"out"_s) + u"/m.txt"_s;
    // Forward slashes without a leading slash are accepted too. The extracted file also gets the
    // image's modification time.
    ASSERT_TRUE(reader->extract(u"Backups/Job/Übersicht März.txt"_s, out));
    EXPECT_EQ(cvtest::readFile(out), QByteArray("Inhalt ä"));
    EXPECT_EQ(QFileInfo(out).lastModified().toSecsSinceEpoch(), kTime);

    QString error;
    // A missing file gives false and fills the error text.
    EXPECT_FALSE(reader->extract(u"Backups/Job/fehlt.txt"_s, f.box.path(u"out/x"_s), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(reader->extract(u"Backups"_s, f.box.path(u"out/y"_s))) << "a folder is no file";
    // Only the successful extraction remains in out, so neither failure left a file behind.
    EXPECT_EQ(f.leftovers(), QStringList{u"m.txt"_s});
}

TEST(IsoReader, ACutOffImageLeavesNothingBehind)
{
    ImageFixture f;
    // Cut inside big.bin, the last file in the image (no padding after it).
    const qint64 size = QFileInfo(f.image).size();
    // 131072 bytes are cut from the end, inside big.bin's 196625 bytes of data. The folders before
    // it stay readable, so open still succeeds.
    ASSERT_EQ(::truncate(QFile::encodeName(f.image).constData(), size - 2 * 65536), 0);
    const auto reader = IsoReader::open(f.image);
    ASSERT_TRUE(reader);
    f.box.makeDir(u"out"_s);
    QString error;
    EXPECT_FALSE(reader->extract(u"big.bin"_s, f.box.path(u"out/big.bin"_s), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(f.leftovers().isEmpty());

    EXPECT_FALSE(IsoReader::open(f.box.path(u"fehlt.iso"_s)));
    // A file that does not exist and 70000 bytes of 'x' are both refused by open.
    EXPECT_FALSE(IsoReader::open(f.box.writeFile(u"kein.iso"_s, QByteArray(70000, 'x'))));
}

TEST(IsoReader, ABurnEngineComingAndGoingLeavesAnOpenReaderWorking)
{
    ImageFixture f;
    const auto reader = IsoReader::open(f.image);
    ASSERT_TRUE(reader);
    {
        cv::platform::Drive d;
        d.letter = u'O';
        d.type = cv::platform::DriveType::Optical;
        d.burnAddress = u"stdio:"_s + f.box.path(u"other.iso"_s);
        d.emulatedCapacity = 4 * 1024 * 1024;
        // A burn engine is created, initialised and destroyed inside this block, and the reader
        // opened before it must still extract afterwards.
        BurnEngine engine({d});
        engine.initialise(0);
    }
    const QString out = f.box.makeDir(u"out"_s) + u"/big.bin"_s;
    ASSERT_TRUE(reader->extract(u"big.bin"_s, out));
    EXPECT_EQ(cvtest::readFile(out), QByteArray(3 * 65536 + 17, 'b'));
}

} // namespace
