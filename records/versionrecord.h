#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace cv {

// The file version store maps a source path to a chain of entries
// "#" + archive id (8 hex) + version record (32 hex), 41 characters each.
// Version record: low 32 bits of the last-write FILETIME, high 32 bits, then
// the size as 16 digits, all upper-case hex.

inline constexpr int VersionRecordLength = 32;
inline constexpr int VersionEntryLength = 41;

// 100-ns intervals since 1601-01-01 UTC; 0 for an invalid time.
quint64 FileTimeFromDateTime(const QDateTime& time);
// The file system's own time (nanoseconds since 1970), at full FILETIME
// precision: the time is cut to 100 ns, not to milliseconds.
quint64 FileTimeFromUnixNs(qint64 ns);
// Local time; invalid for 0.
QDateTime DateTimeFromFileTime(quint64 fileTime);

QString EncodeVersionRecord(quint64 fileTime, qint64 size);

struct TVersionRecord
{
    quint64 fileTime = 0;
    qint64 size = 0;
    QDateTime lastWriteLocal() const { return DateTimeFromFileTime(fileTime); }
};
// Exactly 32 hex digits; nullopt otherwise.
std::optional<TVersionRecord> DecodeVersionRecord(QStringView record);

struct TVersionEntry
{
    QString archiveId; // first 8 characters of the piece
    QString record;    // the rest of the piece (32 characters when well-formed)
};
// Splits at "#", skipping the empty first piece.
QList<TVersionEntry> ParseVersionChain(const QString& value);

// Replaces the entry of archiveId in place or appends a new one at the end.
QString SetVersionEntry(const QString& chain, const QString& archiveId, const QString& record);

} // namespace cv
