// The text printer rendered into PDF files and read back with the poppler
// tools: wrapping, bullets, title and page text, page counts, copies, and
// lines that never leave the text area.
#include "manager/txtprinter.h"
#include "tests/manager/test_emergency_pdf.h"

#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

using emergencytest::PdfText;
using Word = emergencytest::PdfWord;

// Each test gets a fresh printer with a fixed 10 pt DejaVu Sans font, so the widths measured in
// the PDF are predictable.
class TxtPrinterTest : public ::testing::Test
{
protected:
    TxtPrinterTest()
    {
        printer.BaseFont = QFont(u"DejaVu Sans"_s);
        printer.BaseFont.setPointSizeF(10);
    }
    // Prints into a fresh A4 PDF and reads it back.
    PdfText print(int copies = 1, const QPageSize& size = QPageSize(QPageSize::A4))
    {
        // The counter gives each print its own file, so a later print in the same test leaves the
        // earlier PDF in place.
        path = dir.filePath(u"out%1.pdf"_s.arg(++count));
        QPdfWriter writer(path);
        writer.setPageSize(size);
        // Zero writer margins leave the layout to the printer, whose own margins are 10 % of the
        // page width.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        result = printer.Print(u"Titel der Probe"_s, copies, writer);
        return emergencytest::readPdf(path);
    }
    // The right edge of the text area in PDF points (10 % margins).
    static double rightEdge(const PdfText& pdf) { return pdf.pageWidth * 0.9 + 0.5; }
    // The margin is 10 % of the page width on all four sides.
    static double bottomEdge(const PdfText& pdf) { return pdf.pageHeight - pdf.pageWidth * 0.1 + 0.5; }

    QTemporaryDir dir;
    QString path;
    int count = 0;
    TTxtPrinter printer;
    TTxtPrintResult result;
};

TEST_F(TxtPrinterTest, WordWithoutBreakCharactersIsCutAtTheWidthAndContinued)
{
    // 300 X's with no break character cannot wrap at a word, so the printer must cut them.
    // Rejoined, the fragments must equal the original, and each must end inside the right edge.
    const QString word = QString(300, u'X');
    printer.AddLine(word);
    const PdfText pdf = print();
    ASSERT_TRUE(result.printed) << result.error.toStdString();
    QStringList xs;
    for (const Word& w : pdf.words)
        if (w.text.startsWith(u'X')) {
            xs.append(w.text);
            EXPECT_LE(w.xMax, rightEdge(pdf));
        }
    ASSERT_GE(xs.size(), 3);
    EXPECT_EQ(xs.join(QString()), word);
    // Cut at the limit: the first line is nearly the full text width.
    for (const Word& w : pdf.words) {
        if (w.text == xs.first()) {
            // The first fragment ends within 12 pt of the text edge, so the cut falls at the width
            // limit and not early.
            EXPECT_GT(w.xMax, pdf.pageWidth * 0.9 - 12);
        }
    }
}

TEST_F(TxtPrinterTest, WrapsAtEachBreakCharacter)
{
    // Each line is 60 a's, a break character and 40 b's, too wide for one line, so the wrap falls
    // at that character.
    const QString aRun(60, u'a');
    const QString bRun(40, u'b');
    const QString breakers = u" !*+,./:;?"_s;
    for (QChar c : breakers)
        printer.AddLine(aRun + c + bRun);
    const PdfText pdf = print();
    ASSERT_TRUE(result.printed);
    // The break character begins the next line.
    QStringList expected;
    for (QChar c : breakers) {
        expected.append(aRun);
        // A space at the break is dropped instead of starting the next line, so only the b-run is
        // expected there.
        expected.append(c == u' ' ? bRun : c + bRun);
    }
    QStringList body = pdf.layoutLines;
    body.removeFirst(); // title
    EXPECT_EQ(body, expected);
}

TEST_F(TxtPrinterTest, BulletsAreIndentedAndTheTitleAndDateStandOnEveryPage)
{
    // The base font is set again after SetUpManagerTxtPrinter, so the offsets below are measured
    // in the known font.
    SetUpManagerTxtPrinter(printer);
    printer.BaseFont = QFont(u"DejaVu Sans"_s);
    printer.BaseFont.setPointSizeF(10);
    printer.BeginBlock();
    // 240 lines force at least four pages, so title and stamp can be checked on each one.
    for (int i = 0; i < 120; ++i) {
        printer.AddLine(u"Zeile%1"_s.arg(i));
        printer.AddBullet(u"Punkt%1"_s.arg(i));
    }
    printer.EndBlock();
    const PdfText pdf = print();
    ASSERT_TRUE(result.printed);
    EXPECT_EQ(pdf.pages, result.pages);
    EXPECT_GE(pdf.pages, 4);
    double plainX = 0, bulletX = 0;
    QList<int> titlePages, datePages;
    for (const Word& w : pdf.words) {
        if (w.text == u"Zeile0"_s)
            plainX = w.xMin;
        if (w.text == u"Punkt0"_s)
            bulletX = w.xMin;
        if (w.text == u"Probe"_s)
            titlePages.append(w.page);
        if (w.text == u"Gedruckt"_s) {
            datePages.append(w.page);
            EXPECT_GT(w.yMin, pdf.pageHeight * 0.85);
        }
        // Without PageNumbers no page text appears, and no word may pass below the bottom margin.
        EXPECT_NE(w.text, u"Page1"_s);
        EXPECT_LE(w.yMax, bottomEdge(pdf)) << w.text.toStdString();
    }
    // Plain lines start at the left margin, 10 % of the page width.
    EXPECT_NEAR(plainX, pdf.pageWidth * 0.1, 1.5);
    // 13 spaces of 10 pt DejaVu Sans (3.18 pt each).
    EXPECT_NEAR(bulletX - plainX, 13 * 3.18, 3);
    QList<int> everyPage;
    for (int p = 1; p <= pdf.pages; ++p)
        everyPage.append(p);
    EXPECT_EQ(titlePages, everyPage);
    EXPECT_EQ(datePages, everyPage);
    // "Gedruckt am <date> <time>" centred.
    for (const QString& line : pdf.layoutLines)
        if (line.startsWith(u"Gedruckt am "_s)) {
            static const QRegularExpression stamp(uR"re(^Gedruckt am \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$)re"_s);
            EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        }
    // Page 1's stamp line is found by the top of "Gedruckt". All words within 1 pt of that height
    // span the line, whose midpoint must lie within 2 pt of the page centre.
    double stampTop = 0;
    for (const Word& w : pdf.words)
        if (w.page == 1 && w.text == u"Gedruckt"_s)
            stampTop = w.yMin;
    double left = 1e9, right = 0;
    for (const Word& w : pdf.words)
        if (w.page == 1 && std::abs(w.yMin - stampTop) < 1) {
            left = std::min(left, w.xMin);
            right = std::max(right, w.xMax);
        }
    EXPECT_NEAR((left + right) / 2, pdf.pageWidth / 2, 2);
}

TEST_F(TxtPrinterTest, CopiesRepeatThePagesOnADeviceWithoutCopies)
{
    // 70 lines fill two pages. The PDF writer has no copy support of its own, so two copies must
    // repeat the pages, giving four.
    for (int i = 0; i < 70; ++i)
        printer.AddLine(u"Zeile %1"_s.arg(i));
    const PdfText one = print(1);
    ASSERT_TRUE(result.printed);
    for (int i = 0; i < 70; ++i)
        printer.AddLine(u"Zeile %1"_s.arg(i));
    const PdfText two = print(2);
    EXPECT_EQ(one.pages, 2);
    EXPECT_EQ(two.pages, 4);
}

TEST_F(TxtPrinterTest, TabColumnFollowsTheLargestTabAndIsKept)
{
    printer.AddLine(u"a\tEins"_s);
    printer.AddLine(u"abcdefghij\tZwei"_s); // first tab at 11
    const PdfText pdf = print();
    ASSERT_TRUE(result.printed);
    // TabSize is taken from the widest first-tab column and stays on the printer after printing.
    EXPECT_EQ(printer.TabSize, 11);
    double eins = 0, zwei = 0;
    for (const Word& w : pdf.words) {
        if (w.text == u"Eins"_s)
            eins = w.xMin;
        if (w.text == u"Zwei"_s)
            zwei = w.xMin;
    }
    EXPECT_NEAR(eins, zwei, 0.5);
    // 11 widths of "1" (6.36 pt) right of the left edge.
    EXPECT_NEAR(eins - pdf.pageWidth * 0.1, 11 * 6.36, 2);
}

// Lines printed bold, as a heading, in the fixed font or indented are
// measured in that font and at that indent: none passes the right edge.
TEST_F(TxtPrinterTest, EveryLineStaysInsideTheTextWidth)
{
    // Each of five line styles gets the same 150 W's. The width check fails if any style is
    // measured in the wrong font or without its indent.
    const QString longWord = QString(150, u'W');
    printer.AddFixed(u"   "_s + longWord);
    printer.AddBold(longWord);
    printer.AddHeading(longWord);
    printer.AddBullet(longWord);
    printer.AddLine(u"\x03"_s + longWord);
    const PdfText pdf = print();
    ASSERT_TRUE(result.printed);
    QString all;
    for (const Word& w : pdf.words) {
        EXPECT_LE(w.xMax, rightEdge(pdf)) << w.text.toStdString();
        if (w.text.startsWith(u'W'))
            all += w.text;
    }
    // Joining every W fragment must give exactly five copies, so no character is lost or doubled
    // at the cuts.
    EXPECT_EQ(all, longWord.repeated(5));
}

TEST_F(TxtPrinterTest, EventsSeeEveryPageAndTheGlobalHeaderMovesTheFirstPage)
{
    QList<int> headers, footers;
    int globalHeaders = 0, globalFooters = 0;
    // Header events report pages from 1, footer events indices from 0; the global header and
    // footer run once per print.
    printer.OnPrintHeader = [&headers](QPainter&, int page, QRect&) { headers.append(page); };
    printer.OnPrintFooter = [&footers](QPainter&, int index, QRect&) { footers.append(index); };
    printer.OnPrintGlobalFooter = [&globalFooters](QPainter&, QRect&) { ++globalFooters; };
    // The global header takes the upper third of the first page's text.
    printer.OnPrintGlobalHeader = [&globalHeaders](QPainter&, QRect& rect) {
        ++globalHeaders;
        // Moving the rectangle's top narrows only the first page's text area. Page 1's first line
        // therefore sits more than 20 % of the page height lower than page 2's.
        rect.setTop(rect.top() + rect.height() / 3);
    };
    // With page numbers at top right, "Page1" stands above the first text line and ends at the
    // right margin.
    printer.PageNumbers = TTextPrinterPageNumbers::pnTopRight;
    for (int i = 0; i < 80; ++i)
        printer.AddLine(u"Zeile%1"_s.arg(i));
    const PdfText pdf = print();
    ASSERT_TRUE(result.printed);
    EXPECT_EQ(pdf.pages, 2);
    EXPECT_EQ(headers, (QList<int>{1, 2}));
    EXPECT_EQ(footers, (QList<int>{0, 1}));
    EXPECT_EQ(globalHeaders, 1);
    EXPECT_EQ(globalFooters, 1);
    double firstTop = 0, page2Top = 1e9, pageTextRight = 0, pageTextTop = 0;
    for (const Word& w : pdf.words) {
        if (w.text == u"Zeile0"_s)
            firstTop = w.yMin;
        if (w.page == 2 && w.text.startsWith(u"Zeile"_s))
            page2Top = std::min(page2Top, w.yMin);
        if (w.text == u"Page1"_s) {
            pageTextRight = w.xMax;
            pageTextTop = w.yMin;
        }
    }
    EXPECT_LT(pageTextTop, firstTop);
    EXPECT_GT(firstTop - page2Top, pdf.pageHeight * 0.2);
    EXPECT_NEAR(pageTextRight, pdf.pageWidth * 0.9, 2);
}

TEST_F(TxtPrinterTest, AreaLowerThanALinePrintsNothing)
{
    // Header and footer together leave no room for a text line, so the print fails with an error
    // message.
    printer.HeaderHeight = 6000; // of 14033 units on A4 at 1200 dpi, after 2 x 10 % margins
    printer.FooterHeight = 6000;
    printer.AddLine(u"Text"_s);
    path = dir.filePath(u"none.pdf"_s);
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        result = printer.Print(u"T"_s, 1, writer);
    }
    EXPECT_FALSE(result.printed);
    EXPECT_FALSE(result.error.isEmpty());
    // Either outcome counts: no file, or an empty one.
    EXPECT_TRUE(!QFile::exists(path) || QFile(path).size() == 0);
}

TEST_F(TxtPrinterTest, CharacterWiderThanTheLineStillAdvances)
{
    // At 200 pt one W is wider than a 40 mm page's text area. The printer still places one
    // character per line, giving three lines on one page.
    printer.BaseFont.setPointSizeF(200);
    printer.PrintDocumentTitle = false;
    printer.AddLine(u"WWW"_s);
    const PdfText pdf = print(1, QPageSize(QSizeF(40, 1000), QPageSize::Millimeter));
    ASSERT_TRUE(result.printed) << result.error.toStdString();
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_EQ(pdf.layoutLines, (QStringList{u"W"_s, u"W"_s, u"W"_s}));
}

} // namespace
