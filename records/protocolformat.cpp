/*
 * Builds, appends and reads the lines of the daily protocol files. A writer formats each line with
 * FormatProtocolLine (time stamp, level digit, sanitized UTF-8 text, CR LF) and hands whole
 * batches to AppendProtocolFile, which writes under an exclusive flock. A reader takes the file
 * under a shared flock with ReadProtocolText, locates the well-formed lines with ProtocolLineSpans
 * and, in ReadProtocolFile, copies their texts out. parseHead is the one head check for both
 * ParseProtocolLine and the span scan, and breaksLine with escapeChar serves both sanitizing and
 * ProtocolLineSize, so the computed size follows the escaped text.
 */
#include "records/protocolformat.h"

#include "jobmodel/hexcodes.h"
#include "platform/uniquefd.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Characters that would break a protocol line or its reading.
bool breaksLine(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

QString escapeChar(QChar c)
{
    // Pads to at least two digits but never cuts, so a tab becomes "<09>" (4 characters) while
    // U+2028 becomes "<2028>" (6 characters).
    return u'<' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0') + u'>';
}

// -1 for anything but 0-9, A-F, a-f.
int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

// The 8 hex digits of the time and the level digit 1-9 in front of the text.
bool parseHead(QStringView line, qint64* seconds, int* level)
{
    // Eight time digits plus the level digit; a line of exactly 9 characters is valid and has an
    // empty text.
    if (line.size() < 9)
        return false;
    quint64 secs = 0;
    for (int i = 0; i < 8; ++i) {
        const int digit = hexValue(line[i]);
        if (digit < 0)
            return false;
        // Each digit shifts in four bits, so "0000001A" gives 26; eight digits fill at most 32
        // bits of the 64-bit value.
        secs = (secs << 4) | quint64(digit);
    }
    const QChar levelChar = line[8];
    // "0" is rejected, so level 0 never parses.
    if (levelChar < u'1' || levelChar > u'9')
        return false;
    *seconds = qint64(secs);
    *level = levelChar.unicode() - u'0';
    return true;
}

using Fd = cv::platform::UniqueFd;

// Retries only while the call is interrupted by a signal; any other failure is returned with errno
// set.
int lockRetrying(int fd, int op)
{
    int rc;
    do
        rc = ::flock(fd, op);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

QString ProtocolDayText(const QDate& localDate)
{
    return QString::number(localDate.year()) + u'-' +
           QString::number(localDate.month()).rightJustified(2, u'0') + u'-' +
           QString::number(localDate.day()).rightJustified(2, u'0');
}

QString ProtocolDayFileName(const QDate& localDate)
{
    return ProtocolDayText(localDate) + u".csl"_s;
}

QString SanitizeProtocolText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (breaksLine(c))
            out += escapeChar(c);
        else
            out += c;
    }
    return out;
}

QString EscapeNameForProtocol(const QString& nativeName)
{
    QString out;
    out.reserve(nativeName.size());
    for (QChar c : nativeName) {
        if (c == u'\\' || c == u'>')
            out += escapeChar(c);
        else
            out += c;
    }
    return SanitizeProtocolText(out);
}

QByteArray FormatProtocolLine(const QDateTime& localTime, TProtocolLevel level, const QString& text)
{
    QByteArray line = EncodeHexTimeStamp8(localTime).toLatin1();
    line += char('0' + int(level));
    line += SanitizeProtocolText(text).toUtf8();
    line += "\r\n";
    return line;
}

qsizetype ProtocolLineSize(QStringView text)
{
    // Example: the text "é" counts 8 + 1 + 2 for the frame and 2 for the character, 13 bytes.
    qsizetype n = 8 + 1 + 2; // time stamp, level, CR LF
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (breaksLine(c))
            n += escapeChar(c).size();
        else if (c.unicode() < 0x80)
            n += 1;
        else if (c.unicode() < 0x800)
            n += 2;
        else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            n += 4, ++i;
        else
            n += 3;
    }
    return n;
}

QDateTime TProtocolLine::time() const
{
    return FromWallClockSeconds(seconds);
}

QString TProtocolLine::fileName() const
{
    // A duplication line holds nothing but the name.
    if (level == int(TProtocolLevel::Duplication))
        return text;
    const qsizetype mark = text.indexOf(ProtocolFileMark);
    // The mark is a single QChar, so the name starts right after it.
    return mark < 0 ? QString() : text.mid(mark + 1);
}

std::optional<TProtocolLine> ParseProtocolLine(QStringView line)
{
    TProtocolLine out;
    if (!parseHead(line, &out.seconds, &out.level))
        return std::nullopt;
    // The caller has already stripped the line end; everything after the 9 head characters is the
    // text.
    out.text = line.mid(9).toString();
    return out;
}

bool AppendProtocolFile(const QString& nativePath, const QByteArray& lines)
{
    // Fails before open, with errno set as if the file did not exist.
    if (nativePath.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    const QByteArray encoded = QFile::encodeName(nativePath);
    // O_APPEND places every write at the current end of file, even when another writer has just
    // appended.
    Fd fd(::open(encoded.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return false;
    if (lockRetrying(fd.get(), LOCK_EX) != 0)
        return false;
    // A write that fails halfway is taken back, so that the lines can be
    // appended again whole.
    struct stat before
    {
    };
    // When fstat fails, the size is unknown and a partial write is not taken back.
    const bool sized = ::fstat(fd.get(), &before) == 0;
    const char* p = lines.constData();
    qsizetype left = lines.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            // Truncates only when part of the batch already reached the file; the exclusive lock
            // means the earlier size is still this batch's starting point.
            if (sized && p != lines.constData())
                (void)::ftruncate(fd.get(), before.st_size);
            errno = error;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

QString ReadProtocolText(const QString& nativePath)
{
    const QByteArray encoded = QFile::encodeName(nativePath);
    Fd fd(::open(encoded.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    // A shared lock keeps a batch that is being appended out of view.
    lockRetrying(fd.get(), LOCK_SH);
    QFile file;
    // QFile borrows the descriptor; the Fd object keeps ownership and closes it.
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    return QString::fromUtf8(file.readAll());
}

QList<TProtocolLineSpan> ProtocolLineSpans(QStringView text)
{
    QList<TProtocolLineSpan> out;
    qsizetype start = 0;
    while (start < text.size()) {
        // Only an LF ends a line; a CR right before it is trimmed off below.
        const qsizetype lf = text.indexOf(u'\n', start);
        if (lf < 0)
            break; // incomplete last line
        qsizetype end = lf;
        if (end > start && text[end - 1] == u'\r')
            --end;
        // Lines decoded one by one lost a byte-order mark in front of them;
        // the decoding of the whole file drops only the first line's.
        qsizetype from = start;
        // Example: a line that begins with U+FEFF at offset 120 is parsed from offset 121; at
        // offset 0 the mark is never present here.
        if (start > 0 && from < end && text[from] == QChar(0xFEFF))
            ++from;
        TProtocolLineSpan span;
        // A malformed line is skipped without notice, and scanning resumes after its LF.
        if (parseHead(text.sliced(from, end - from), &span.seconds, &span.level)) {
            // Offsets refer to the decoded text, so ReadProtocolFile can copy each text with mid.
            span.textStart = from + 9;
            span.textLength = end - from - 9;
            out.append(span);
        }
        start = lf + 1;
    }
    return out;
}

QList<TProtocolLine> ReadProtocolFile(const QString& nativePath)
{
    const QString text = ReadProtocolText(nativePath);
    const QList<TProtocolLineSpan> spans = ProtocolLineSpans(text);
    QList<TProtocolLine> out;
    out.reserve(spans.size());
    for (const TProtocolLineSpan& span : spans)
        out.append({span.seconds, span.level, text.mid(span.textStart, span.textLength)});
    return out;
}

} // namespace cv
