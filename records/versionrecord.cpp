/*
 * Converts FILETIME values to and from Unix times and QDateTime, and writes, reads and edits the
 * hex text of the version store. EncodeVersionRecord and DecodeVersionRecord turn one FILETIME and
 * size into 32 hex digits and back. ParseVersionChain and SetVersionEntry work on a whole chain,
 * where each entry is an archive id and a record after a "#".
 */
#include "records/versionrecord.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// FILETIME of 1970-01-01 00:00 UTC.
constexpr quint64 kUnixEpochFileTime = 116444736000000000ULL;

QString hex(quint64 v, int digits)
{
    // rightJustified pads with "0" but never cuts, so a value wider than digits stays wider;
    // callers mask values to fit.
    return QString::number(v, 16).toUpper().rightJustified(digits, u'0');
}

std::optional<quint64> parseHex(QStringView text)
{
    quint64 v = 0;
    for (QChar c : text) {
        int d;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        else
            return std::nullopt;
        // Each digit shifts four bits in; the pieces read here are at most 16 digits, so no bits
        // are shifted out.
        v = (v << 4) | quint64(d);
    }
    return v;
}

} // namespace

quint64 FileTimeFromDateTime(const QDateTime& time)
{
    if (!time.isValid())
        return 0;
    const qint64 ms = time.toMSecsSinceEpoch();
    const qint64 ticks = ms * 10000;
    if (ticks < -qint64(kUnixEpochFileTime))
        return 0;
    return quint64(qint64(kUnixEpochFileTime) + ticks);
}

quint64 FileTimeFromUnixNs(qint64 ns)
{
    // Floor division, also before 1970.
    const qint64 ticks = ns >= 0 ? ns / 100 : -((-ns + 99) / 100);
    if (ticks < -qint64(kUnixEpochFileTime))
        return 0;
    return quint64(qint64(kUnixEpochFileTime) + ticks);
}

QDateTime DateTimeFromFileTime(quint64 fileTime)
{
    // Beyond the signed range no real time lies, and the subtraction would overflow.
    if (fileTime == 0 || fileTime > quint64(std::numeric_limits<qint64>::max()))
        return {};
    // Division truncates toward zero, so before 1970 a part millisecond rounds toward 1970.
    const qint64 ms = (qint64(fileTime) - qint64(kUnixEpochFileTime)) / 10000;
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

QString EncodeVersionRecord(quint64 fileTime, qint64 size)
{
    // Low half first: 0x0000000100000002 gives "00000002" then "00000001". A negative size is
    // written as its 64-bit two's-complement pattern, and DecodeVersionRecord casts it back.
    return hex(fileTime & 0xFFFFFFFFULL, 8) + hex(fileTime >> 32, 8) + hex(quint64(size), 16);
}

std::optional<TVersionRecord> DecodeVersionRecord(QStringView record)
{
    if (record.size() != VersionRecordLength)
        return std::nullopt;
    const auto low = parseHex(record.mid(0, 8));
    const auto high = parseHex(record.mid(8, 8));
    const auto size = parseHex(record.mid(16, 16));
    if (!low || !high || !size)
        return std::nullopt;
    TVersionRecord out;
    out.fileTime = (*high << 32) | *low;
    out.size = qint64(*size);
    return out;
}

QList<TVersionEntry> ParseVersionChain(const QString& value)
{
    QList<TVersionEntry> out;
    const QStringList pieces = value.split(u'#');
    for (qsizetype i = 1; i < pieces.size(); ++i)
        out.append({pieces[i].left(8), pieces[i].mid(8)});
    return out;
}

QString SetVersionEntry(const QString& chain, const QString& archiveId, const QString& record)
{
    const QString entry = u'#' + archiveId + record;
    // Ids and records hold no "#", so a match can only start at an entry.
    const qsizetype at = chain.indexOf(u'#' + archiveId);
    if (at < 0)
        return chain + entry;
    QString out = chain;
    // Exactly 41 characters are replaced, the length of a well-formed entry starting at the match.
    out.replace(at, VersionEntryLength, entry);
    return out;
}

} // namespace cv
