/*
 * Turns raw FTP directory listings into TFtpEntry records. ParseFtpListing decodes the bytes,
 * splits them into lines, strips a trailing CR and hands each line to the MLSD parser or to
 * ParseListLine. ParseListLine picks the DOS form for lines starting with a digit and the Unix "ls
 * -l" form otherwise. The Unix parser finds the name by searching for a size, month, day and
 * time-or-year run of tokens and cutting the original line after it. Lines matching no form are
 * dropped without any error.
 */
#include "net/ftplisting.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace cv {

using namespace Qt::Literals::StringLiterals;

// Example: "type=file;size=3; a b" gives name "a b", kind File, size 3. A line with no blank, or
// one ending at its first blank, gives nothing.
std::optional<TFtpEntry> ParseMlsdLine(QStringView line)
{
    // Facts hold no blanks; the name is everything after the first one and
    // may itself contain blanks and semicolons.
    const qsizetype sp = line.indexOf(u' ');
    if (sp < 0 || sp + 1 >= line.size())
        return std::nullopt;
    TFtpEntry e;
    e.name = line.mid(sp + 1).toString();
    e.kind = TFtpEntryKind::File;
    // Facts that are empty or lack a key before "=" are skipped. Unknown types leave the entry a
    // File, and a later type fact never turns a folder back into a file.
    for (QStringView fact : line.left(sp).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = fact.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QStringView key = fact.left(eq);
        const QStringView value = fact.mid(eq + 1);
        if (key.compare(u"type", Qt::CaseInsensitive) == 0) {
            if (value.compare(u"dir", Qt::CaseInsensitive) == 0 || value.compare(u"cdir", Qt::CaseInsensitive) == 0
                || value.compare(u"pdir", Qt::CaseInsensitive) == 0)
                e.kind = TFtpEntryKind::Folder;
        } else if (key.compare(u"size", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // A negative or non-numeric size leaves size at -1.
            if (ok && n >= 0)
                e.size = n;
        }
    }
    return e;
}

namespace {

struct Token
{
    QStringView text;
    // Lets the caller cut the name from the original line, so blanks inside a name survive.
    qsizetype end; // position after the token in the line
};

// Stops after maxTokens tokens, so the rest of a long line is never scanned. A blank line gives an
// empty list.
QList<Token> tokenize(QStringView line, int maxTokens)
{
    QList<Token> out;
    qsizetype i = 0;
    while (i < line.size() && out.size() < maxTokens) {
        while (i < line.size() && line[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !line[i].isSpace())
            ++i;
        if (i > start)
            out.append({line.mid(start, i - start), i});
    }
    return out;
}

bool isDigits(QStringView s, int minLen, int maxLen)
{
    if (s.size() < minLen || s.size() > maxLen)
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool isMonth(QStringView s)
{
    static const QStringList months = {u"jan"_s, u"feb"_s, u"mar"_s, u"apr"_s, u"may"_s, u"jun"_s,
                                       u"jul"_s, u"aug"_s, u"sep"_s, u"oct"_s, u"nov"_s, u"dec"_s};
    if (s.size() != 3)
        return false;
    for (const QString& m : months)
        if (s.compare(m, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Accepts a four-digit year such as "2024" or a time such as "9:05" or "10:30". "123:45" fails
// because the hour part is limited to two digits.
bool isTimeOrYear(QStringView s)
{
    if (isDigits(s, 4, 4))
        return true;
    const qsizetype colon = s.indexOf(u':');
    return colon > 0 && isDigits(s.left(colon), 1, 2) && isDigits(s.mid(colon + 1), 2, 2);
}

std::optional<TFtpEntry> parseUnixLine(QStringView line)
{
    // Nine tokens reach the first word of the name. Seven is the shortest accepted line:
    // permissions, one column, size, month, day, time or year, and name.
    const QList<Token> t = tokenize(line, 9);
    if (t.size() < 7)
        return std::nullopt;
    const QStringView perms = t[0].text;
    if (perms.size() < 10 || !QStringView(u"-dlbcpsD").contains(perms[0]))
        return std::nullopt;
    // The date starts at the month; owner and group columns vary between servers.
    for (qsizetype m = 3; m + 2 < t.size(); ++m) {
        if (!isMonth(t[m].text) || !isDigits(t[m + 1].text, 1, 2) || !isTimeOrYear(t[m + 2].text)
            || !isDigits(t[m - 1].text, 1, 20))
            continue;
        // Any further blanks after the date become leading blanks of the name.
        const qsizetype nameStart = t[m + 2].end + 1; // one blank separates date and name
        if (nameStart >= line.size())
            return std::nullopt;
        TFtpEntry e;
        QStringView name = line.mid(nameStart);
        switch (perms[0].unicode()) {
        case u'd':
            e.kind = TFtpEntryKind::Folder;
            break;
        case u'-':
            e.kind = TFtpEntryKind::File;
            break;
        case u'l': {
            e.kind = TFtpEntryKind::Link;
            // "a -> b" yields "a". Because arrow must be above zero, a name that starts with " ->
            // " is kept whole.
            const qsizetype arrow = name.indexOf(u" -> ");
            if (arrow > 0)
                name = name.left(arrow);
            break;
        }
        default:
            e.kind = TFtpEntryKind::Other;
            break;
        }
        e.name = name.toString();
        e.size = t[m - 1].text.toLongLong();
        return e;
    }
    return std::nullopt;
}

std::optional<TFtpEntry> parseDosLine(QStringView line)
{
    static const QRegularExpression re(
        uR"(^(\d{1,2}-\d{1,2}-\d{2,4})\s+(\d{1,2}:\d{2}\s*(?:[AaPp][Mm])?)\s+(<DIR>|\d+)\s+(.+)$)"_s);
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    TFtpEntry e;
    e.name = m.captured(4);
    if (m.capturedView(3).compare(u"<DIR>", Qt::CaseInsensitive) == 0) {
        e.kind = TFtpEntryKind::Folder;
    } else {
        e.kind = TFtpEntryKind::File;
        // <DIR> entries keep size -1.
        e.size = m.capturedView(3).toLongLong();
    }
    return e;
}

} // namespace

std::optional<TFtpEntry> ParseListLine(QStringView line)
{
    if (line.isEmpty())
        return std::nullopt;
    if (line[0].isDigit())
        return parseDosLine(line);
    return parseUnixLine(line);
}

QList<TFtpEntry> ParseFtpListing(const QByteArray& data, bool mlsd)
{
    // One invalid byte sequence anywhere makes the whole listing be re-read as Latin-1, not just
    // the bad line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    QList<TFtpEntry> out;
    // The empty piece after a final newline is rejected by both parsers and adds no entry.
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const std::optional<TFtpEntry> e = mlsd ? ParseMlsdLine(line) : ParseListLine(line);
        if (e)
            out.append(*e);
    }
    return out;
}

} // namespace cv
