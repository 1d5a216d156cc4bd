// The protocol page's rules without a window: the day file, the filters,
// the error indicator, the search, re-reading and the HTML export.
#include "jobmodel/hexcodes.h"
#include "manager/model/protocolexport.h"
#include "manager/model/protocolview.h"
#include "records/protocolformat.h"
#include "testsupport/sandbox.h"

#include <QFile>
#include <QStringDecoder>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Every fixture line is on 2.5.2013, matching the day file name used by writeDay.
const QDateTime kNoon(QDate(2013, 5, 2), QTime(12, 0, 0));

QByteArray line(int secondsAfterNoon, TProtocolLevel level, const QString& text)
{
    // The offset gives the time directly: line(1, ...) is 12:00:01, which the time search below
    // relies on.
    return FormatProtocolLine(kNoon.addSecs(secondsAfterNoon), level, text);
}

// A day with lines outside any job, and two jobs with an error each.
QByteArray fixtureDay()
{
    // The last raw line is not a formatted protocol line, and no case below expects it among the
    // texts.
    return line(0, TProtocolLevel::System, u"Programmstart"_s) +
           line(1, TProtocolLevel::Error, u"Fehler draußen"_s) +
           line(2, TProtocolLevel::JobBegin, u"Alpha"_s) + line(3, TProtocolLevel::System, u"Alpha läuft"_s) +
           line(4, TProtocolLevel::Duplication, u"C:\\a\\b.txt"_s) +
           line(5, TProtocolLevel::History, u"Datei gesichert"_s) + line(6, TProtocolLevel::JobEnd, u""_s) +
           line(7, TProtocolLevel::JobBegin, u"Beta"_s) + line(8, TProtocolLevel::Error, u"Beta kaputt"_s) +
           line(9, TProtocolLevel::Other, u"Sonstiges"_s) + line(10, TProtocolLevel::JobEnd, u""_s) +
           line(11, TProtocolLevel::RestoreDone, u"C:\\x.txt wiederhergestellt"_s) + "1234garbage\r\n";
}

// Filter returns indices into the day's lines and can report whether any error line passed the job
// filter.
QStringList shownTexts(const TProtocolDay& day, const TProtocolFilter& filter, bool* errors = nullptr)
{
    QStringList texts;
    for (int i : day.Filter(filter, errors))
        texts.append(day.Line(i).text);
    return texts;
}

class ProtocolModelTest : public ::testing::Test
{
protected:
    QString writeDay(const QByteArray& content)
    {
        return sandbox.writeFile(u"Log/SysLog/2013-05-02.csl"_s, content);
    }
    cvtest::Sandbox sandbox;
};

TEST_F(ProtocolModelTest, FiltersAsTheCategoriesJobAndSearchSay)
{
    TProtocolDay day;
    ASSERT_TRUE(day.Load(writeDay(fixtureDay())));
    // Filters are given by position: five category flags, then job, then search. The fifth flag
    // alone admits the "other" lines, the third and fourth admit duplication and history, and the
    // first two cover system and error lines.
    const struct
    {
        const char* name;
        TProtocolFilter filter;
        QStringList expected;
        bool errors;
    } cases[] = {
        {"defaults: system and errors",
         {},
         {u"Programmstart"_s, u"Fehler draußen"_s, u"Alpha läuft"_s, u"Beta kaputt"_s},
         true},
        {"only others: levels 5 and 8",
         {false, false, false, false, true, {}, {}},
         {u"Sonstiges"_s, u"C:\\x.txt wiederhergestellt"_s},
         true},
        {"duplication and history",
         {false, false, true, true, false, {}, {}},
         {u"C:\\a\\b.txt"_s, u"Datei gesichert"_s},
         true},
        {"job filter hides lines outside the job",
         {true, true, true, true, true, u"Alpha"_s, {}},
         {u"Alpha läuft"_s, u"C:\\a\\b.txt"_s, u"Datei gesichert"_s},
         false},
        {"job filter: that job's errors light the indicator",
         {true, true, false, false, false, u"Beta"_s, {}},
         {u"Beta kaputt"_s},
         true},
        {"unknown job shows nothing", {true, true, true, true, true, u"Gamma"_s, {}}, {}, false},
        {"search in the text, any case",
         {true, true, false, false, false, {}, u"alpha"_s},
         {u"Alpha läuft"_s},
         true},
        {"search on the time",
         {true, true, false, false, false, {}, u"12:00:01"_s},
         {u"Fehler draußen"_s},
         true},
        {"search across time and text",
         {true, true, false, false, false, {}, u"03ALPHA"_s},
         {u"Alpha läuft"_s},
         true},
        {"search upper-cases as QString does: ß is SS",
         {true, true, false, false, false, {}, u"draussen"_s},
         {u"Fehler draußen"_s},
         true},
        {"search from the middle of the time into the text",
         {true, true, false, false, false, {}, u"0:01fehler draussen"_s},
         {u"Fehler draußen"_s},
         true},
    };
    for (const auto& c : cases) {
        // Starts at the opposite of the expected value, so the check proves Filter wrote it.
        bool errors = !c.errors;
        // Traced from the cases: Alpha has no error line of its own, so the outside error does not
        // light the indicator under its filter.
        EXPECT_EQ(shownTexts(day, c.filter, &errors), c.expected) << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
    }
}

// Load's result tells whether the file was read. A missing day reads as empty and still counts as
// read.
TEST_F(ProtocolModelTest, MissingDayIsEmptyAndAChangedFileIsReadAgain)
{
    TProtocolDay day;
    EXPECT_TRUE(day.Load(sandbox.path(u"Log/SysLog/2013-05-03.csl"_s)));
    EXPECT_EQ(day.LineCount(), 0);
    EXPECT_TRUE(day.Filter({}).isEmpty());

    const QString path = writeDay(line(0, TProtocolLevel::System, u"eins"_s));
    EXPECT_TRUE(day.Load(path));
    // A second Load of the unchanged file returns false. After the append, it reads again.
    EXPECT_FALSE(day.Load(path)) << "unchanged: not read again";
    ASSERT_TRUE(AppendProtocolFile(path, line(1, TProtocolLevel::System, u"zwei"_s)));
    EXPECT_TRUE(day.Load(path));
    EXPECT_EQ(shownTexts(day, {}), (QStringList{u"eins"_s, u"zwei"_s}));
    // A search cached before the change must not survive it.
    EXPECT_EQ(shownTexts(day, {true, true, false, false, false, {}, u"ZWEI"_s}), QStringList{u"zwei"_s});
}

// ContainsUpperCase must give the same answer as upper-casing the whole text with QString and
// searching, for all 8 x 16 pairs.
TEST(ProtocolSearch, UpperCaseIsQStringsUpperCase)
{
    // Characters whose upper case is longer, single units that change,
    // pairs beyond the BMP and lone surrogates, before and after a match.
    const QString texts[] = {
        QString(),
        u"Datei gesichert: brief.txt"_s,
        u"straße ﬁx ǰ ŉ"_s,
        u"ı ſ µ ÿ ǆ"_s,
        u"𐐨 Deseret"_s,
        u"a"_s + QChar(0xD801),
        QChar(0xDC00) + u"b"_s + QChar(0xD801) + u"c"_s,
        u"BRIEF"_s,
    };
    const QString searches[] = {
        u"BRIEF"_s, u"STRASSE"_s, u"SS"_s, u"FIX"_s, u"J̌"_s, u"I S"_s, u"Μ"_s,   u"Ÿ"_s,
        u"Ǆ"_s,     u"𐐀"_s,       u"A"_s,  u"B"_s,   u"C"_s, u"ʼN"_s,  u"TXT"_s, u"X"_s,
    };
    for (const QString& text : texts)
        for (const QString& search : searches)
            EXPECT_EQ(ContainsUpperCase(text, search), text.toUpper().contains(search))
                << text.toStdString() << " / " << search.toStdString();
}

// The day is decoded once and split afterwards: each line must read as if
// it were decoded on its own, also where its bytes are not valid UTF-8.
TEST_F(ProtocolModelTest, DayReadsLikeEachLineDecodedOnItsOwn)
{
    // The reference for each line is QString::fromUtf8 of that line alone. Lines ParseProtocolLine
    // rejects are left out of the expected list.
    const QByteArray lines[] = {
        "518239201plain",
        "518239201cut before the line end \xE2\x82",
        "518239201lone \x80 continuation and overlong \xC0\xAF",
        "518239201encoded surrogate \xED\xA0\x80 and \xF4\x90\x80\x80",
        "518239201\xEF\xBB\xBFmark at the start of the text",
        "518239201inner \r return",
        QByteArray("518239201nul \0 byte", 20),
        "\xEF\xBB\xBF"
        "518239201mark in front of the line",
        "518239205\xC3\xA4\xC3\x9F \xF0\x90\x90\xA8",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "518239201two marks",
    };
    QByteArray file = "\xEF\xBB\xBF"; // a mark in front of the file too
    QList<TProtocolLine> expected;
    for (const QByteArray& l : lines) {
        file += l + "\r\n";
        if (auto parsed = ParseProtocolLine(QString::fromUtf8(l)))
            expected.append(*parsed);
    }
    // Not added to the expected list, and both readers must match its size. So a last line without
    // "\r\n" is dropped.
    file += "518239201unfinished \xE2\x82";
    const QString path = writeDay(file);
    // Only seconds, level and text are compared.
    const auto same = [](const TProtocolLine& a, const TProtocolLine& b) {
        return a.seconds == b.seconds && a.level == b.level && a.text == b.text;
    };
    const QList<TProtocolLine> read = ReadProtocolFile(path);
    TProtocolDay day;
    // Load's return value is ignored here. The line count and contents are checked instead.
    day.Load(path);
    ASSERT_EQ(read.size(), expected.size());
    ASSERT_EQ(day.LineCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(same(read[i], expected[i])) << i << ": " << read[i].text.toStdString();
        EXPECT_TRUE(same(day.Line(i), expected[i])) << i << ": " << day.Line(i).text.toStdString();
    }
}

TEST(ProtocolTime, TimeTextAndDayPath)
{
    // Hours, minutes and seconds are zero-padded to two digits.
    EXPECT_EQ(ProtocolTimeText(WallClockSeconds(QDateTime(QDate(2013, 5, 2), QTime(7, 5, 9)))),
              u"07:05:09"_s);
    // The base folder's trailing backslash is not doubled.
    EXPECT_EQ(ProtocolDayPath(u"C:\\Data\\"_s, QDate(2013, 5, 2)),
              u"C:\\Data\\Log\\SysLog\\2013-05-02.csl"_s);
}

TEST(ProtocolExport, TitleNamesTheGermanMonth)
{
    // This test sets no default locale, so the German month names come from the export code
    // itself.
    EXPECT_EQ(ProtocolExportTitle(QDate(2013, 3, 2)), u"Corvane Backup Systemprotokoll vom 02. März 2013"_s);
    EXPECT_EQ(ProtocolExportTitle(QDate(2024, 12, 24)),
              u"Corvane Backup Systemprotokoll vom 24. Dezember 2024"_s);
}

// The file starts with the bytes FF FE and is decoded as UTF-16 LE after them. Each row's third
// field picks the colour pair of both cells. The name's <, >, & and " are escaped, while the
// no-break space stays a plain character. Every line ends in "\r\n".
TEST(ProtocolExport, DocumentIsByteExactWithEscapedNames)
{
    const QList<TExportRow> rows = {
        {u"12:00:00"_s, u"Datei gesichert:\u00A0a<b>&c\"d\".txt"_s, 1},
        {u"12:00:01"_s, u"Wiederhergestellt"_s, 8},
    };
    const QByteArray bytes = ProtocolExportDocument(QDate(2013, 5, 2), rows);
    // Checked before left(2) and mid(2) are used on the bytes.
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    const QString text = QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    const QString expected =
        u"<html><head>\r\n"
        "<title>Corvane Backup Systemprotokoll vom 02. Mai 2013</title>\r\n"
        "</head>\r\n"
        "<body topmargin=\"24\" leftmargin=\"24\" rightmargin=\"24\" bottommargin=\"24\">\r\n"
        "<span style=\"font-family:Segoe UI,Arial;font-size:9pt\">\r\n"
        "<h3>Corvane Backup Systemprotokoll vom 02. Mai 2013</h3></span>\r\n"
        "<table border=\"0\" style=\"font-family:Segoe UI,Arial;font-size:10pt\">\r\n"
        "<tr><td><b>&nbsp;Uhrzeit&nbsp;</b></td><td><b>&nbsp;Ereignisbeschreibung&nbsp;</b></td></tr>\r\n"
        "<tr>\r\n"
        "<td bgcolor=\"#edf5fe\"><font color=\"#0154ba\">&nbsp;12:00:00&nbsp;</font></td>\r\n"
        "<td bgcolor=\"#edf5fe\"><font color=\"#0154ba\">&nbsp;Datei "
        "gesichert:\u00A0a&lt;b&gt;&amp;c&quot;d&quot;.txt&nbsp;</font></td>\r\n"
        "</tr>\r\n"
        "<tr>\r\n"
        "<td bgcolor=\"#ebe8f0\"><font color=\"#502189\">&nbsp;12:00:01&nbsp;</font></td>\r\n"
        "<td bgcolor=\"#ebe8f0\"><font color=\"#502189\">&nbsp;Wiederhergestellt&nbsp;</font></td>\r\n"
        "</tr>\r\n"
        "</table></body></html>\r\n"_s;
    EXPECT_EQ(text, expected);
}

TEST(ProtocolExport, WritesCompleteFileOrReportsFailure)
{
    cvtest::Sandbox sandbox;
    const QString target = sandbox.path(u"export.html"_s);
    QString error;
    ASSERT_TRUE(WriteProtocolExport(target, QDate(2013, 5, 2), {{u"12:00:00"_s, u"x"_s, 2}}, &error));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The written file holds exactly the document bytes, with nothing added.
    EXPECT_EQ(f.readAll(), ProtocolExportDocument(QDate(2013, 5, 2), {{u"12:00:00"_s, u"x"_s, 2}}));
    EXPECT_FALSE(
        WriteProtocolExport(sandbox.path(u"missing/folder/export.html"_s), QDate(2013, 5, 2), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ProtocolColours, LevelsAsTheTableSays)
{
    // The assertions show levels 9 and 2 sharing a background.
    EXPECT_EQ(LevelColours(9).background, LevelColours(2).background);
    EXPECT_EQ(LevelColours(8).text, 0x502189u);
    EXPECT_EQ(LevelColours(6).background, 0xFFFFFFu);
}

} // namespace
