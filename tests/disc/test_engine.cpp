// The disc engine against libburn pseudo-drives: image files read back with xorriso.
#include "disc/burnengine.h"
#include "disc/pseudodrive.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace cv::disc;

namespace {

// Builds an optical drive at the given burn address with an emulated capacity in bytes. The tests
// give the letter, address and capacity of each pseudo-drive this way.
cv::platform::Drive opticalDrive(QChar letter, const QString& address, qint64 capacity)
{
    cv::platform::Drive d;
    d.letter = letter;
    d.type = cv::platform::DriveType::Optical;
    d.burnAddress = address;
    d.emulatedCapacity = capacity;
    return d;
}

// Everything one write reported.
struct Recorder
{
    // Every writeStatus report is kept in order, and the last one decides whether and how the
    // write ended.
    QList<WriteProgress> statuses;
    QList<WriteError> errors;
    QStringList items;
    QList<int> eraseStatuses;

    // The connections end with the recorder, not with the engine.
    QObject context;

    // The connections use the member context object as receiver, so they are dropped when the
    // Recorder is destroyed. This lets the next-disc test create one Recorder after another on the
    // same engine.
    explicit Recorder(DiscEngine& e)
    {
        QObject::connect(&e, &DiscEngine::writeStatus, &context,
                         [this](const WriteProgress& p) { statuses.append(p); });
        QObject::connect(&e, &DiscEngine::writeError, &context,
                         [this](int, const WriteError& err) { errors.append(err); });
        QObject::connect(&e, &DiscEngine::itemAdded, &context,
                         [this](int, const QString& path) { items.append(path); });
        QObject::connect(&e, &DiscEngine::eraseStatus, &context,
                         [this](int, int status, int) { eraseStatuses.append(status); });
    }
    // A write counts as ended only once the last reported status is kWriteEndedWell or
    // kWriteEndedFailed. Until then, endStatus gives -1.
    bool writeEnded() const
    {
        return !statuses.isEmpty() &&
               (statuses.last().status == kWriteEndedWell || statuses.last().status == kWriteEndedFailed);
    }
    int endStatus() const { return writeEnded() ? statuses.last().status : -1; }
};

// The helper polls done, processing events for up to 20 ms and sleeping 5 ms per pass, so queued
// engine signals reach the Recorder. It returns false once timeoutMs, 60 s by default, has passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString xorriso(const QStringList& args)
{
    const cvtest::ProgramResult r = cvtest::runProgram(u"xorriso"_s, args);
    EXPECT_TRUE(r.finished);
    // Both output streams are joined, so callers can search xorriso's reports wherever they were
    // printed.
    return QString::fromUtf8(r.out + r.err);
}

// The files on an image, as xorriso finds them.
QStringList imageFiles(const QString& image)
{
    // With -abort_on NEVER, xorriso keeps going on problems. The -find / -type f options list only
    // regular files, one per line.
    const cvtest::ProgramResult r =
        cvtest::runProgram(u"xorriso"_s, {u"-abort_on"_s, u"NEVER"_s, u"-indev"_s, image, u"-find"_s, u"/"_s,
                                          u"-type"_s, u"f"_s});
    QStringList files;
    for (const QString& line : QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts)) {
        QString f = line.trimmed();
        // Quotes around a listed name are stripped, so '/top.dat' becomes /top.dat. The list is
        // then sorted, so comparisons do not depend on the order in the image.
        if (f.startsWith(u'\'') && f.endsWith(u'\''))
            f = f.mid(1, f.size() - 2);
        files.append(f);
    }
    files.sort();
    return files;
}

QByteArray extract(const QString& image, const QString& discPath, const QString& into)
{
    const QString out = into + u"/extracted"_s;
    // Any earlier extraction is removed first. If the extraction fails, the function then returns
    // an empty array rather than the previous file's bytes.
    QFile::remove(out);
    // The -osirrox on option enables copying from the image to disk.
    xorriso({u"-osirrox"_s, u"on"_s, u"-indev"_s, image, u"-extract"_s, discPath, out});
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class disc_engine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_pool = m_tmp.path() + u"/pool"_s;
        QDir().mkpath(m_pool);
    }
    QString write(const QString& rel, const QByteArray& data)
    {
        const QString p = m_pool + u'/' + rel;
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return p;
    }
    QString image(const QString& name = u"disc.iso"_s) const { return m_tmp.path() + u'/' + name; }

    // Lays out the pool and writes it; the engine's events are recorded.
    bool burn(BurnEngine& engine, Recorder& rec, const QString& label, DiscDevice& dev)
    {
        // The project belongs to the engine and is reused across burns. It is cleared so that a
        // layout from an earlier burn does not carry over.
        WriteProject& p = engine.writeProject();
        p.clearLayout();
        // The whole pool, subfolders included, is placed at the disc root.
        EXPECT_TRUE(p.addFolderContent(m_pool + u"/*.*"_s, u"\\"_s));
        p.setVolumeLabel(label);
        // false here means the write was refused at once, and no end event will come.
        if (!engine.startWrite(p, dev))
            return false;
        EXPECT_TRUE(waitUntil([&] { return rec.writeEnded(); }));
        return rec.endStatus() == kWriteEndedWell;
    }

    QTemporaryDir m_tmp;
    QString m_pool;
};

TEST(disc_pseudodrive, next_disc_addresses)
{
    const struct
    {
        const char16_t* base;
        int n;
        const char16_t* want;
    } cases[] = {
        {u"stdio:/tmp/disc.iso", 1, u"stdio:/tmp/disc.iso"},
        {u"stdio:/tmp/disc.iso", 2, u"stdio:/tmp/disc-2.iso"},
        {u"stdio:/tmp/disc.img", 3, u"stdio:/tmp/disc-3.img"},
        {u"stdio:/tmp/a.b/disc", 2, u"stdio:/tmp/a.b/disc-2"},
        {u"stdio:/tmp/.disc", 2, u"stdio:/tmp/.disc-2"},
        {u"/dev/sr0", 2, u"/dev/sr0"}, // a real drive keeps its address
    };
    for (const auto& c : cases)
        EXPECT_EQ(addressForDisc(QString::fromUtf16(c.base), c.n), QString::fromUtf16(c.want))
            << QString::fromUtf16(c.base).toStdString() << " " << c.n;
}

TEST_F(disc_engine, devices_are_the_optical_letters_with_their_medium)
{
    // A fixed drive is not offered as a disc device, so only the two optical letters count, in the
    // order given.
    cv::platform::Drive fixed;
    fixed.letter = u'T';
    fixed.type = cv::platform::DriveType::Fixed;
    fixed.nativeRoot = m_tmp.path();
    BurnEngine engine({fixed, opticalDrive(u'O', u"stdio:"_s + image(), 8 * 1024 * 1024),
                       opticalDrive(u'P', u"stdio:"_s + m_tmp.path() + u"/missing/disc.iso"_s, 1024 * 1024)});
    engine.initialise(0);
    ASSERT_EQ(engine.deviceCount(), 2);
    DiscDevice* o = engine.device(0);
    DiscDevice* p = engine.device(1);
    EXPECT_EQ(engine.device(2), nullptr);
    EXPECT_EQ(o->driveLetter(), u'O');
    EXPECT_EQ(p->driveLetter(), u'P');

    EXPECT_TRUE(o->usable());
    engine.readMedium(*o, -1);
    const MediumInfo info = engine.mediumInformation(*o);
    EXPECT_NE(info.mediumPresent, 0);
    EXPECT_FALSE(info.erasable); // libburn reports an image file as overwritable, never as erasable
    // Free space is counted in 2048-byte blocks: 8 MiB / 2048 = 4096.
    EXPECT_EQ(engine.freeBlocks(*o, -1), 8 * 1024 * 1024 / 2048);

    // A pseudo-drive whose folder is missing is no usable device.
    EXPECT_FALSE(p->usable());
    EXPECT_EQ(engine.mediumInformation(*p).mediumPresent, 0);
    EXPECT_EQ(engine.freeBlocks(*p, -1), 0);
}

TEST_F(disc_engine, writes_the_layout_as_an_image_with_label_and_names)
{
    // These names cover non-ASCII letters, a space and a dot file. The 300000-byte file spans many
    // blocks.
    write(u"Backups/Dokumente/Job/Restore.egg"_s, "header");
    write(u"Backups/Dokumente/Job/Users/anna/Übersicht März.txt"_s, "Inhalt ä");
    write(u"Backups/Dokumente/Job/Users/anna/.hidden"_s, "h");
    write(u"top.dat"_s, QByteArray(300000, 'x'));

    BurnEngine engine({opticalDrive(u'O', u"stdio:"_s + image(), 16 * 1024 * 1024)});
    engine.initialise(0);
    Recorder rec(engine);
    DiscDevice& dev = *engine.device(0);
    ASSERT_TRUE(dev.usable());
    ASSERT_TRUE(burn(engine, rec, u"Sicherung der Dokumente von Annä #2"_s, dev));
    engine.afterWrite(dev);

    EXPECT_TRUE(rec.errors.isEmpty());
    // itemAdded is reported once for each of the four files. The paths are in Windows form, from
    // the disc root, with backslashes.
    EXPECT_EQ(rec.items.size(), 4);
    EXPECT_TRUE(rec.items.contains(u"\\Backups\\Dokumente\\Job\\Users\\anna\\Übersicht März.txt"_s));
    EXPECT_EQ(rec.statuses.last().imageProgress, 100);

    EXPECT_EQ(
        imageFiles(image()),
        QStringList({u"/Backups/Dokumente/Job/Restore.egg"_s, u"/Backups/Dokumente/Job/Users/anna/.hidden"_s,
                     u"/Backups/Dokumente/Job/Users/anna/Übersicht März.txt"_s, u"/top.dat"_s}));
    EXPECT_EQ(extract(image(), u"/Backups/Dokumente/Job/Users/anna/Übersicht März.txt"_s, m_tmp.path()),
              QByteArray("Inhalt ä"));
    EXPECT_EQ(extract(image(), u"/top.dat"_s, m_tmp.path()), QByteArray(300000, 'x'));
    // ISO 9660 volume ids hold 32 bytes: longer labels are cut, never inside
    // a character ("ä" would take bytes 32 and 33).
    const QString pvd = xorriso({u"-indev"_s, image(), u"-pvd_info"_s});
    // The 31-byte prefix up to "Ann" fits, the two-byte "ä" would not, and everything after it,
    // including "#2", is dropped.
    EXPECT_TRUE(pvd.contains(u"Volume Id    : Sicherung der Dokumente von Ann\n"_s)) << pvd.toStdString();
}

TEST_F(disc_engine, next_disc_goes_to_a_fresh_image_and_keeps_the_first)
{
    // 4 MiB of emulated capacity is 2048 blocks, and the fresh second image must report them all
    // free.
    BurnEngine engine({opticalDrive(u'O', u"stdio:"_s + image(), 4 * 1024 * 1024)});
    engine.initialise(0);
    DiscDevice& dev = *engine.device(0);
    {
        write(u"one.txt"_s, "first disc");
        Recorder rec(engine);
        ASSERT_TRUE(burn(engine, rec, u"Job"_s, dev));
        engine.afterWrite(dev);
    }
    // one.txt is removed so the second layout holds only two.txt.
    QFile::remove(m_pool + u"/one.txt"_s);
    // beforeNextDisc moves the device to the address for disc 2, with "-2" inserted before the
    // extension, as addressForDisc does.
    engine.beforeNextDisc(dev);
    EXPECT_EQ(dev.address(), u"stdio:"_s + image(u"disc-2.iso"_s));
    engine.readMedium(dev, -1);
    EXPECT_NE(engine.mediumInformation(dev).mediumPresent, 0);
    EXPECT_EQ(engine.freeBlocks(dev, -1), 4 * 1024 * 1024 / 2048);
    {
        write(u"two.txt"_s, "second disc");
        Recorder rec(engine);
        ASSERT_TRUE(burn(engine, rec, u"Job #2"_s, dev));
        engine.afterWrite(dev);
    }
    // The second write leaves the first image as it was.
    EXPECT_EQ(imageFiles(image()), QStringList{u"/one.txt"_s});
    EXPECT_EQ(imageFiles(image(u"disc-2.iso"_s)), QStringList{u"/two.txt"_s});
}

TEST_F(disc_engine, failures_come_as_events_and_leave_no_half_image)
{
    // The image does not fit the emulated medium: a write error, status 9,
    // and an earlier image of that name is left as it was.
    {
        // 2 MiB of data cannot fit the 1 MiB medium set up just below.
        write(u"big.bin"_s, QByteArray(2 * 1024 * 1024, 'b'));
        QFile old(image());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier image");
        old.close();
        BurnEngine engine({opticalDrive(u'O', u"stdio:"_s + image(), 1024 * 1024)});
        engine.initialise(0);
        Recorder rec(engine);
        EXPECT_FALSE(burn(engine, rec, u"Job"_s, *engine.device(0)));
        EXPECT_EQ(rec.endStatus(), kWriteEndedFailed);
        ASSERT_EQ(rec.errors.size(), 1);
        // One error with code 2 is reported. Its text names the capacity in bytes.
        EXPECT_EQ(rec.errors.first().code, 2);
        EXPECT_TRUE(rec.errors.first().text.contains(u"1048576"_s)) << rec.errors.first().text.toStdString();
        QFile again(image());
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), QByteArray("earlier image"));
    }
    // Cancelled while the layout is added (a slot of itemAdded cancels):
    // status 9, no error, no image.
    {
        QFile::remove(image());
        BurnEngine engine({opticalDrive(u'O', u"stdio:"_s + image(), 64 * 1024 * 1024)});
        engine.initialise(0);
        Recorder rec(engine);
        // This connection has no context object, so it lasts as long as the engine in this block.
        // The first itemAdded cancels the write during layout.
        QObject::connect(&engine, &DiscEngine::itemAdded,
                         [&] { engine.cancelWrite(engine.writeProject(), *engine.device(0)); });
        EXPECT_FALSE(burn(engine, rec, u"Job"_s, *engine.device(0)));
        EXPECT_EQ(rec.endStatus(), kWriteEndedFailed);
        EXPECT_TRUE(rec.errors.isEmpty());
        EXPECT_FALSE(QFile::exists(image()));
    }
    // Cancelled while writing: never reported as written, no image left.
    {
        // The pool still holds big.bin from the first block, and more.bin brings it to about 26
        // MiB. That fits the 64 MiB medium, and the write is still running when cancelWrite
        // follows the start.
        write(u"more.bin"_s, QByteArray(24 * 1024 * 1024, 'm'));
        BurnEngine engine({opticalDrive(u'O', u"stdio:"_s + image(), 64 * 1024 * 1024)});
        engine.initialise(0);
        Recorder rec(engine);
        DiscDevice& dev = *engine.device(0);
        WriteProject& p = engine.writeProject();
        ASSERT_TRUE(p.addFolderContent(m_pool + u"/*.*"_s, u"\\"_s));
        ASSERT_TRUE(engine.startWrite(p, dev));
        // busy is true right after a successful start and false again once the failed end has been
        // reported.
        EXPECT_TRUE(engine.busy());
        engine.cancelWrite(p, dev);
        ASSERT_TRUE(waitUntil([&] { return rec.writeEnded(); }));
        EXPECT_EQ(rec.endStatus(), kWriteEndedFailed);
        EXPECT_TRUE(rec.errors.isEmpty());
        EXPECT_FALSE(engine.busy());
        EXPECT_FALSE(QFile::exists(image()));
    }
}

TEST_F(disc_engine, erase_and_write_never_report_synchronously)
{
    // The caller sets its busy flag after starting; an end reported inside
    // the call would be lost and the caller would wait for ever.
    write(u"a.txt"_s, "a");
    BurnEngine engine({opticalDrive(u'O', u"stdio:"_s + image(), 4 * 1024 * 1024)});
    engine.initialise(0);
    Recorder rec(engine);
    DiscDevice& dev = *engine.device(0);
    ASSERT_TRUE(dev.usable());

    // An erase is started in the mode the engine chooses for the device. No erase status may exist
    // right after the call, which shows the end comes later through the event loop.
    engine.erase(dev, -1, engine.eraseMode(dev));
    EXPECT_TRUE(rec.eraseStatuses.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !rec.eraseStatuses.isEmpty(); }));
    EXPECT_EQ(rec.eraseStatuses.last(), kEraseEndedFailed); // an image file cannot be blanked

    WriteProject& p = engine.writeProject();
    p.clearLayout();
    ASSERT_TRUE(p.addFolderContent(m_pool + u"/*.*"_s, u"\\"_s));
    ASSERT_TRUE(engine.startWrite(p, dev));
    // Right after startWrite returns true, no end may have been reported yet.
    EXPECT_FALSE(rec.writeEnded());
    // A second start while one runs is refused.
    EXPECT_FALSE(engine.startWrite(p, dev));
    ASSERT_TRUE(waitUntil([&] { return rec.writeEnded(); }));
    EXPECT_EQ(rec.endStatus(), kWriteEndedWell);
}

TEST_F(disc_engine, layout_takes_windows_form_and_masks)
{
    cvtest::Sandbox box;
    box.setDrives(u"C=/;T=%R/T"_s);
    box.writeFile(u"T/pool/keep.txt"_s, "k");
    box.writeFile(u"T/pool/skip.log"_s, "s");
    WriteProject p;
    // Both a missing folder and an unknown drive letter make addFolderContent return false.
    EXPECT_FALSE(p.addFolderContent(u"T:\\nowhere\\*.*"_s, u"\\"_s));
    EXPECT_FALSE(p.addFolderContent(u"Q:\\pool\\*.*"_s, u"\\"_s)); // no such letter
    // The *.txt mask keeps only keep.txt, and the \Sub target places it under /Sub. A project
    // built outside the engine can be passed to startWrite.
    ASSERT_TRUE(p.addFolderContent(u"T:\\pool\\*.txt"_s, u"\\Sub"_s));
    BurnEngine engine({opticalDrive(u'O', u"stdio:"_s + image(), 4 * 1024 * 1024)});
    engine.initialise(0);
    Recorder rec(engine);
    ASSERT_TRUE(engine.startWrite(p, *engine.device(0)));
    ASSERT_TRUE(waitUntil([&] { return rec.writeEnded(); }));
    EXPECT_EQ(rec.endStatus(), kWriteEndedWell);
    EXPECT_EQ(imageFiles(image()), QStringList{u"/Sub/keep.txt"_s});
}

} // namespace
