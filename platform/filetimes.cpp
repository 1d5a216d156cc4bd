/*
 * Reads file times with statx and converts between Unix milliseconds, Windows FILETIME ticks and
 * packed DOS date-times. FolderStat keeps one folder descriptor open and stats names relative to
 * it, opening it again only when the folder changes. encodeNameInto gives the byte form those
 * relative lookups take, without a fresh allocation per name.
 */
#include "platform/filetimes.h"

#include "platform/paths.h"

#include <QFile>
#include <QStringEncoder>
#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace cv::platform {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr qint64 kFileTimeUnixEpoch = 116444736000000000LL;
constexpr qint64 kTicksPerMs = 10000;

qint64 toMs(const struct statx_timestamp& t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

std::optional<FileTimes> fileTimesNative(const QString& nativePath)
{
    if (nativePath.isEmpty())
        return std::nullopt;
    struct statx st
    {
    };
    if (::statx(AT_FDCWD, QFile::encodeName(nativePath).constData(), AT_STATX_SYNC_AS_STAT,
                STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    const qint64 mtime = toMs(st.stx_mtime);
    const qint64 ctime = toMs(st.stx_ctime);
    // A zero birth time counts as not kept, so creation then falls back to ctime.
    const bool hasBirth =
        (st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0);
    const qint64 birth = hasBirth ? toMs(st.stx_btime) : ctime;
    FileTimes t;
    t.lastWrite = QDateTime::fromMSecsSinceEpoch(mtime, Qt::LocalTime);
    t.creation = QDateTime::fromMSecsSinceEpoch(birth, Qt::LocalTime);
    t.change = QDateTime::fromMSecsSinceEpoch(std::max({mtime, ctime, birth}), Qt::LocalTime);
    return t;
}

std::optional<qint64> FolderStat::modificationNs(const QString& nativePath)
{
    const QByteArray path = QFile::encodeName(nativePath);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        struct statx sx
        {
        };
        if (path.isEmpty() || ::statx(AT_FDCWD, path.constData(), AT_STATX_SYNC_AS_STAT, STATX_MTIME, &sx) != 0)
            return std::nullopt;
        return qint64(sx.stx_mtime.tv_sec) * 1000000000LL + sx.stx_mtime.tv_nsec;
    }
    // The folder keeps its slash: "/a/b/c.txt" gives "/a/b/" and "c.txt". A path ending in "/"
    // gives an empty name and so nullopt.
    return modificationNs(QByteArrayView(path.constData(), slash + 1), path.mid(slash + 1));
}

std::optional<qint64> FolderStat::modificationNs(QByteArrayView folder, const QByteArray& name)
{
    // An empty name would need AT_EMPTY_PATH and then stat the folder.
    if (folder.isEmpty() || name.isEmpty())
        return std::nullopt;
    if (!m_fd.valid() || folder != QByteArrayView(m_folder)) {
        m_folder = folder.toByteArray();
        m_fd.reset(::open(m_folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    // After a failed open no folder is remembered, so the next call tries to open it again.
    if (!m_fd.valid()) {
        m_folder.clear();
        return std::nullopt;
    }
    struct statx sx
    {
    };
    if (::statx(m_fd.get(), name.constData(), AT_STATX_SYNC_AS_STAT, STATX_MTIME, &sx) != 0)
        return std::nullopt;
    return qint64(sx.stx_mtime.tv_sec) * 1000000000LL + sx.stx_mtime.tv_nsec;
}

void encodeNameInto(QByteArray& out, QStringView name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 128; });
    if (!ascii) {
        // As QFile::encodeName (UTF-8), into the same buffer: at most three
        // bytes per UTF-16 unit.
        out.resize(name.size() * 3);
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        const char* end = utf8.appendToBuffer(out.data(), name);
        out.resize(end - out.constData());
        return;
    }
    // Pure ASCII maps each UTF-16 unit to one byte, the same bytes UTF-8 would give.
    out.resize(name.size());
    char* data = out.data();
    for (qsizetype i = 0; i < name.size(); ++i)
        data[i] = char(name[i].unicode());
}

std::optional<FileTimes> fileTimes(const QString& windowsPath)
{
    return fileTimesNative(toNativePath(windowsPath));
}

qint64 toFileTime(const QDateTime& time)
{
    if (!time.isValid())
        return 0;
    const qint64 ms = time.toMSecsSinceEpoch();
    // The bounds keep the result between 0 and the qint64 maximum: a time before 1601 would go
    // negative, and a far later one would overflow. Example: the Unix epoch, ms 0, gives exactly
    // kFileTimeUnixEpoch.
    if (ms < -kFileTimeUnixEpoch / kTicksPerMs ||
        ms > (std::numeric_limits<qint64>::max() - kFileTimeUnixEpoch) / kTicksPerMs)
        return 0;
    return ms * kTicksPerMs + kFileTimeUnixEpoch;
}

QDateTime fromFileTime(qint64 fileTime)
{
    if (fileTime < 0)
        return {};
    const qint64 ticks = fileTime - kFileTimeUnixEpoch;
    // Round towards the earlier millisecond also before 1970.
    const qint64 ms = ticks >= 0 ? ticks / kTicksPerMs : -((-ticks + kTicksPerMs - 1) / kTicksPerMs);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

quint32 toDosDateTime(const QDateTime& time)
{
    if (!time.isValid())
        return 0;
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // The year offset has seven bits, so it covers 0 to 127 above 1980.
    if (d.year() < 1980 || d.year() > 2107)
        return 0;
    // The date holds the day in bits 0-4, the month in 5-8 and the year offset in 9-15. The clock
    // holds the hour in 11-15, the minute in 5-10 and half the seconds in 0-4, so 31 s is stored
    // as 15 and read back as 30.
    const quint32 date = (quint32(d.year() - 1980) << 9) | (quint32(d.month()) << 5) | quint32(d.day());
    const quint32 clock = (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2);
    return (date << 16) | clock;
}

QDateTime fromDosDateTime(quint32 dosDateTime)
{
    const quint32 date = dosDateTime >> 16;
    const quint32 clock = dosDateTime & 0xFFFF;
    const QDate d(int(1980 + (date >> 9)), int((date >> 5) & 0xF), int(date & 0x1F));
    const QTime t(int(clock >> 11), int((clock >> 5) & 0x3F), int((clock & 0x1F) * 2));
    // A month or day of 0, a month above 12, an hour above 23 or a seconds field above 29 (60 s or
    // more) makes no valid date or time.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, Qt::LocalTime);
}

} // namespace cv::platform
