/*
 * Reads a ZIP archive through libzip for listing, lookup, streaming, extraction and testing. Open
 * caches a small description of every entry in m_entries, while names stay in libzip and are
 * fetched and normalised to "/" on demand. Lookups by name build the m_index hash lazily on first
 * use. Streaming, ReadAll, Extract and Test all go through readEntry, which feeds decrypted,
 * CRC-checked data to a sink through one reused buffer. Close, or a new Open, drops the handle and
 * both caches.
 */
#include "archive/zipreader.h"

#include "archive/safecopy.h"
#include "platform/filetimes.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace cv {

// Owns the libzip handle; zip_discard closes it without writing anything back, and Close releases
// it through m_zip.reset().
struct TZipReader::Handle
{
    zip_t* za = nullptr;
    ~Handle()
    {
        if (za)
            zip_discard(za);
    }
};

namespace {

// Maps libzip error codes onto TZipStatus; any code not listed becomes ReadError.
TZipStatus statusOfLibzipError(int code)
{
    switch (code) {
    case ZIP_ER_OK:
        return TZipStatus::Ok;
    case ZIP_ER_NOENT:
        return TZipStatus::Missing;
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        return TZipStatus::WrongPassword;
    case ZIP_ER_CRC:
        return TZipStatus::Checksum;
    case ZIP_ER_NOZIP:
    case ZIP_ER_OPEN:
    case ZIP_ER_INCONS:
        return TZipStatus::Unreadable;
    case ZIP_ER_CANCELLED:
        return TZipStatus::Cancelled;
    default:
        return TZipStatus::ReadError;
    }
}

// Works on a copy, so the caller's string is left as it was.
QString normalName(const QString& name)
{
    return QString(name).replace(u'\\', u'/');
}

} // namespace

TZipReader::TZipReader() = default;
TZipReader::~TZipReader() = default;

bool TZipReader::IsOpen() const
{
    // Both checks are needed: Close leaves m_zip null, and a Handle without a zip_t counts as
    // closed.
    return m_zip && m_zip->za;
}

void TZipReader::Close()
{
    m_zip.reset();
    m_entries.clear();
    m_index.clear();
    m_indexMade = false;
}

TZipStatus TZipReader::Open(const QString& archiveNative)
{
    // Closing first means a failed Open leaves the reader closed, with no entries from an earlier
    // archive.
    Close();
    m_error.clear();
    if (!QFileInfo(archiveNative).isFile())
        return TZipStatus::Missing;
    int code = 0;
    const QByteArray path = QFile::encodeName(archiveNative);
    zip_t* za = zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    // One damaged local header fails the whole consistency check; without
    // it, the central directory alone locates the entries, a damaged entry
    // fails alone when it is read (its data is checked by the CRC) and
    // every other entry stays readable.
    if (!za && (code == ZIP_ER_INCONS || code == ZIP_ER_NOZIP))
        za = zip_open(path.constData(), ZIP_RDONLY, &code);
    // libzip's text for the code goes to ErrorText; only ZIP_ER_NOENT reports Missing, and every
    // other open failure reports Unreadable.
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        m_error = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return code == ZIP_ER_NOENT ? TZipStatus::Missing : TZipStatus::Unreadable;
    }
    m_zip = std::make_unique<Handle>();
    m_zip->za = za;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    // A negative count is clamped to zero, so Count() never goes negative.
    m_entries.resize(size_t(qMax<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry libzip cannot stat keeps read == false and its default values, so Name and
        // Entry return empty results for it.
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0)
            continue;
        TStat& e = m_entries[size_t(i)];
        e.read = true;
        e.size = qint64(st.size);
        e.compressedSize = qint64(st.comp_size);
        e.crc = st.crc;
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        e.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
        e.hasTime = st.valid & ZIP_STAT_MTIME;
        e.mtime = e.hasTime ? qint64(st.mtime) : 0;
        const size_t n = st.name ? std::strlen(st.name) : 0;
        // A name ending in "/" or "\" marks a directory, so "a\b\" counts as a directory just as
        // "a/b/" does.
        e.directory = n > 0 && (st.name[n - 1] == '/' || st.name[n - 1] == '\\');
    }
    return TZipStatus::Ok;
}

QString TZipReader::Name(int index) const
{
    if (!IsOpen() || index < 0 || index >= Count() || !m_entries[size_t(index)].read)
        return {};
    // A null name from libzip becomes an empty string rather than crashing the UTF-8 conversion.
    const char* name = zip_get_name(m_zip->za, zip_uint64_t(index), 0);
    return normalName(QString::fromUtf8(name ? name : ""));
}

bool TZipReader::IsDirectory(int index) const
{
    return index >= 0 && index < Count() && m_entries[size_t(index)].directory;
}

QDateTime TZipReader::lastWrite(int index) const
{
    const TStat& e = m_entries[size_t(index)];
    return e.hasTime ? QDateTime::fromSecsSinceEpoch(e.mtime) : QDateTime();
}

TZipEntryInfo TZipReader::Entry(int index) const
{
    TZipEntryInfo info;
    // An out-of-range or unreadable index returns a default-constructed info with an empty name.
    if (index < 0 || index >= Count() || !m_entries[size_t(index)].read)
        return info;
    const TStat& e = m_entries[size_t(index)];
    info.name = Name(index);
    info.size = e.size;
    info.compressedSize = e.compressedSize;
    info.crc = e.crc;
    info.encrypted = e.encrypted;
    info.stored = e.stored;
    info.directory = e.directory;
    if (e.hasTime) {
        info.lastWrite = lastWrite(index);
        // dosDateTime is filled only when the entry has a time; otherwise both time fields keep
        // their defaults.
        info.dosDateTime = platform::toDosDateTime(info.lastWrite);
    }
    return info;
}

QList<TZipEntryInfo> TZipReader::Entries() const
{
    QList<TZipEntryInfo> list;
    // Unreadable entries still take a slot, as empty infos, so list positions match entry indexes.
    list.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        list.append(Entry(i));
    return list;
}

int TZipReader::IndexOf(const QString& entryName) const
{
    if (!m_indexMade) {
        m_indexMade = true;
        m_index.reserve(Count());
        for (int i = 0; i < Count(); ++i) {
            // Keys come from Name, so they are already normalised; an archive holding both "a\b"
            // and "a/b" maps that name to the lower index.
            const QString name = Name(i);
            if (!m_index.contains(name))
                m_index.insert(name, i);
        }
    }
    // The query is normalised the same way, so "x\y.txt" finds the entry "x/y.txt".
    return m_index.value(normalName(entryName), -1);
}

TZipStatus TZipReader::readEntry(int index, const QString& password,
                                 const std::function<bool(const char*, qint64)>& sink)
{
    m_error.clear();
    if (!IsOpen() || index < 0 || index >= Count())
        return TZipStatus::NoEntry;
    const QByteArray pw = password.toUtf8();
    // An empty password is passed as null rather than as an empty string.
    zip_file_t* zf = zip_fopen_index_encrypted(m_zip->za, zip_uint64_t(index), 0,
                                               password.isEmpty() ? nullptr : pw.constData());
    if (!zf) {
        zip_error_t* error = zip_get_error(m_zip->za);
        m_error = QString::fromUtf8(zip_error_strerror(error));
        const TZipStatus status = statusOfLibzipError(zip_error_code_zip(error));
        zip_error_clear(m_zip->za);
        // A failed open never reports Ok, even when libzip's error code is ZIP_ER_OK.
        return status == TZipStatus::Ok ? TZipStatus::ReadError : status;
    }
    // One buffer for all entries: a restore of many small files would
    // otherwise allocate and free 256 KB per file.
    QByteArray& buffer = m_readBuffer;
    if (buffer.isEmpty())
        buffer.resize(256 * 1024);
    TZipStatus status = TZipStatus::Ok;
    for (;;) {
        // A CRC or authentication mismatch shows up here as a negative count, typically at the end
        // of the data, and maps to Checksum.
        const zip_int64_t n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            zip_error_t* error = zip_file_get_error(zf);
            m_error = QString::fromUtf8(zip_error_strerror(error));
            status = statusOfLibzipError(zip_error_code_zip(error));
            // Missing and Unreadable describe the archive as a whole, so a failure inside an
            // entry's data reports ReadError instead.
            if (status == TZipStatus::Ok || status == TZipStatus::Missing || status == TZipStatus::Unreadable)
                status = TZipStatus::ReadError;
            break;
        }
        if (n == 0)
            break;
        // A sink that returns false stops the loop and reports WriteError; the file is still
        // closed below.
        if (!sink(buffer.constData(), n)) {
            status = TZipStatus::WriteError;
            break;
        }
    }
    zip_fclose(zf);
    return status;
}

TZipStatus TZipReader::ReadAll(int index, const QString& password, QByteArray* data)
{
    // The output is cleared first, so a failed read leaves only the bytes that arrived before the
    // failure.
    data->clear();
    return readEntry(index, password, [data](const char* bytes, qint64 n) {
        data->append(bytes, n);
        return true;
    });
}

TZipStatus TZipReader::Extract(int index, const QString& targetNative, const QString& password)
{
    if (!IsOpen() || index < 0 || index >= Count())
        return TZipStatus::NoEntry;
    // Written under the copies' temporary name: a killed restore leaves a
    // hidden ".<name>.cvpart" that the next restore of the file replaces,
    // never a half file under the real name or an unrecognisable one. A bad
    // entry never replaces a good file: the rename comes after the checks.
    TZipStatus status = TZipStatus::Ok;
    const bool written = WriteFileSafely(
        targetNative,
        [&](int fd) {
            // The status is captured by reference, so a read failure can be told apart from a
            // failure of the file write itself.
            status = readEntry(index, password,
                               [fd](const char* bytes, qint64 n) { return WriteAll(fd, bytes, size_t(n)); });
            return status == TZipStatus::Ok;
        },
        lastWrite(index));
    if (!written)
        return status == TZipStatus::Ok ? TZipStatus::WriteError : status;
    return TZipStatus::Ok;
}

TZipStatus TZipReader::Test(const QString& password, const std::function<bool(int, int)>& progress,
                            QString* failedEntry)
{
    if (!IsOpen())
        return TZipStatus::Unreadable;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        // Progress is reported before each entry; for 3 entries the calls are (0,3), (1,3) and
        // (2,3).
        if (progress && !progress(i, count))
            return TZipStatus::Cancelled;
        if (IsDirectory(i))
            continue;
        // The sink throws the data away: only decryption and the checks at the entry's end matter
        // here.
        const TZipStatus status = readEntry(i, password, [](const char*, qint64) { return true; });
        if (status != TZipStatus::Ok) {
            if (failedEntry)
                *failedEntry = Name(i);
            return status;
        }
    }
    return TZipStatus::Ok;
}

QString ZipStatusText(TZipStatus status)
{
    switch (status) {
    case TZipStatus::Ok:
        return u"OK"_s;
    case TZipStatus::Missing:
        return u"Archiv nicht vorhanden"_s;
    case TZipStatus::Unreadable:
        return u"Archiv kann nicht gelesen werden"_s;
    case TZipStatus::NoEntry:
        return u"Unknown ZIP File Index"_s;
    case TZipStatus::WrongPassword:
        return u"Kennwort ZIP-Archiv ungültig"_s;
    case TZipStatus::Checksum:
        return u"Prüfsummenfehler im ZIP-Archiv"_s;
    case TZipStatus::ReadError:
        return u"Lesefehler im ZIP-Archiv"_s;
    case TZipStatus::WriteError:
        return u"Datei konnte nicht geschrieben werden"_s;
    case TZipStatus::Cancelled:
        return u"Abgebrochen"_s;
    }
    // Reached only for a value outside the enumeration; it returns an empty string.
    return {};
}

} // namespace cv
