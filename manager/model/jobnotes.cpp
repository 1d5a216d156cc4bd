/*
 * Builds the short hint text of a job's notes. The notes are cut to 255 characters, line endings
 * are normalized, each line is wrapped at 80 characters and at most four lines are kept.
 */
#include "manager/model/jobnotes.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

constexpr int kHintChars = 255;
constexpr int kLineWidth = 80;
constexpr int kMaxLines = 4;

// Breaks one line at blanks where it can, else hard at the width.
void wrapLine(QString line, QStringList& out)
{
    while (line.size() > kLineWidth) {
        // lastIndexOf searches backwards from index 80, so a blank at index 80 still counts. No
        // blank, or one only at index 0, forces a hard cut. Example: 100 characters with a blank
        // at index 70 give lines of 70 and 29 characters.
        qsizetype cut = line.lastIndexOf(u' ', kLineWidth);
        if (cut <= 0)
            cut = kLineWidth;
        out.append(line.left(cut).trimmed());
        line = line.mid(cut).trimmed();
    }
    out.append(line);
}

} // namespace

QString NotesWindowTitle()
{
    return u"Auftragsnotizen"_s;
}

QString NotesHint(const QString& notes)
{
    QString text = notes.left(kHintChars);
    if (notes.size() > kHintChars)
        text += u"..."_s;
    // CRLF is replaced before a lone CR, so a Windows line break yields one break rather than an
    // extra empty line.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        wrapLine(line, lines);
    return lines.mid(0, kMaxLines).join(u'\n');
}

} // namespace cv::manager
