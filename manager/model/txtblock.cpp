/*
 * Builds the text of a printout line by line, grouped into blocks. A control character at the
 * start of a line gives its formatting. Lines go into the open block, and one is opened when none
 * is. EndBlock moves the block into the document, with a page-break line first when needed.
 * TakeText joins everything with CR LF and starts over.
 */
#include "manager/model/txtblock.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

void TTxtDocument::BeginBlock()
{
    m_block.clear();
    m_largestTab = 0;
    m_open = true;
}

void TTxtDocument::addRaw(const QString& line)
{
    if (!m_open)
        BeginBlock();
    // indexOf gives -1 without a tab, so the +1 yields 0. "Name\tValue" yields 5.
    const int tab = int(line.indexOf(u'\t')) + 1;
    if (tab > m_largestTab)
        m_largestTab = tab;
    m_block.append(line);
}

void TTxtDocument::AddLine(const QString& text)
{
    const QStringList parts = text.split(u'\r');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        // "a\r\nb" splits into "a" and "\nb", and the leading LF is removed. An LF that does not
        // follow a CR stays inside the line.
        if (i > 0 && part.startsWith(u'\n'))
            part.remove(0, 1);
        addRaw(part);
    }
}

void TTxtDocument::add(QChar code, const QString& text)
{
    addRaw(code + text);
}

void TTxtDocument::AddBold(const QString& text)
{
    add(QChar(char16_t(TTxtCode::Bold)), text);
}

void TTxtDocument::AddHeading(const QString& text)
{
    add(QChar(char16_t(TTxtCode::Heading)), text);
}

void TTxtDocument::AddFixed(const QString& text)
{
    add(QChar(char16_t(TTxtCode::Fixed)), text);
}

void TTxtDocument::AddBullet(const QString& text)
{
    add(QChar(char16_t(TTxtCode::Bullet)), text);
}

void TTxtDocument::AddWritingLine()
{
    add(QChar(char16_t(TTxtCode::WritingLine)), u" "_s);
}

void TTxtDocument::AddHalfLineUp()
{
    add(QChar(char16_t(TTxtCode::HalfLineUp)), u" "_s);
}

void TTxtDocument::AddEmptyLine(int count)
{
    for (int i = 0; i < count; ++i)
        addRaw(u" "_s);
}

void TTxtDocument::EndBlock()
{
    if (!m_open)
        BeginBlock();
    // Example: 45 lines since the last break plus a 10-line block makes 55, which is more than 50,
    // so a break comes first and the count restarts at 10. A block that starts right after a break
    // never gets one, however long it is.
    if (m_sinceBreak + m_block.size() > LinesPerBlockPage && m_sinceBreak > 0) {
        m_document.append(QString(QChar(char16_t(TTxtCode::PageBreak))));
        m_sinceBreak = 0;
    }
    m_document.append(m_block);
    m_sinceBreak += int(m_block.size());
    m_block.clear();
    m_open = false;
}

QString TTxtDocument::TakeText()
{
    if (m_open)
        EndBlock();
    const QString text = m_document.join(u"\r\n"_s);
    m_document.clear();
    m_sinceBreak = 0;
    return text;
}

TTxtLine SplitControlCode(const QString& line)
{
    if (!line.isEmpty()) {
        const char16_t first = line.front().unicode();
        // Codes 1 to 8 and 30 are recognised; any other first character is ordinary text with code
        // 0.
        if ((first >= 1 && first <= 8) || first == char16_t(TTxtCode::PageBreak))
            return {first, line.mid(1)};
    }
    return {0, line};
}

} // namespace cv::manager
