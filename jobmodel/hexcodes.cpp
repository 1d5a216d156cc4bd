/*
 * Converts times, times of day and durations to and from fixed-width upper-case hex text, and
 * splits or joins comma-separated extension lists and "extensions;flag" entry values. Time stamps
 * pass through WallClockSeconds and FromWallClockSeconds, which treat a local date and time as if
 * it were UTC, so no time-zone offset enters the stored value. All digit work is done by the hex
 * and parseHex helpers.
 */
#include "jobmodel/hexcodes.h"



using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Upper-case hex of the 64-bit pattern, at least `minDigits` long.
QString hex(quint64 value, int minDigits)
{
    // A negative number arrives as its 64-bit two's complement, so -1 becomes sixteen "F" digits;
    // rightJustified only pads and never cuts, so a longer value keeps all its digits.
    return QString::number(value, 16).toUpper().rightJustified(minDigits, u'0');
}

// Strict hex: 1 to `maxDigits` digits, nothing else.
std::optional<quint64> parseHex(QStringView text, int maxDigits)
{
    // For example, "1A" with maxDigits 2 gives 26, while an empty text or a third digit gives
    // nullopt.
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    quint64 v = 0;
    for (QChar c : text) {
        const int digit = QChar::isDigit(c.unicode()) ? c.unicode() - u'0'
            : (c >= u'A' && c <= u'F')                 ? c.unicode() - u'A' + 10
            : (c >= u'a' && c <= u'f')                 ? c.unicode() - u'a' + 10
                                                       : -1;
        // The 0x7F test rejects non-ASCII decimal digits, which QChar::isDigit accepts but which
        // give no valid value.
        if (digit < 0 || c.unicode() > 0x7F)
            return std::nullopt;
        // At most 16 digits, so no bits are shifted out.
        v = (v << 4) | quint64(digit);
    }
    return v;
}

} // namespace

qint64 WallClockSeconds(const QDateTime& localTime)
{
    if (!localTime.isValid())
        return 0;
    // Rebuilding the same date and time as UTC drops the local offset, so 12:00 local is counted
    // as 12:00 UTC.
    const QDateTime asUtc(localTime.date(), localTime.time(), Qt::UTC);
    const qint64 ms = asUtc.toMSecsSinceEpoch();
    // Round half up, also for times before 1970.
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 499) / 1000);
}

QDateTime FromWallClockSeconds(qint64 seconds)
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    // Re-attaches the UTC date and time as local time, the inverse of WallClockSeconds.
    return QDateTime(utc.date(), utc.time());
}

QString EncodeHexTimeStamp(const QDateTime& localTime)
{
    const qint64 s = WallClockSeconds(localTime);
    return hex(quint64(s), 8);
}

QString EncodeHexTimeStamp8(const QDateTime& localTime)
{
    const qint64 s = WallClockSeconds(localTime);
    // A time before 1970, or one whose seconds need a ninth digit, gives eight zeros, the same
    // text as never.
    if (s < 0 || s > 0xFFFFFFFFLL)
        return u"00000000"_s;
    return hex(quint64(s), 8);
}

QDateTime DecodeHexTimeStamp(const QString& text)
{
    const auto v = parseHex(QStringView(text).trimmed(), 16);
    if (!v || *v == 0)
        return QDateTime();
    // A 16-digit two's complement parses to a large quint64, and this cast turns it back into the
    // negative seconds of a time before 1970.
    const qint64 s = qint64(*v);
    // Out of QDateTime's range means nothing sensible was stored.
    if (s > 253402300799LL || s < -62135596800LL)
        return QDateTime();
    return FromWallClockSeconds(s);
}

QString EncodeHexTimeOfDay(const QTime& time)
{
    // An invalid time is written as midnight.
    const QTime t = time.isValid() ? time : QTime(0, 0);
    return hex(quint64(t.hour()), 2) + hex(quint64(t.minute()), 2) + hex(quint64(t.second()), 2);
}

QTime DecodeHexTimeOfDay(const QString& text)
{
    if (text.size() != 6)
        return QTime(0, 0);
    const auto h = parseHex(QStringView(text).mid(0, 2), 2);
    const auto m = parseHex(QStringView(text).mid(2, 2), 2);
    const auto s = parseHex(QStringView(text).mid(4, 2), 2);
    if (!h || !m || !s || !QTime::isValid(int(*h), int(*m), int(*s)))
        return QTime(0, 0);
    return QTime(int(*h), int(*m), int(*s));
}

QString EncodeHexDuration(qint64 milliseconds)
{
    // The modulo drops whole days; for example, 90061250 ms (1 d 1 h 1 min 1.25 s) gives
    // "0101010FA".
    const qint64 ms = milliseconds < 0 ? 0 : milliseconds % (24LL * 3600 * 1000);
    const qint64 h = ms / 3600000;
    const qint64 m = ms / 60000 % 60;
    const qint64 s = ms / 1000 % 60;
    return hex(quint64(h), 2) + hex(quint64(m), 2) + hex(quint64(s), 2) + hex(quint64(ms % 1000), 3);
}

std::optional<qint64> DecodeHexDuration(const QString& text)
{
    if (text.size() != 9)
        return std::nullopt;
    const auto h = parseHex(QStringView(text).mid(0, 2), 2);
    const auto m = parseHex(QStringView(text).mid(2, 2), 2);
    const auto s = parseHex(QStringView(text).mid(4, 2), 2);
    const auto ms = parseHex(QStringView(text).mid(6, 3), 3);
    if (!h || !m || !s || !ms || *h > 23 || *m > 59 || *s > 59 || *ms > 999)
        return std::nullopt;
    // The range checks keep the result below one day, so it never exceeds what EncodeHexDuration
    // writes.
    return qint64(((*h * 60 + *m) * 60 + *s) * 1000 + *ms);
}

QStringList SplitExtensionList(const QString& list)
{
    return list.split(u',', Qt::SkipEmptyParts);
}

QString JoinExtensionList(const QStringList& extensions)
{
    return extensions.join(u',');
}

bool ExtensionListContains(const QStringList& extensions, const QString& extension)
{
    // Compares without regard to case, so "jpg" matches "JPG".
    return extensions.contains(extension, Qt::CaseInsensitive);
}

std::optional<TEntryValue> SplitEntryValue(const QString& value)
{
    // For example, "EXE,DLL;1" gives "EXE,DLL" and "1", while "1" or "a;b;c" give nullopt.
    const QStringList parts = value.split(u';');
    if (parts.size() != 2)
        return std::nullopt;
    return TEntryValue{parts[0], parts[1]};
}

QString JoinEntryValue(const TEntryValue& value)
{
    return value.extensions + u';' + value.flag;
}

} // namespace cv
