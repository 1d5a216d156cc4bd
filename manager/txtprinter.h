#pragma once

#include "manager/model/txtblock.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;

namespace cv::manager {

enum class TTextPrinterPageNumbers {
    pnNone,
    pnTopLeft,
    pnTopCenter,
    pnTopRight,
    pnBottomLeft,
    pnBottomCenter,
    pnBottomRight,
};

// What a printout came to: pages per copy, or why nothing was printed.
struct TTxtPrintResult
{
    bool printed = false;
    int pages = 0;
    QString error;
};

// Lays out marked-up lines (see TTxtCode) on pages of any paged device
// (a printer or a PDF writer): 10 % margins, the title on every page, an
// optional page text, word wrap, a tab column, bullets and rules. Every
// line is measured in the font and at the indent it is printed with, and
// takes at least one character, so no text can run off the paper or add
// pages without end.
class TTxtPrinter
{
public:
    using PrintRectEvent = std::function<void(QPainter& canvas, QRect& rect)>;
    using PrintPageRectEvent = std::function<void(QPainter& canvas, int page, QRect& rect)>;
    using PageStringEvent = std::function<void(QPainter& canvas, QString& text, int page)>;

    TTxtPrinter();

    bool WordWrap = true;
    TTextPrinterPageNumbers PageNumbers = TTextPrinterPageNumbers::pnNone;
    int HeaderHeight = 0;
    int FooterHeight = 0;
    bool PrintDocumentTitle = true;
    int TabSize = 0;
    // Plain lines: the interface font at 10 points.
    QFont BaseFont;

    PrintRectEvent OnPrintGlobalHeader;
    PrintRectEvent OnPrintGlobalFooter;
    PrintPageRectEvent OnPrintHeader;
    PrintPageRectEvent OnPrintFooter;
    PageStringEvent OnGetPageString;

    void BeginBlock() { m_document.BeginBlock(); }
    void AddLine(const QString& text) { m_document.AddLine(text); }
    void AddBold(const QString& text) { m_document.AddBold(text); }
    void AddHeading(const QString& text) { m_document.AddHeading(text); }
    void AddFixed(const QString& text) { m_document.AddFixed(text); }
    void AddBullet(const QString& text) { m_document.AddBullet(text); }
    void AddWritingLine() { m_document.AddWritingLine(); }
    void AddHalfLineUp() { m_document.AddHalfLineUp(); }
    void AddEmptyLine(int count = 1) { m_document.AddEmptyLine(count); }
    void EndBlock() { m_document.EndBlock(); }
    TTxtDocument& Document() { return m_document; }

    // Prints the document with `title` and `copies` onto `device` (a
    // QPrinter job gets title and copies; where the device cannot make
    // copies the pages are repeated) and empties the document. A document
    // that cannot place a line on an empty page prints nothing.
    TTxtPrintResult Print(const QString& title, int copies, QPagedPaintDevice& device);

    // The fixed-pitch font: "Courier New" where installed, else the system's.
    static QFont FixedFont(qreal pointSize);

private:
    TTxtDocument m_document;
};

// The management form's printer: page text "Gedruckt am " + date and time,
// centred at the bottom.
void SetUpManagerTxtPrinter(TTxtPrinter& printer);

} // namespace cv::manager
