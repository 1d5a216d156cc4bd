#include "platform/filetimes.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace cv::platform;
using namespace Qt::Literals::StringLiterals;

TEST(FileTimes, FileCopiedInWithOldMtimeStillCountsAsNew)
{
    // Drive T in the lookup below reaches the sandbox's T folder, where writeFile puts the file;
    // the expected old time depends on that.
    cvtest::Sandbox sandbox;
    const QString native = sandbox.writeFile(u"T/old.txt"_s, "x");
    const QDateTime old(QDate(2001, 6, 1), QTime(12, 0), Qt::LocalTime);
    struct utimbuf times
    {
    };
    // Setting both times to a moment long past mimics a copy that keeps its source's write time.
    // utime also moves the inode change time to now, and that change time is what marks the file
    // as new.
    times.actime = times.modtime = old.toSecsSinceEpoch();
    ASSERT_EQ(::utime(QFile::encodeName(native).constData(), &times), 0);

    const auto t = fileTimes(u"T:\\old.txt"_s);
    ASSERT_TRUE(t.has_value());
    // The last-write time comes back exactly as set and in local time, since utime stored whole
    // seconds.
    EXPECT_EQ(t->lastWrite, old);
    EXPECT_EQ(t->lastWrite.timeSpec(), Qt::LocalTime);
    const QDateTime now = QDateTime::currentDateTime();
    // Change and creation times must lie within a minute of now, so a file copied in with an old
    // write time still looks new; the change time may not be earlier than either of the other two.
    EXPECT_LE(qAbs(t->change.secsTo(now)), 60);
    EXPECT_LE(qAbs(t->creation.secsTo(now)), 60);
    EXPECT_GE(t->change, t->lastWrite);
    EXPECT_GE(t->change, t->creation);
}

TEST(FileTimes, MissingFileHasNone)
{
    cvtest::Sandbox sandbox;
    // A missing file and a drive letter with no mapping both give no value, not a zero time.
    EXPECT_FALSE(fileTimes(u"T:\\missing.txt"_s).has_value());
    EXPECT_FALSE(fileTimes(u"Q:\\unmapped.txt"_s).has_value());
}

namespace {

// Sets only the modification time, to the nanosecond: UTIME_OMIT leaves the access time alone, and
// base + 123456789 splits into 1600000000 s and 123456789 ns. Flags 0 makes utimensat follow a
// symbolic link.
void setMtimeNs(const QString& native, qint64 ns)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native).constData(), times, 0), 0)
        << native.toStdString();
}

} // namespace

// The folder descriptor is reused only within its folder: equal names in
// other folders, misses and folders that appear later all give the truth.
TEST(FolderStat, FolderAfterFolderLikeAStat)
{
    cvtest::Sandbox sandbox;
    // The offsets below differ in the nanosecond digits, and one lies seven seconds earlier, so a
    // reading from the wrong file or a rounded reading would show.
    const qint64 base = 1600000000LL * 1000000000LL;
    const QString a1 = sandbox.writeFile(u"a/same.txt"_s, "1");
    const QString a2 = sandbox.writeFile(u"a/other.txt"_s, "2");
    const QString b1 = sandbox.writeFile(u"b/same.txt"_s, "3");
    setMtimeNs(a1, base + 123456789);
    setMtimeNs(a2, base + 5);
    setMtimeNs(b1, base - 7000000000LL);
    const QString link = sandbox.path(u"b/link.txt"_s);
    // The link in folder b points at a1 in folder a, so its expected time is a1's, read through
    // the link.
    ASSERT_EQ(::symlink(QFile::encodeName(a1).constData(), QFile::encodeName(link).constData()), 0);
    // Named but not created yet: the first lookup must miss, and the one after mkpath must
    // succeed.
    const QString later = sandbox.path(u"later/"_s);

    // One FolderStat serves every case in order, so each expectation also checks that state from
    // the previous call does not carry into the next.
    FolderStat stat;
    const struct
    {
        QString path;
        std::optional<qint64> expected;
    } cases[] = {
        {a1, base + 123456789},
        {sandbox.path(u"a/missing.txt"_s), std::nullopt},
        {a2, base + 5},
        {b1, base - 7000000000LL}, // same name, next folder
        {link, base + 123456789},  // a link gives its target's time
        {sandbox.path(u"b/"_s), std::nullopt},
        {later + u"x.txt"_s, std::nullopt},
        {a1, base + 123456789}, // back to the first folder
    };
    // Results compare as optionals, so a miss must be nullopt and not a zero time; the path b/
    // names no file and gives none as well.
    for (const auto& c : cases)
        EXPECT_EQ(stat.modificationNs(c.path), c.expected) << c.path.toStdString();

    // A folder missing at one call and created before the next is found.
    ASSERT_TRUE(QDir().mkpath(later));
    const QString x = sandbox.writeFile(u"later/x.txt"_s, "x");
    setMtimeNs(x, base);
    EXPECT_EQ(stat.modificationNs(x), base);
    // An empty path gives none.
    EXPECT_EQ(stat.modificationNs(QString()), std::nullopt);
}

// Names encoded into one reused buffer: a shorter name after a longer one
// must not keep the longer one's tail, and non-ASCII names take the file
// system's encoding.
TEST(FolderStat, EncodedNamesInAReusedBuffer)
{
    cvtest::Sandbox sandbox;
    const qint64 base = 1600000000LL * 1000000000LL;
    // The order matters: ab follows a longer non-ASCII name, and ü follows a name outside the
    // Basic Multilingual Plane, so a buffer that kept old bytes would give a wrong name.
    const struct
    {
        QString name;
        qint64 mtime;
    } files[] = {{u"a-long-name.txt"_s, base + 1}, {u"\u00e4\u00f6.txt"_s, base + 2}, {u"ab"_s, base + 3},
                 {u"\U00010400\u20ac"_s, base + 4}, {u"\u00fc"_s, base + 5}};
    for (const auto& f : files)
        setMtimeNs(sandbox.writeFile(u"d/"_s + f.name, "x"), f.mtime);
    // The folder goes in already encoded; only the name is encoded again for each file.
    const QByteArray folder = QFile::encodeName(sandbox.path(u"d/"_s));

    FolderStat stat;
    QByteArray name;
    for (const auto& f : files) {
        // encodeNameInto rewrites the same QByteArray on each pass and must give exactly what
        // QFile::encodeName gives, length included.
        encodeNameInto(name, f.name);
        EXPECT_EQ(name, QFile::encodeName(f.name));
        EXPECT_EQ(stat.modificationNs(folder, name), f.mtime) << f.name.toStdString();
    }
    // No file is named a, so this lookup must miss.
    encodeNameInto(name, u"a"_s);
    EXPECT_EQ(stat.modificationNs(folder, name), std::nullopt);
    // An empty name or an empty folder gives none, even though ab exists in d.
    EXPECT_EQ(stat.modificationNs(folder, QByteArray()), std::nullopt);
    EXPECT_EQ(stat.modificationNs(QByteArrayView(), QByteArray("ab")), std::nullopt);
}

TEST(FileTime, KnownValuesAndRoundTrips)
{
    const QDateTime unixEpoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    // 116444736000000000 is the count of 100-nanosecond ticks from 1601 to 1970 UTC, the offset
    // between the two epochs.
    EXPECT_EQ(toFileTime(unixEpoch), 116444736000000000LL);
    EXPECT_EQ(toFileTime(QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC)), 0);
    // Instants before 1601 and an invalid date-time give 0, not a negative count.
    EXPECT_EQ(toFileTime(QDateTime(QDate(1600, 12, 31), QTime(23, 0), Qt::UTC)), 0);
    EXPECT_EQ(toFileTime(QDateTime()), 0);
    // A negative tick count gives an invalid date-time.
    EXPECT_FALSE(fromFileTime(-1).isValid());

    // Results come back in local time but compare equal by instant, since QDateTime compares
    // across time specs.
    const QDateTime back = fromFileTime(116444736000000000LL);
    EXPECT_EQ(back.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back, unixEpoch); // the same instant

    // Round trips keep milliseconds, both time specs, dates far from 1970 on either side, and a
    // leap day in a century year.
    for (const QDateTime& t : {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime),
                               QDateTime(QDate(2024, 3, 31), QTime(2, 30, 0, 5), Qt::UTC),
                               QDateTime(QDate(1650, 7, 1), QTime(1, 2, 3), Qt::UTC),
                               QDateTime(QDate(2400, 2, 29), QTime(0, 0, 1), Qt::LocalTime)}) {
        EXPECT_EQ(fromFileTime(toFileTime(t)), t) << t.toString(Qt::ISODateWithMs).toStdString();
    }
    // Sub-millisecond ticks fall to the earlier millisecond.
    EXPECT_EQ(fromFileTime(116444736000000000LL + 9999), unixEpoch);
    // 9999 ticks is 0.9999 ms, so the line above truncates to the epoch; one tick before the epoch
    // goes down a whole millisecond, not toward zero.
    EXPECT_EQ(fromFileTime(116444736000000000LL - 1), unixEpoch.addMSecs(-1));
}

TEST(DosDateTime, KnownValuesAndRoundTrips)
{
    const QDateTime known(QDate(2013, 5, 2), QTime(10, 8, 24), Qt::LocalTime);
    // The date half 0x42A2 packs year minus 1980 (33) shifted by 9, month 5 shifted by 5 and day
    // 2. The time half 0x510C packs hour 10 shifted by 11, minute 8 shifted by 5 and seconds
    // halved (12).
    EXPECT_EQ(toDosDateTime(known), 0x42A2510Cu);
    EXPECT_EQ(fromDosDateTime(0x42A2510Cu), known);

    // Odd seconds fall to the even second before.
    EXPECT_EQ(fromDosDateTime(toDosDateTime(known.addSecs(1))), known);
    // Local wall-clock fields, whatever zone the date-time was given in.
    EXPECT_EQ(toDosDateTime(known.toUTC()), 0x42A2510Cu);

    // Round trips at both ends of the range the 7-bit year field allows, 1980 and 1980 + 127 =
    // 2107, and on a leap day.
    for (const QDateTime& t : {QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime),
                               QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58), Qt::LocalTime),
                               QDateTime(QDate(2000, 2, 29), QTime(12, 34, 56), Qt::LocalTime)})
        EXPECT_EQ(fromDosDateTime(toDosDateTime(t)), t) << t.toString(Qt::ISODate).toStdString();

    // Date-times outside that range, and an invalid one, give 0, which fromDosDateTime treats as
    // invalid because its month is 0.
    EXPECT_EQ(toDosDateTime(QDateTime(QDate(1979, 12, 31), QTime(23, 59), Qt::LocalTime)), 0u);
    EXPECT_EQ(toDosDateTime(QDateTime(QDate(2108, 1, 1), QTime(0, 0), Qt::LocalTime)), 0u);
    EXPECT_EQ(toDosDateTime(QDateTime()), 0u);
    EXPECT_FALSE(fromDosDateTime(0).isValid());                           // month 0
    // 0x21 in the date half is year 0, month 1, day 1, a valid date, so only the hour field makes
    // this invalid.
    EXPECT_FALSE(fromDosDateTime((0x21u << 16) | (24u << 11)).isValid()); // hour 24
}
