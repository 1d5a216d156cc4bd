#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace cv {

// Text encodings of the job files, shared with the spooler list, the
// protocol and the archive index.

// Hex time stamp: the local wall-clock time counted as seconds since
// 1970-01-01 00:00:00 as if it were UTC (no time-zone conversion), rounded
// to the nearest second, in upper-case hex with at least 8 digits. An
// invalid time ("never") is "00000000". Times before 1970 give the 16-digit
// two's complement, which reads back to the same time.
QString EncodeHexTimeStamp(const QDateTime& localTime);
// The same, but exactly 8 digits: a value that would need more is
// "00000000" (spooler queue times, protocol lines, archive ids).
QString EncodeHexTimeStamp8(const QDateTime& localTime);
// Trimmed, up to 16 hex digits. Empty, unparsable or 0 gives an invalid
// QDateTime ("never"); otherwise a local date and time.
QDateTime DecodeHexTimeStamp(const QString& text);
// The seconds behind a time stamp (0 for an invalid time).
qint64 WallClockSeconds(const QDateTime& localTime);
QDateTime FromWallClockSeconds(qint64 seconds);

// Hex time of day: "HHMMSS", two upper-case hex digits each.
QString EncodeHexTimeOfDay(const QTime& time);
// Exactly six hex digits forming a valid time; anything else is 00:00:00.
QTime DecodeHexTimeOfDay(const QString& text);

// Hex duration: hours of the day part, minutes, seconds as two hex digits,
// milliseconds as three ("0102030FA" = 1 h 2 min 3.25 s). Whole days are
// dropped; a negative duration is written as zero.
QString EncodeHexDuration(qint64 milliseconds);
// Exactly nine hex digits with fields in range; nullopt otherwise.
std::optional<qint64> DecodeHexDuration(const QString& text);

// Extension lists: "JPG,PNG" - no dots, no blanks, compared without regard
// to case. Empty items are dropped on splitting.
QStringList SplitExtensionList(const QString& list);
QString JoinExtensionList(const QStringList& extensions);
bool ExtensionListContains(const QStringList& extensions, const QString& extension);

// Element entry values: extension list ";" flag.
struct TEntryValue
{
    QString extensions; // as written, e.g. "EXE,DLL" or empty
    QString flag;       // the text after ";", normally one digit
};
// The value counts only when it splits into exactly two parts at ";".
std::optional<TEntryValue> SplitEntryValue(const QString& value);
QString JoinEntryValue(const TEntryValue& value);

} // namespace cv
