// The emergency plan's rules without a window: text blocks and page
// breaks, the plan's lines, the card's geometry, the password question.
#include "jobmodel/hexcodes.h"
#include "manager/model/emergencycard.h"
#include "manager/model/emergencyplan.h"
#include "manager/model/txtblock.h"
#include "manager/model/worstcase.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"
#include "testsupport/sandbox.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// In TTxtDocument's lines, a page break is a line that holds only the character with code 30.
const QString PageBreak = QString(QChar(30));

int pageBreaks(const QStringList& lines)
{
    return int(lines.count(PageBreak));
}

// The cases expect a page of 50 lines. A block that would push the page past 50 starts a new page,
// unless it is the first block on its page. Tracing the cases: 30+25=55 breaks before the second
// block; 25+25=50 fits; a lone 60 gets no break; in 20,20,20 the third block would make 60, so the
// break comes after 40.
TEST(TxtDocument, BlocksBreakPagesByTheirLineCount)
{
    struct Case
    {
        const char* name;
        QList<int> blocks;      // lines per block
        // Indices count the break lines themselves, so after a break every later line shifts down
        // by one.
        QList<int> breaksAfter; // document line index of each page break
    };
    const Case cases[] = {
        {"30 then 25 lines", {30, 25}, {30}}, {"one block of 60", {60}, {}},
        {"exactly 50", {25, 25}, {}},         {"60 then 5", {60, 5}, {60}},
        {"20, 20, 20", {20, 20, 20}, {40}},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh document, so page filling never carries over between cases.
        TTxtDocument doc;
        for (int count : c.blocks) {
            doc.BeginBlock();
            for (int i = 0; i < count; ++i)
                doc.AddLine(u"x"_s);
            doc.EndBlock();
        }
        QList<int> breaks;
        for (int i = 0; i < doc.Lines().size(); ++i)
            if (doc.Lines()[i] == PageBreak)
                breaks.append(i);
        EXPECT_EQ(breaks, c.breaksAfter) << c.name;
    }
}

TEST(TxtDocument, AddOperationsWriteTheirCodes)
{
    TTxtDocument doc;
    // Both "\r\n" and a lone "\r" split the text, so this call gives three lines: a, b and c.
    doc.AddLine(u"a\r\nb\rc"_s);
    doc.AddBold(u"bold"_s);
    doc.AddHeading(u"head"_s);
    doc.AddFixed(u"fix"_s);
    doc.AddBullet(u"dot"_s);
    doc.AddWritingLine();
    doc.AddHalfLineUp();
    doc.AddEmptyLine(3);
    // Add calls open a block by themselves, so the block is open even though BeginBlock was never
    // called.
    EXPECT_TRUE(doc.BlockOpen());
    doc.EndBlock();
    const auto coded = [](int code, const QString& text) { return QChar(char16_t(code)) + text; };
    const QStringList expected{u"a"_s,
                               u"b"_s,
                               u"c"_s,
                               coded(1, u"bold"_s),
                               coded(5, u"head"_s),
                               coded(2, u"fix"_s),
                               coded(4, u"dot"_s),
                               coded(6, u" "_s),
                               coded(8, u" "_s),
                               u" "_s,
                               u" "_s,
                               u" "_s};
    EXPECT_EQ(doc.Lines(), expected);
    // SplitControlCode separates the leading code from the text. A line with no code gives code 0
    // and keeps its text.
    EXPECT_EQ(SplitControlCode(coded(4, u"dot"_s)).code, 4);
    EXPECT_EQ(SplitControlCode(coded(4, u"dot"_s)).text, u"dot"_s);
    EXPECT_EQ(SplitControlCode(u"plain"_s).code, 0);
    // TakeText joins the lines with CRLF and empties the document.
    EXPECT_EQ(doc.TakeText(), expected.join(u"\r\n"_s));
    EXPECT_TRUE(doc.Lines().isEmpty());
}

// LargestTab is the index of the first tab plus one, taken as the largest over the lines of the
// current block. "abcdefgh\tx" has its tab at index 8, which gives 9. In the second block, the
// first tabs at indices 2 and 4 give 3 and 5, so the result is 5.
TEST(TxtDocument, LargestTabComesFromTheLastBlock)
{
    TTxtDocument doc;
    doc.AddLine(u"abcdefgh\tx"_s); // tab at 9
    doc.EndBlock();
    EXPECT_EQ(doc.LargestTab(), 9);
    doc.AddLine(u"ab\tx"_s);      // the first add after EndBlock opens a new block
    doc.AddLine(u"abcd\tx\ty"_s); // only the first tab counts
    EXPECT_EQ(doc.LargestTab(), 5);
    doc.BeginBlock();
    // BeginBlock starts an empty block, so no tab is measured yet.
    EXPECT_EQ(doc.LargestTab(), 0);
}

// The values are given in the order password, FTP server, user, FTP password, storage path. The
// whole plan is one block, so it never breaks a page.
TEST(EmergencyPlan, SectionsInOrderAsOneBlock)
{
    TTxtDocument doc;
    FillEmergencyPlan(doc, {u"geheim"_s, u"ftp.example.org"_s, u"anna"_s, u"ftpgeheim"_s, u"/backup"_s});
    const QStringList& lines = doc.Lines();
    EXPECT_EQ(pageBreaks(lines), 0);
    // The fixed header takes the first 14 lines: the heading, the password part, the FTP part and
    // the second heading. The scenarios follow.
    ASSERT_GE(lines.size(), 14);
    EXPECT_EQ(lines[0], u"\x05Zugangsdaten für die Wiederherstellung von Daten"_s);
    EXPECT_EQ(lines[2], u"Das verwendete Kennwort für die Datenverschlüsselung lautet:"_s);
    // The password is shown in the fixed font, indented by three spaces.
    EXPECT_EQ(lines[4], u"\x02   geheim"_s);
    EXPECT_EQ(lines[6],
              u"Weitere Zugangsdaten (Internet, FTP-Server usw.) für die Datenwiederherstellung:"_s);
    EXPECT_EQ(lines.mid(8, 4),
              (QStringList{u"\x02   FTP-Server   : ftp.example.org"_s, u"\x02   Benutzer     : anna"_s,
                           u"\x02   Passwort     : ftpgeheim"_s, u"\x02   Speicherpfad : /backup"_s}));
    EXPECT_EQ(lines[13], u"\x05So verhalten Sie sich im Notfall"_s);
    // Each scenario: empty line, bold title, half line up, its steps as bullets.
    int at = 14;
    // at walks through the document: each scenario takes three lines of its own, then one bullet
    // per step.
    for (const TWorstCase& scenario : WorstCases()) {
        ASSERT_LT(at + 2, lines.size());
        EXPECT_EQ(lines[at], u" "_s);
        EXPECT_EQ(lines[at + 1], u"\x01"_s + scenario.title);
        EXPECT_EQ(lines[at + 2], u"\x08 "_s);
        at += 3;
        for (const QString& step : WorstCaseLines(scenario.steps))
            EXPECT_EQ(lines[at++], u"\x04"_s + step);
    }
    // Every line is accounted for, so nothing follows the last scenario.
    EXPECT_EQ(at, lines.size());
    // 14 header lines plus 3 for each of the 6 scenarios, plus their step counts 3+2+4+2+2+3=16,
    // gives 48.
    EXPECT_EQ(lines.size(), 14 + 6 * 3 + 3 + 2 + 4 + 2 + 2 + 3);
}

// Without a password, a writing line (code 6) stands where the fixed password line would be. An
// empty FTP server leaves its label with nothing after the colon.
TEST(EmergencyPlan, NoPasswordGivesAWritingLine)
{
    TTxtDocument doc;
    FillEmergencyPlan(doc, {});
    EXPECT_EQ(doc.Lines()[4], u"\x06 "_s);
    EXPECT_EQ(doc.Lines()[8], u"\x02   FTP-Server   : "_s);
}

// Each tip text ends in CRLF and splits into exactly 4 lines. The likelihoods are checked in table
// order.
TEST(WorstCases, TableAsThePageShowsIt)
{
    const auto& cases = WorstCases();
    ASSERT_EQ(cases.size(), 6);
    QList<int> likelihoods;
    for (const TWorstCase& c : cases) {
        likelihoods.append(c.likelihood);
        EXPECT_TRUE(c.tips.endsWith(u"\r\n"_s));
        EXPECT_EQ(WorstCaseLines(c.tips).size(), 4) << c.number;
    }
    EXPECT_EQ(likelihoods, (QList<int>{4, 7, 3, 4, 1, 1}));
    // The fourth and fifth scenarios share the same steps.
    EXPECT_EQ(cases[4].steps, cases[3].steps);
    // WorstCaseLines trims each line and drops empty ones, so "  a ", "" and " b" become a and b.
    EXPECT_EQ(WorstCaseLines(u"  a \r\n\r\n b\r\n"_s), (QStringList{u"a"_s, u"b"_s}));
}

// fold is the card height halved by integer division: 5276/2=2638 and 27/2=13.
TEST(EmergencyCard, GeometryRoundsHalvesToEven)
{
    // A4 at 1200 dpi as QPdfWriter gives it.
    const TCardGeometry a4 = CardGeometry(9917, 14033);
    EXPECT_EQ(a4.width, 4256);  // 4256.22
    EXPECT_EQ(a4.height, 5276); // 5275.56
    EXPECT_EQ(a4.fold, 2638);
    EXPECT_EQ(a4.edge, 495);     // 494.88
    EXPECT_EQ(a4.left, 421);     // 420.75
    // distance doubles a rounded half and does not round the doubled value: 488.52 rounds to 489,
    // times 2 gives 978, whereas 977.04 would give 977.
    EXPECT_EQ(a4.distance, 978); // 2 * 488.52
    const TCardGeometry odd = CardGeometry(233, 266);
    EXPECT_EQ(odd.width, 100);
    EXPECT_EQ(odd.height, 100);
    EXPECT_EQ(odd.fold, 50);
    EXPECT_EQ(odd.edge, 12);     // 11.63
    EXPECT_EQ(odd.left, 10);     // 10.2
    EXPECT_EQ(odd.distance, 18); // 2 * 9.26
    // 10 x 0.85 = 8.5 goes to the even 8; 27 / 10.8 = 2.5 to 2.
    const TCardGeometry halves = CardGeometry(200, 72);
    EXPECT_EQ(halves.width, 86); // 85.84
    EXPECT_EQ(halves.edge, 10);
    EXPECT_EQ(halves.left, 8);
    EXPECT_EQ(halves.height, 27); // 27.07
    EXPECT_EQ(halves.fold, 13);   // integer halving
    EXPECT_EQ(halves.distance, 4);
}

// The fixture records what the message display shows and which waits are asked for, so no test
// actually sleeps.
class AuthorisationTest : public ::testing::Test
{
protected:
    QStringList messages;
    // The answers are consumed in the order given. Each line the display writes is appended to
    // messages.
    TAnsweredMessageDisplay display(QStringList answers)
    {
        return TAnsweredMessageDisplay(
            std::move(answers), [this](const QByteArray& line) { messages.append(QString::fromUtf8(line)); });
    }
    QList<int> waits;
    // One TPrintAuthorisation serves all calls in a test, so its count of wrong answers carries
    // from one authorise call to the next.
    TPrintAuthorisation auth;
    // The wait callback records the milliseconds instead of sleeping.
    bool authorise(const TEmergencyValues& values, TMessageDisplay& box)
    {
        return auth.Authorise(values, box, [this](int ms) { waits.append(ms); });
    }
};

// With nothing stored there is nothing to ask, so it authorises without showing anything.
TEST_F(AuthorisationTest, NothingStoredAsksNothing)
{
    auto box = display({});
    EXPECT_TRUE(authorise({}, box));
    EXPECT_TRUE(messages.isEmpty());
}

// Each wrong answer adds 5000 ms to the wait: 1000, 6000, 11000. Cancelling returns false without
// a wait. The correct password is still accepted after three failures.
TEST_F(AuthorisationTest, WrongAnswersWaitLongerEachTime)
{
    const TEmergencyValues values{u"geheim"_s, {}, {}, u"ftp"_s, {}};
    // Each wrong answer is followed by its message ("ok").
    auto box = display({u"text:falsch"_s, u"ok"_s, u"text:ftp"_s, u"ok"_s, u"text:auch falsch"_s, u"ok"_s,
                        u"abbrechen"_s, u"text:geheim"_s});
    EXPECT_FALSE(authorise(values, box));
    EXPECT_FALSE(authorise(values, box)); // the FTP password is not the one asked for
    EXPECT_FALSE(authorise(values, box));
    EXPECT_EQ(waits, (QList<int>{1000, 6000, 11000}));
    EXPECT_FALSE(authorise(values, box)); // cancelled: no wait
    EXPECT_EQ(waits.size(), 3);
    EXPECT_TRUE(authorise(values, box));
    EXPECT_EQ(messages.count(u"MESSAGE: Das eingegebene Kennwort ist nicht korrekt.\n"_s), 3)
        << messages.join(u'|').toStdString();
}

// When only the FTP password is stored, the question names the FTP server, and the FTP password is
// accepted.
TEST_F(AuthorisationTest, WithoutArchivePasswordTheFtpPasswordIsAsked)
{
    auto box = display({u"text:ftp"_s});
    EXPECT_TRUE(authorise({{}, {}, {}, u"ftp"_s, {}}, box));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.first().contains(u"Aktuelles Kennwort für Ihren FTP-Server"_s))
        << messages.first().toStdString();
}

// The sandbox keeps the store away from the real one. Keys EC2 and EC6 in section EmergencyCard
// come back as password and ftpPath, and the printout time is recorded under EC0 as an 8-digit hex
// time stamp.
TEST(EmergencyValues, ReadFromTheStoreAndPrintoutRecorded)
{
    cvtest::Sandbox sandbox;
    TFoundation core;
    core.SetAppSuiteName(u"Corvane Backup v5"_s);
    ASSERT_TRUE(core.Open());
    core.WriteSecureString(u"EmergencyCard"_s, u"EC2"_s, u"pw"_s);
    core.WriteSecureString(u"EmergencyCard"_s, u"EC6"_s, u"/pfad"_s);
    const TEmergencyValues values = ReadEmergencyValues(core);
    EXPECT_EQ(values.password, u"pw"_s);
    EXPECT_EQ(values.ftpPath, u"/pfad"_s);
    const QDateTime now(QDate(2026, 12, 13), QTime(6, 0, 0));
    RecordEmergencyPrintout(core, now);
    EXPECT_EQ(core.ReadString(u"EmergencyCard"_s, u"EC0"_s, {}), EncodeHexTimeStamp8(now));
}

} // namespace
