#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace cv {

// The system protocol: one UTF-8 file per day under Log/SysLog/, one line per
// event: 8 hex digits of wall-clock seconds, the level digit, the text, CR LF.
// Shared by the executor (writer), the management program (viewer and its
// own restore lines) and cvrestore. docs/executor.md describes the format.

enum class TProtocolLevel : int {
    System = 1,
    Error = 2,
    Duplication = 3,
    History = 4,
    Other = 5,
    JobBegin = 6,
    JobEnd = 7,
    RestoreDone = 8,
    RestoreFailed = 9,
};

// The no-break space that puts a file name into a protocol text.
inline constexpr QChar ProtocolFileMark{0x00A0};

// "2013-05-02": the local date that names a day file.
QString ProtocolDayText(const QDate& localDate);
// "<year>-<mm>-<dd>.csl".
QString ProtocolDayFileName(const QDate& localDate);

// Control characters would tear a line (or hide text): each becomes "<HH>"
// (two upper-case hex digits). Everything else is kept.
QString SanitizeProtocolText(const QString& text);
// For a native file name that cannot pass through the product's text
// formats: controls, "\" and ">" become "<HH>", so the name stays readable,
// cannot be mistaken for a folder level and can be told apart from a name
// that really holds "<5C>" (whose ">" is escaped too).
QString EscapeNameForProtocol(const QString& nativeName);

// One line with its CR LF, UTF-8. The text is sanitized.
QByteArray FormatProtocolLine(const QDateTime& localTime, TProtocolLevel level, const QString& text);
// The size of that line in bytes (a lone surrogate may count two more).
qsizetype ProtocolLineSize(QStringView text);

struct TProtocolLine
{
    qint64 seconds = 0; // wall-clock seconds as written
    int level = 0;      // 1 ... 9
    QString text;

    QDateTime time() const; // local date and time
    // Everything after the first no-break space; the whole text for level 3;
    // empty when the text names no file.
    QString fileName() const;
};

// A line without its line end. nullopt when the first 8 characters are not
// hex digits or the ninth is not a digit 1-9.
std::optional<TProtocolLine> ParseProtocolLine(QStringView line);

// Appends complete lines to a day file: one open-append-close under an
// exclusive flock, so concurrent writers (two executors, the management
// program) never interleave inside a line. Creates the file when missing.
// False when the file cannot be opened or written (errno is kept).
bool AppendProtocolFile(const QString& nativePath, const QByteArray& lines);

// Where a well-formed line of a decoded day file lies: its time, its
// level and its text (after the level digit, without the line end).
struct TProtocolLineSpan
{
    qint64 seconds = 0;
    int level = 0;
    qsizetype textStart = 0;
    qsizetype textLength = 0;
};

// The whole day file, read under a shared lock (so that a batch being
// appended is not seen half) and decoded from UTF-8. Empty when it cannot
// be read.
QString ReadProtocolText(const QString& nativePath);
// The well-formed lines of a decoded day file, in file order, without a
// copy of their texts. A last line that has no line end yet is left out.
QList<TProtocolLineSpan> ProtocolLineSpans(QStringView text);

// All well-formed lines of a day file, in file order. A last line that has no
// line end yet is left out. Empty when the file cannot be read.
QList<TProtocolLine> ReadProtocolFile(const QString& nativePath);

} // namespace cv
