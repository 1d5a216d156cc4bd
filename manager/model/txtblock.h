#pragma once

#include <QString>
#include <QStringList>

namespace cv::manager {

// Control codes a document line may start with; removed before printing.
enum class TTxtCode : char16_t {
    Bold = 1,
    Fixed = 2,
    Indent = 3,
    Bullet = 4,
    Heading = 5,
    WritingLine = 6,
    StrikeRule = 7,
    HalfLineUp = 8,
    PageBreak = 30,
};

// The lines of a text printout, gathered in blocks. A block that would
// push more than 50 lines past the last page break starts on a new page
// (unless it is the first since that break); a longer block flows on by
// height alone.
class TTxtDocument
{
public:
    static constexpr int LinesPerBlockPage = 50;

    // Drops the open block's lines, forgets the largest tab and opens a block.
    void BeginBlock();
    // A text with CR is split into lines (a LF after the CR is dropped).
    void AddLine(const QString& text);
    void AddBold(const QString& text);
    void AddHeading(const QString& text);
    void AddFixed(const QString& text);
    void AddBullet(const QString& text);
    void AddWritingLine();
    void AddHalfLineUp();
    void AddEmptyLine(int count = 1);
    void EndBlock();

    bool BlockOpen() const { return m_open; }
    const QStringList& Lines() const { return m_document; }
    // 1-based position of the first tab, the largest among the lines of the
    // current (or last) block; 0 when none had a tab.
    int LargestTab() const { return m_largestTab; }
    // Ends an open block and hands the document over as one text (lines
    // joined by CR LF); the document is empty afterwards.
    QString TakeText();

private:
    void add(QChar code, const QString& text);
    void addRaw(const QString& line);

    QStringList m_block;
    QStringList m_document;
    bool m_open = false;
    int m_sinceBreak = 0;
    int m_largestTab = 0;
};

// The code of a line (0 when it starts with none) and its text without it.
struct TTxtLine
{
    int code = 0;
    QString text;
};
TTxtLine SplitControlCode(const QString& line);

} // namespace cv::manager
