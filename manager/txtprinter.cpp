/*
 * Lays out a TTxtDocument's marked-up lines and paints them on any paged device. Print takes the
 * document's text and builds a TFonts set measured on that device. TLayouter then splits each line
 * into pieces that fit the text width and places them on TPageLayout pages, keeping bands free for
 * page numbers, header and footer. drawMarks and drawPiece paint each placed piece, page by page
 * and copy by copy. Layout runs before the painter opens the device, so a line that fits on no
 * empty page fails the print first; a global header that pushes the text down makes layout run a
 * second time with that shift on the first page.
 */
#include "manager/txtprinter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Point sizes: plain, bold and fixed lines share the base size; headings and the document title
// are larger.
constexpr qreal BasePoints = 10;
constexpr qreal HeadingPoints = 12;
constexpr qreal TitlePoints = 18;
// Indents count widths of a plain space: Indent lines start 7 spaces in; Bullet lines put their
// dot at 7 spaces and their text at 7 + 6 = 13 spaces.
constexpr int IndentSpaces = 7;
constexpr int BulletTextSpaces = 6;

// Word wrap cuts before a space or one of these marks, so the break character begins the next
// piece instead of ending this one.
bool isBreakCharacter(QChar c)
{
    return c == u' ' || QStringView(u"!*+,./:;?").contains(c);
}

// Character widths of one font on the device, remembered per character.
class TFontMeasure
{
public:
    TFontMeasure(const QFont& font, QPaintDevice& device) : font(font), metrics(font, &device) {}
    // pieceEnd asks for the width of every character of every line, so each character's advance is
    // measured once and then read from m_widths.
    qreal Width(QChar c)
    {
        const auto it = m_widths.constFind(c);
        if (it != m_widths.cend())
            return *it;
        const qreal w = metrics.horizontalAdvance(c);
        m_widths.insert(c, w);
        return w;
    }
    QFont font;
    QFontMetricsF metrics;

private:
    QHash<QChar, qreal> m_widths;
};

// One printed line of a page.
struct TPlacedLine
{
    // Points into the TFonts that Print owns; a placed line is only usable while that set is
    // alive.
    TFontMeasure* font = nullptr;
    QString text;
    int code = 0;     // only on the first piece of a document line
    qreal indent = 0; // of the text from the left edge
    qreal y = 0;      // top
    // The font's line height, or for an empty piece the height of the piece before it.
    qreal height = 0;
};

// One page's geometry: pageRect is the text rectangle minus the page-number band, and areaTop to
// areaBottom is where document lines go after the header, footer and any first-page shift.
struct TPageLayout
{
    QRectF pageRect;
    qreal areaTop = 0;
    qreal areaBottom = 0;
    QList<TPlacedLine> lines;
};

// The five fonts of a printout, each measured on the target device so layout widths match what is
// painted; layout and painting share this one set.
struct TFonts
{
    TFonts(const QFont& base, QPaintDevice& device)
        : plain(base, device), bold(withBold(base, BasePoints), device),
          heading(withBold(base, HeadingPoints), device), fixed(TTxtPrinter::FixedFont(BasePoints), device),
          title(withBold(base, TitlePoints), device)
    {}
    // Takes the font by value and returns the changed copy, so the caller's base font keeps its
    // size and weight.
    static QFont withBold(QFont font, qreal points)
    {
        font.setPointSizeF(points);
        font.setBold(true);
        return font;
    }
    // Every code without its own font, among them Bullet, Indent and the rule codes, prints in the
    // plain font; the title font is used only by Print directly.
    TFontMeasure& For(int code)
    {
        switch (TTxtCode(code)) {
        case TTxtCode::Bold:
            return bold;
        case TTxtCode::Fixed:
            return fixed;
        case TTxtCode::Heading:
            return heading;
        default:
            return plain;
        }
    }
    TFontMeasure plain, bold, heading, fixed, title;
};

// pnNone is neither top nor bottom, so startPage reserves no band for it.
bool atTop(TTextPrinterPageNumbers p)
{
    return p == TTextPrinterPageNumbers::pnTopLeft || p == TTextPrinterPageNumbers::pnTopCenter ||
           p == TTextPrinterPageNumbers::pnTopRight;
}

bool atBottom(TTextPrinterPageNumbers p)
{
    return p == TTextPrinterPageNumbers::pnBottomLeft || p == TTextPrinterPageNumbers::pnBottomCenter ||
           p == TTextPrinterPageNumbers::pnBottomRight;
}

// Places pieces of lines on pages; m_y is the top of the next piece and each startPage resets it.
class TLayouter
{
public:
    // m_space is the plain font's space width, the unit for indents and the bullet position.
    TLayouter(const TTxtPrinter& printer, TFonts& fonts, const QRectF& textRect, qreal lineHeight,
              qreal tabColumn)
        : m_printer(printer), m_fonts(fonts), m_textRect(textRect), m_lh(lineHeight), m_tabColumn(tabColumn),
          m_space(fonts.plain.Width(u' '))
    {}

    // False (with `error`) when a line finds no room on an empty page.
    bool Run(const QStringList& lines, qreal firstPageTopShift, QList<TPageLayout>& pages, QString& error)
    {
        // Clears earlier pages so the second run with a header shift starts from scratch.
        pages.clear();
        startPage(pages, firstPageTopShift);
        // A blank line takes the height of the piece before it (a blank after a heading is
        // heading-high); before any piece that is one plain line.
        qreal previousHeight = m_lh;
        for (const QString& raw : lines) {
            const TTxtLine line = SplitControlCode(raw);
            // A page break on a page that has no lines yet is dropped, so repeated breaks or a
            // break at the start add no blank pages.
            if (line.code == int(TTxtCode::PageBreak)) {
                if (!pages.last().lines.isEmpty())
                    startPage(pages, 0);
                continue;
            }
            TFontMeasure& font = m_fonts.For(line.code);
            // Example: with a space 2.5 units wide a Bullet line's text starts at 13 × 2.5 = 32.5
            // and an Indent line's at 7 × 2.5 = 17.5; the usable width shrinks by the same amount.
            const qreal indent = line.code == int(TTxtCode::Bullet)
                                     ? (IndentSpaces + BulletTextSpaces) * m_space
                                 : line.code == int(TTxtCode::Indent) ? IndentSpaces * m_space
                                                                      : 0;
            const qreal width = m_textRect.width() - indent;
            qsizetype start = 0;
            bool first = true;
            // A do-while, so an empty line still yields one empty piece that takes vertical space.
            do {
                const qsizetype end = pieceEnd(line.text, start, font, width);
                // Only the first piece keeps the line's code, so a bullet, rule or half-line shift
                // happens once per document line, not once per wrapped piece.
                TPlacedLine placed{&font, line.text.mid(start, end - start), first ? line.code : 0, indent, 0,
                                   0};
                placed.height = placed.text.isEmpty() ? previousHeight : font.metrics.height();
                // Moves this piece up by half a plain line, before the fit test, so it overlaps
                // the one above.
                if (placed.code == int(TTxtCode::HalfLineUp))
                    m_y -= m_lh / 2;
                // A piece that would pass areaBottom goes to a new page; if the page is still
                // empty no later page has more room, so layout fails instead of adding pages
                // without end.
                if (m_y + placed.height > pages.last().areaBottom) {
                    if (pages.last().lines.isEmpty()) {
                        error = u"Der Text passt nicht auf die Seite: Zwischen Kopf- und Fußbereich ist kein "
                                "Platz für eine Zeile."_s;
                        return false;
                    }
                    startPage(pages, 0);
                }
                placed.y = m_y;
                m_y += placed.height;
                previousHeight = placed.height;
                pages.last().lines.append(placed);
                start = end;
                first = false;
            } while (start < line.text.size());
        }
        // A trailing page break leaves an empty last page, which is dropped; the first page stays
        // even when empty.
        if (pages.size() > 1 && pages.last().lines.isEmpty())
            pages.removeLast();
        return true;
    }

private:
    void startPage(QList<TPageLayout>& pages, qreal topShift)
    {
        TPageLayout page;
        page.pageRect = m_textRect;
        if (atBottom(m_printer.PageNumbers))
            page.pageRect.setBottom(page.pageRect.bottom() - m_lh);
        else if (atTop(m_printer.PageNumbers))
            page.pageRect.setTop(page.pageRect.top() + m_lh);
        page.areaTop = page.pageRect.top() + topShift + m_printer.HeaderHeight;
        page.areaBottom = page.pageRect.bottom() - m_printer.FooterHeight;
        m_y = page.areaTop + (m_printer.PrintDocumentTitle ? m_fonts.title.metrics.height() : 0);
        pages.append(page);
    }

    // End of the piece of `text` from `start` that fits `width`: at least
    // one character; with word wrap cut back to a break character, which
    // begins the next piece.
    qsizetype pieceEnd(const QString& text, qsizetype start, TFontMeasure& font, qreal width)
    {
        qreal x = 0;
        qsizetype n = start;
        bool tabSeen = false;
        for (; n < text.size(); ++n) {
            const QChar c = text[n];
            qreal next = x + font.Width(c);
            // Only the first tab jumps to the tab column, or stays put if the text already reached
            // it; later tabs count their glyph width. drawPiece also splits at the first tab only.
            if (c == u'\t' && !tabSeen) {
                tabSeen = true;
                next = std::max(x, m_tabColumn);
            }
            // With >= a character ending exactly at the width moves to the next piece.
            if (next >= width)
                break;
            x = next;
        }
        // Not even one character fits: take one anyway so Run always moves forward.
        if (n == start)
            return start + 1;
        // Searches back from the character that did not fit, down to start + 1 so no piece is
        // empty. Example: "abc def" stopping at index 5 finds the space at 3, giving "abc" now and
        // " def" next; with no break character the hard cut at n stands.
        if (n < text.size() && m_printer.WordWrap) {
            for (qsizetype i = n; i > start; --i)
                if (isBreakCharacter(text[i]))
                    return i;
        }
        return n;
    }

    const TTxtPrinter& m_printer;
    TFonts& m_fonts;
    QRectF m_textRect;
    qreal m_lh;
    qreal m_tabColumn;
    qreal m_space;
    qreal m_y = 0;
};

// Text sits on the baseline, the piece's top plus the font's ascent; text after the first tab
// starts at the tab column from the indented left edge, the same position pieceEnd measured.
void drawPiece(QPainter& painter, const TPlacedLine& line, const QRectF& textRect, qreal tabColumn)
{
    painter.setFont(line.font->font);
    const qreal baseline = line.y + line.font->metrics.ascent();
    const qreal left = textRect.left() + line.indent;
    const qsizetype tab = line.text.indexOf(u'\t');
    if (tab < 0) {
        painter.drawText(QPointF(left, baseline), line.text);
        return;
    }
    painter.drawText(QPointF(left, baseline), line.text.left(tab));
    painter.drawText(QPointF(left + tabColumn, baseline), line.text.mid(tab + 1));
}

void drawMarks(QPainter& painter, const TPlacedLine& line, const QRectF& textRect, qreal lh, qreal space)
{
    switch (TTxtCode(line.code)) {
    // A filled dot a quarter of a plain line across, at the 7-space indent and centred on the
    // piece's height; save and restore keep pen and brush for the text.
    case TTxtCode::Bullet: {
        const qreal d = lh / 4;
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(
            QRectF(textRect.left() + IndentSpaces * space, line.y + (line.height - d) / 2, d, d));
        painter.restore();
        break;
    }
    // A rule across the whole text width one plain line below the piece's top.
    case TTxtCode::WritingLine:
        painter.drawLine(QPointF(textRect.left(), line.y + lh), QPointF(textRect.right(), line.y + lh));
        break;
    // A rule across the text width through the middle of the piece.
    case TTxtCode::StrikeRule:
        painter.drawLine(QPointF(textRect.left(), line.y + line.height / 2),
                         QPointF(textRect.right(), line.y + line.height / 2));
        break;
    default:
        break;
    }
}

} // namespace

// Starts from the application font set to 10 points, upright and regular, so plain lines look
// alike whatever the interface font's style.
TTxtPrinter::TTxtPrinter() : BaseFont(QGuiApplication::font())
{
    BaseFont.setPointSizeF(BasePoints);
    BaseFont.setBold(false);
    BaseFont.setItalic(false);
}

QFont TTxtPrinter::FixedFont(qreal pointSize)
{
    QFont font(u"Courier New"_s);
    // exactMatch is false when the font system substituted another family for the requested one.
    if (!QFontInfo(font).exactMatch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    font.setBold(false);
    return font;
}

TTxtPrintResult TTxtPrinter::Print(const QString& title, int copies, QPagedPaintDevice& device)
{
    // Read before TakeText, which takes the text out of the document.
    const int largestTab = m_document.LargestTab();
    // CRLF separates document lines; each element still carries its control code, which Run splits
    // off.
    const QStringList lines = m_document.TakeText().split(u"\r\n"_s);
    // Lets pending events be handled before layout and painting begin.
    QCoreApplication::processEvents();

    TTxtPrintResult result;
    copies = std::max(1, copies);
    // repeats is how often the page loop runs: a printer that makes copies itself gets the count
    // through setCopyCount and one pass; any other device, PDF included, gets every page repeated
    // copies times.
    int repeats = copies;
    auto* printer = dynamic_cast<QPrinter*>(&device);
    if (printer) {
        printer->setDocName(title);
        printer->setCopyCount(copies);
        if (printer->supportsMultipleCopies())
            repeats = 1;
    } else if (auto* pdf = dynamic_cast<QPdfWriter*>(&device)) {
        pdf->setTitle(title);
    }

    TFonts fonts(BaseFont, device);
    const qreal lh = fonts.plain.metrics.height();
    // Margins are a tenth of the device width on all four sides, in device units.
    const int margin = device.width() / 10;
    const QRectF textRect(margin, margin, device.width() - 2 * margin, device.height() - 2 * margin);
    // TabSize 0 takes the document's largest tab, and the value is stored, so later prints keep
    // it.
    if (TabSize == 0)
        TabSize = largestTab;
    // Example: TabSize 12 with a digit 5 units wide puts tabbed text 60 units right of the piece's
    // left edge.
    const qreal tabColumn = TabSize * fonts.plain.Width(u'1');

    TLayouter layouter(*this, fonts, textRect, lh, tabColumn);
    QList<TPageLayout> pages;
    // Layout before the painter opens the device: a line that fits nowhere returns its error
    // without starting a print job.
    if (!layouter.Run(lines, 0, pages, result.error))
        return result;

    QPainter painter;
    if (!painter.begin(&device)) {
        result.error = u"Der Drucker konnte nicht geöffnet werden."_s;
        return result;
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    QRect globalRect;
    // The global header may move globalRect's top down; only that difference shifts the first
    // page's text area, and layout runs again with it. Example: rect top 100, header leaves top at
    // 160, shift 60.
    if (OnPrintGlobalHeader) {
        globalRect = textRect.toRect();
        OnPrintGlobalHeader(painter, globalRect);
        const qreal shift = std::max(0, globalRect.top() - int(textRect.top()));
        if (shift > 0 && !layouter.Run(lines, shift, pages, result.error)) {
            // The painter is already open here, so the job is aborted and the painter ended before
            // returning the layout error.
            if (printer)
                printer->abort();
            painter.end();
            return result;
        }
    }

    const qreal space = fonts.plain.Width(u' ');
    bool firstPage = true;
    // The first page of the first copy is already open; every later page, the first page of a
    // repeated copy included, asks for a new one, and a refused newPage ends the current pass.
    for (int copy = 0; copy < repeats; ++copy) {
        for (int index = 0; index < pages.size(); ++index) {
            if (!firstPage && !device.newPage())
                break;
            firstPage = false;
            if (printer && printer->printerState() == QPrinter::Aborted) {
                result.error = u"Der Druck wurde abgebrochen."_s;
                return result;
            }
            const TPageLayout& page = pages[index];
            // The header band runs from the page-number band down to areaTop, so on the first page
            // it also covers the global header's shift.
            if (OnPrintHeader) {
                QRect header(page.pageRect.left(), page.pageRect.top(), page.pageRect.width(),
                             page.areaTop - page.pageRect.top());
                // Header callbacks get page numbers counted from 1.
                OnPrintHeader(painter, index + 1, header);
            }
            for (const TPlacedLine& line : page.lines) {
                drawMarks(painter, line, textRect, lh, space);
                drawPiece(painter, line, textRect, tabColumn);
            }
            if (OnPrintFooter) {
                QRect footer(page.pageRect.left(), page.areaBottom, page.pageRect.width(),
                             page.pageRect.bottom() - page.areaBottom);
                OnPrintFooter(painter, index, footer);
            }
            if (PrintDocumentTitle) {
                painter.setFont(fonts.title.font);
                painter.drawText(
                    QPointF(page.pageRect.left(), page.pageRect.top() + fonts.title.metrics.ascent()), title);
            }
            // The default text is replaced by OnGetPageString when set. A top band is the first
            // line of the text rectangle; a bottom band is the line below pageRect that startPage
            // cut off.
            if (PageNumbers != TTextPrinterPageNumbers::pnNone) {
                QString text = u"Page"_s + QString::number(index + 1);
                if (OnGetPageString)
                    OnGetPageString(painter, text, index + 1);
                const qreal y = atTop(PageNumbers) ? textRect.top() : page.pageRect.bottom();
                Qt::Alignment align = Qt::AlignHCenter;
                if (PageNumbers == TTextPrinterPageNumbers::pnTopLeft ||
                    PageNumbers == TTextPrinterPageNumbers::pnBottomLeft)
                    align = Qt::AlignLeft;
                else if (PageNumbers == TTextPrinterPageNumbers::pnTopRight ||
                         PageNumbers == TTextPrinterPageNumbers::pnBottomRight)
                    align = Qt::AlignRight;
                painter.setFont(fonts.plain.font);
                painter.drawText(QRectF(textRect.left(), y, textRect.width(), lh), align | Qt::AlignVCenter,
                                 text);
            }
        }
    }
    // Called once after all pages with the whole text rectangle, so it paints on the last page.
    if (OnPrintGlobalFooter) {
        QRect footerRect = textRect.toRect();
        OnPrintGlobalFooter(painter, footerRect);
    }
    painter.end();
    QCoreApplication::processEvents();
    result.printed = true;
    result.pages = int(pages.size());
    return result;
}

// The callback ignores the page number and reads the clock for each page, so every page shows when
// it was printed.
void SetUpManagerTxtPrinter(TTxtPrinter& printer)
{
    printer.PageNumbers = TTextPrinterPageNumbers::pnBottomCenter;
    printer.OnGetPageString = [](QPainter&, QString& text, int) {
        text = u"Gedruckt am "_s + QDateTime::currentDateTime().toString(u"dd.MM.yyyy HH:mm:ss"_s);
    };
}

} // namespace cv::manager
