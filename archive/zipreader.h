#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace cv {

// Reads the ZIP archives the executor writes (plain ".zip" and AES-256
// ".zep"). Used by the restore and the tests; it links only Qt Core, the
// platform layer and libzip. Paths are native; entry names are returned
// with "/" separators ("C:/home/anna/a.txt"), also when an archive of
// another writer used "\".

enum class TZipStatus {
    Ok,
    Missing,       // no archive at the path
    Unreadable,    // cannot be opened or is not a ZIP archive
    NoEntry,       // index out of range
    WrongPassword, // missing or wrong password
    Checksum,      // CRC or authentication code does not match
    ReadError,     // damaged data, truncated archive
    WriteError,    // target could not be written
    Cancelled,
};

struct TZipEntryInfo
{
    QString name;          // "/" separators
    qint64 size = 0;
    qint64 compressedSize = 0;
    QDateTime lastWrite;   // local time from the entry's DOS date-time
    quint32 dosDateTime = 0;
    quint32 crc = 0;
    bool encrypted = false;
    bool stored = false;   // no compression
    bool directory = false;
};

class TZipReader
{
public:
    TZipReader();
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    TZipStatus Open(const QString& archiveNative);
    void Close();
    bool IsOpen() const;

    int Count() const { return int(m_entries.size()); }
    // From libzip's own directory, not held twice: a restore of 100,000
    // files needs each name once. Empty when the entry cannot be read.
    QString Name(int index) const;
    bool IsDirectory(int index) const;
    // The whole table, made when asked (listings, tests).
    QList<TZipEntryInfo> Entries() const;
    TZipEntryInfo Entry(int index) const;
    // Exact-case lookup; "\" and "/" are the same separator. -1 when absent.
    int IndexOf(const QString& entryName) const;

    // Writes entry `index` to targetNative through a temporary file beside
    // it (renamed when complete and verified), creating its folders and
    // giving it the entry's time. An empty password for a plain entry. Not
    // flushed to the disk: a caller restoring many files flushes once at
    // the end (platform/filesystemsync.h).
    TZipStatus Extract(int index, const QString& targetNative, const QString& password);
    // Streams entry `index`, decrypted and checked at its end, into `sink`
    // (which may return false to stop).
    TZipStatus Stream(int index, const QString& password, const std::function<bool(const char*, qint64)>& sink)
    {
        return readEntry(index, password, sink);
    }
    // Reads the entry into memory (small entries, tests).
    TZipStatus ReadAll(int index, const QString& password, QByteArray* data);

    // Decrypts and checks every entry. `progress` (entry index, count)
    // may return false to cancel. failedEntry names the first bad entry.
    TZipStatus Test(const QString& password, const std::function<bool(int, int)>& progress = {},
                    QString* failedEntry = nullptr);

    // libzip's text for the last failure.
    QString ErrorText() const { return m_error; }

private:
    TZipStatus readEntry(int index, const QString& password, const std::function<bool(const char*, qint64)>& sink);

    // What the reader keeps of an entry; names and local times are made
    // when asked.
    struct TStat
    {
        qint64 size = 0;
        qint64 compressedSize = 0;
        qint64 mtime = 0; // seconds since the epoch
        quint32 crc = 0;
        bool read = false; // libzip could describe the entry
        bool hasTime = false;
        bool encrypted = false;
        bool stored = false;
        bool directory = false;
    };
    QDateTime lastWrite(int index) const;

    struct Handle;
    std::unique_ptr<Handle> m_zip;
    std::vector<TStat> m_entries;
    // First entry of each name; made at the first lookup, since a restore
    // of a whole archive never looks up and it costs as much as the names.
    mutable QHash<QString, int> m_index;
    mutable bool m_indexMade = false;
    QString m_error;
    QByteArray m_readBuffer;
};

// German text of a status for messages and protocol lines.
QString ZipStatusText(TZipStatus status);

} // namespace cv
