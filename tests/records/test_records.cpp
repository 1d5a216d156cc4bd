// Formats of the protocol, the archive index and the version store.
#include "platform/clock.h"
#include "records/archiveindex.h"
#include "records/protocolformat.h"
#include "records/versionrecord.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::readFile;

// The example instant of the protocol format, in local time; every line parsed below begins with
// its eight hex digits 51823920.
const QDateTime kMay2{QDate(2013, 5, 2), QTime(10, 0, 0)};

} // namespace

TEST(ProtocolLine, BytesOfALine)
{
    struct Case
    {
        TProtocolLevel level;
        QString text;
        QByteArray bytes;
    };
    // Each line is eight hex digits of the wall-clock time, one level digit, the text in UTF-8 and
    // CR LF. These cases show History as 4, Error as 2, Duplication as 3 and JobEnd as 7.
    const Case cases[] = {
        {TProtocolLevel::History, u"Datensicherung manuell abgebrochen"_s,
         "514D1B404Datensicherung manuell abgebrochen\r\n"},
        // UTF-8 without BOM; the no-break space stays as the file mark.
        {TProtocolLevel::Error, u"Datei konnte nicht verarbeitet werden:\u00A0C:\\Bü.txt"_s,
         "514D1B402Datei konnte nicht verarbeitet werden:\xC2\xA0" "C:\\B\xC3\xBC.txt\r\n"},
        // Line breaks and other controls in a text would tear the line.
        {TProtocolLevel::Duplication, u"C:\\a\r\nb\tc"_s, "514D1B403C:\\a<0D><0A>b<09>c\r\n"},
        {TProtocolLevel::JobEnd, u"%"_s, "514D1B407%\r\n"},
    };
    const QDateTime t(QDate(2013, 3, 23), QTime(3, 2, 24)); // wall clock 0x514D1B40 as if UTC
    // ProtocolLineSize must equal the formatted byte count, so each escape counts as its four
    // characters, as <0D> does for a CR.
    for (const Case& c : cases) {
        EXPECT_EQ(FormatProtocolLine(t, c.level, c.text), c.bytes) << c.text.toStdString();
        // The size known beforehand, for making room at once.
        EXPECT_EQ(ProtocolLineSize(c.text), c.bytes.size()) << c.text.toStdString();
    }
    // Characters of four, three and two UTF-8 bytes, the Unicode line separator, next-line and
    // DEL, plus an empty text, check that the size stays in step with whatever the formatter
    // escapes.
    for (const QString& text : {u"\U00010400 \u20AC \u2028 \u0085 \u007F"_s, QString()})
        EXPECT_EQ(ProtocolLineSize(text), FormatProtocolLine(t, TProtocolLevel::Other, text).size());
    // The example of the format: 10:00:00 on 2 May 2013.
    EXPECT_TRUE(FormatProtocolLine(kMay2, TProtocolLevel::History, u"x"_s).startsWith("518239204x"));
}

TEST(ProtocolLine, EscapedNamesStayDistinct)
{
    // A name holding "\" or ">" must neither look like a folder level nor
    // collide with a name that literally holds the escape text.
    EXPECT_EQ(EscapeNameForProtocol(u"a\\b"_s), u"a<5C>b"_s);
    // Here only the '>' is escaped, as <3E>, so a literal <5C> no longer reads as an escaped
    // backslash.
    EXPECT_EQ(EscapeNameForProtocol(u"a<5C>b"_s), u"a<5C<3E>b"_s);
    EXPECT_EQ(EscapeNameForProtocol(u"x\ny"_s), u"x<0A>y"_s);
}

TEST(ProtocolLine, Parse)
{
    struct Case
    {
        QString line;
        bool ok;
        int level;
        QString text;
        QString fileName;
    };
    // A line needs eight hex digits and a level digit: level 0, a letter in the level place, a
    // non-hex time digit or a short line are refused, and level 9 with empty text is accepted.
    // fileName is the text after the first no-break space; in the level-3 case it is the whole
    // text.
    const Case cases[] = {
        {u"518239204Datensicherung"_s, true, 4, u"Datensicherung"_s, {}},
        {u"518239202Fehler:\u00A0C:\\a\u00A0b.txt"_s, true, 2, u"Fehler:\u00A0C:\\a\u00A0b.txt"_s, u"C:\\a\u00A0b.txt"_s},
        {u"518239203C:\\x.txt"_s, true, 3, u"C:\\x.txt"_s, u"C:\\x.txt"_s},
        {u"51823920a"_s, false, 0, {}, {}},
        {u"518239200text"_s, false, 0, {}, {}},
        {u"5182392G4text"_s, false, 0, {}, {}},
        {u"51823920"_s, false, 0, {}, {}},
        {u"518239209"_s, true, 9, {}, {}},
    };
    for (const Case& c : cases) {
        const auto p = ParseProtocolLine(c.line);
        ASSERT_EQ(p.has_value(), c.ok) << c.line.toStdString();
        if (!p)
            continue;
        EXPECT_EQ(p->level, c.level);
        EXPECT_EQ(p->text, c.text);
        EXPECT_EQ(p->fileName(), c.fileName);
        // The time is read back from the hex digits as the local wall clock, matching the local
        // kMay2.
        EXPECT_EQ(p->time(), kMay2);
    }
}

TEST(ProtocolFile, AppendsAndReadsCompleteLinesOnly)
{
    cvtest::Sandbox box;
    const QString file = box.path(u"2013-05-02.csl"_s);
    ASSERT_TRUE(AppendProtocolFile(file, FormatProtocolLine(kMay2, TProtocolLevel::Other, u"eins"_s)));
    // The garbage line and the unfinished last line without CR LF are written on purpose; reading
    // keeps only the two well-formed lines.
    ASSERT_TRUE(AppendProtocolFile(file, FormatProtocolLine(kMay2, TProtocolLevel::System, u"zwei"_s)
                                             + "garbage line\r\n" + "518239204unfinished"));
    const QByteArray bytes = readFile(file);
    EXPECT_TRUE(bytes.startsWith("518239205eins\r\n")) << "no byte-order mark, CR LF";
    const QList<TProtocolLine> lines = ReadProtocolFile(file);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, u"eins"_s);
    EXPECT_EQ(lines[1].level, 1);
    // Appending fails, rather than creating folders, when the file's folder does not exist.
    EXPECT_FALSE(AppendProtocolFile(box.path(u"missing/dir/x.csl"_s), "x\r\n"));
}

TEST(ProtocolFile, TwoProcessesAppendingLoseAndTearNothing)
{
    cvtest::Sandbox box;
    const QString file = box.path(u"day.csl"_s);
    // The helper appends one line per call, 500 lines of 5000 padding characters from each of two
    // processes at once.
    const QString helper = cvtest::programPath(u"records_recordwriter"_s);
    // Lines longer than a pipe buffer: only the lock keeps them whole.
    QProcess a, b;
    a.start(helper, {u"protocol"_s, file, u"A"_s, u"500"_s, u"5000"_s});
    b.start(helper, {u"protocol"_s, file, u"B"_s, u"500"_s, u"5000"_s});
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);

    const QByteArray bytes = readFile(file);
    const QList<QByteArray> raw = bytes.split('\n');
    // Splitting on LF leaves the CR at the end of each of the 1000 lines and one empty piece after
    // the last LF.
    ASSERT_EQ(raw.size(), 1001); // 1000 lines and the empty rest
    // Each line must be whole: hex time, level 4, tag A or B, its index and exactly 5000 x's. The
    // set of tag and index pairs then shows that no line was lost or doubled.
    static const QRegularExpression shape(u"^[0-9A-F]{8}4([AB])-(\\d+)-x{5000}\r$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto m = shape.match(QString::fromUtf8(raw[i]));
        ASSERT_TRUE(m.hasMatch()) << "torn line " << i;
        seen.insert(m.captured(1) + m.captured(2));
    }
    EXPECT_EQ(seen.size(), 1000);
}

TEST(ArchiveIndex, IdsPerFolderAndFileEncoding)
{
    cvtest::Sandbox box;
    const QString index = box.path(u"Index.dat"_s);
    const QString id1 = GetArchiveId(index, u"T:\\Backups\\Job1\\"_s);
    const QString id2 = GetArchiveId(index, u"T:\\Backups\\Job2\\"_s); // same second: waits
    // Ids are eight uppercase hex digits and grow, so an id asked for in the same second as the
    // one before comes out larger; asking again for a known folder gives its old id.
    static const QRegularExpression hex8(u"^[0-9A-F]{8}$"_s);
    ASSERT_TRUE(hex8.match(id1).hasMatch());
    ASSERT_TRUE(hex8.match(id2).hasMatch());
    EXPECT_GT(id2.toUInt(nullptr, 16), id1.toUInt(nullptr, 16));
    EXPECT_EQ(GetArchiveId(index, u"T:\\Backups\\Job1\\"_s), id1);
    // Folders compare exactly.
    const QString id3 = GetArchiveId(index, u"T:\\backups\\Job1\\"_s);
    EXPECT_NE(id3, id1);

    // The index is UTF-16 little-endian with the FF FE mark. Its [*] section comes first, with one
    // id=folder line per folder ending in CR LF.
    const QByteArray bytes = readFile(index);
    const QByteArray bom("\xFF\xFE", 2);
    ASSERT_TRUE(bytes.startsWith(bom));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith(u"[*]\r\n"_s + id1 + u"=T:\\Backups\\Job1\\\r\n"_s)) << text.toStdString();
}

TEST(ArchiveIndex, TwoProcessesInTheSameSecondGetDistinctIds)
{
    cvtest::Sandbox box;
    const QString index = box.path(u"Index.dat"_s);
    const QString helper = cvtest::programPath(u"records_recordwriter"_s);
    // Both helpers spin until this moment 700 ms ahead, so their requests fall into the same
    // second and must still get distinct ids.
    const QString start = QString::number(QDateTime::currentMSecsSinceEpoch() + 700);
    QProcess a, b;
    a.start(helper, {u"archiveid"_s, index, u"T:\\A\\"_s, start});
    b.start(helper, {u"archiveid"_s, index, u"T:\\B\\"_s, start});
    ASSERT_TRUE(a.waitForFinished(30000));
    ASSERT_TRUE(b.waitForFinished(30000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);
    const QString idA = QString::fromLatin1(a.readAllStandardOutput()).trimmed();
    const QString idB = QString::fromLatin1(b.readAllStandardOutput()).trimmed();
    EXPECT_NE(idA, idB);
    const QList<TArchiveRecord> none = ReadArchiveIndex(index); // no statistics yet: skipped
    EXPECT_TRUE(none.isEmpty());
    // The raw [*] section still maps each id to its folder.
    const TIniFile ini(index);
    EXPECT_EQ(ini.ReadString(u"*", idA), u"T:\\A\\"_s);
    EXPECT_EQ(ini.ReadString(u"*", idB), u"T:\\B\\"_s);
}

TEST(ArchiveIndex, CompleteRunKeys)
{
    cvtest::Sandbox box;
    const QString index = box.path(u"Index.dat"_s);
    const QString id = GetArchiveId(index, u"T:\\Backups\\Fotos\\"_s);
    ASSERT_FALSE(id.isEmpty());

    struct Run
    {
        int mode;
        int day;
        bool lastIsFull; // Date equals DateC afterwards
        int fullDay;     // the day the C keys name afterwards
    };
    // First incremental run writes C; a full run overwrites it; a later
    // incremental run leaves it.
    const Run runs[] = {{3, 1, true, 1}, {2, 2, true, 2}, {3, 3, false, 2}, {1, 4, false, 2}};
    for (const Run& r : runs) {
        // Each run writes the statistics of one job start; file count and processed size scale
        // with the day, so the values show which run each set of keys came from.
        TArchiveStats s;
        s.archiveId = id;
        s.jobStart = QDateTime(QDate(2024, 1, r.day), QTime(12, 0));
        s.jobName = u"Fotos"_s;
        s.category = 0;
        s.format = 1;
        s.mediaName = u"Festplatte"_s;
        s.mediaType = 1;
        s.fileCount = 10 * r.day;
        s.processedCount = r.day;
        s.processedSize = 0x1F4 * r.day;
        s.errorCount = 0;
        s.durationMs = 3723004; // 1 h 2 min 3.004 s
        s.backupMode = r.mode;
        ASSERT_TRUE(WriteArchiveIndexEntry(index, s));

        // The last keys always follow the latest run, while lastFull keeps the run the C keys were
        // last written by; a file count of 10 times fullDay shows which one.
        const QList<TArchiveRecord> all = ReadArchiveIndex(index);
        ASSERT_EQ(all.size(), 1);
        const TArchiveRecord& rec = all[0];
        EXPECT_EQ(rec.lastRunWasFull(), r.lastIsFull) << "run on day " << r.day;
        EXPECT_EQ(rec.lastFull.date.date().day(), r.fullDay);
        EXPECT_EQ(rec.last.processedSize, 0x1F4 * r.day);
        EXPECT_EQ(rec.last.durationMs, 3723004);
        EXPECT_EQ(rec.lastFull.fileCount, 10 * r.fullDay);
    }
    const TIniFile ini(index);
    // The duration 3723004 ms is stored as hours, minutes, seconds and milliseconds: 01, 02, 03,
    // 004. The last run's processed size, 500 × 4 = 2000, is stored in hex without padding as 7D0.
    EXPECT_EQ(ini.ReadString(id, u"ExecDuration"), u"010203004"_s);
    EXPECT_EQ(ini.ReadString(id, u"ProcessedSize"), u"7D0"_s);
    EXPECT_EQ(ini.ReadSection(id).first(), u"Date"_s);

    // Deleting the entry removes the id's whole section.
    ASSERT_TRUE(DeleteArchiveIndexEntry(index, id));
    EXPECT_TRUE(ReadArchiveIndex(index).isEmpty());
    EXPECT_FALSE(ini.SectionExists(id));
}

TEST(VersionRecord, EncodeDecode)
{
    const QDateTime utc(QDate(2013, 5, 2), QTime(10, 0), QTimeZone::utc());
    // 100-nanosecond ticks since 1601 UTC, the same count as the platform conversion.
    const quint64 ft = FileTimeFromDateTime(utc);
    EXPECT_EQ(ft, 130119624000000000ULL);
    // Low half of the time first.
    EXPECT_EQ(EncodeVersionRecord(ft, 1234567), u"CED3D00001CE471B000000000012D687"_s);
    // Thirty-two hex digits: eight for the low half of the time, eight for the high half, then
    // sixteen for the size, so 000000000012D687 is 1234567.
    const auto rec = DecodeVersionRecord(u"CED3D00001CE471B000000000012D687");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->fileTime, ft);
    EXPECT_EQ(rec->size, 1234567);
    EXPECT_EQ(rec->lastWriteLocal().toUTC(), utc);
    // A record one digit short, or with one non-hex digit, is refused; a zero time gives an
    // invalid date-time.
    EXPECT_FALSE(DecodeVersionRecord(u"CED3D00001CE471B000000000012D68"));
    EXPECT_FALSE(DecodeVersionRecord(u"CED3D00001CE471B000000000012D68X"));
    EXPECT_FALSE(DateTimeFromFileTime(0).isValid());
    // A damaged store may hold a high half beyond the signed range.
    const auto wild = DecodeVersionRecord(u"00000000800000000000000000000000");
    // The high half 80000000 sets the top bit, so the time is beyond the signed range; the record
    // still decodes, but its local time is invalid.
    ASSERT_TRUE(wild);
    EXPECT_FALSE(wild->lastWriteLocal().isValid());
}

TEST(VersionRecord, ChainReplacesInPlaceAndAppends)
{
    const QString r1 = QString(32, u'1');
    const QString r2 = QString(32, u'2');
    const QString r3 = QString(32, u'3');
    // A chain is a run of '#', an eight-character archive id and its 32-character record. Setting
    // an existing id replaces its record in place and keeps the order, while a new id is appended.
    QString chain = SetVersionEntry(QString(), u"00000001"_s, r1);
    chain = SetVersionEntry(chain, u"00000002"_s, r2);
    EXPECT_EQ(chain, u"#00000001"_s + r1 + u"#00000002"_s + r2);
    chain = SetVersionEntry(chain, u"00000001"_s, r3);
    EXPECT_EQ(chain, u"#00000001"_s + r3 + u"#00000002"_s + r2);
    const QList<TVersionEntry> entries = ParseVersionChain(chain);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].archiveId, u"00000001"_s);
    EXPECT_EQ(entries[0].record, r3);
    EXPECT_EQ(entries[1].archiveId, u"00000002"_s);
}
