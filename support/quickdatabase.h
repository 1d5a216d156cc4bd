#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <unordered_map>

namespace cv {

enum TQDBEncoding {
    ecASCII = 0,   // 7-bit, no byte-order mark; other characters are written as '?'
    ecUTF8 = 1,    // UTF-8 with byte-order mark
    ecUnicode = 2, // UTF-16 little-endian with byte-order mark
};

// The one comparison of keys, used for sorting and for lookup alike. It is
// fixed when the store is created; see docs/support.md.
enum class TQDBCollation {
    CaseInsensitive, // Unicode case folding, then code-unit order
    ExactCase,       // code-unit order (the file version store: Linux names differ by case)
};

struct TQDBKey
{
    QString key;
    int line = 0; // 0-based line in the key file
};

// A persistent dictionary of text keys to text values, held in memory and
// stored as two parallel line files (stem.key, stem.dat) with .~bak copies.
// Keys are never deleted; new keys are appended, so a key's line never moves.
// Lookups and inserts go through a hash of the keys under the collation, so
// neither depends on the size of the store; GetKeys sorts on demand.
//
// DatabaseDir is a native path. Saves replace each file through a temporary
// file and a rename; Open recovers the last consistent pair of files when a
// save was interrupted (docs/support.md).
class TQuickDatabase
{
public:
    // LastError codes.
    enum Error {
        errNone = 0,
        errNoName = 1,
        errReadKeys = 2,
        errReadData = 3,
        errWriteKeys = 4,
        errWriteData = 5,
        errCreateDir = 6,
        errLineCount = 7,
    };

    explicit TQuickDatabase(TQDBCollation collation = TQDBCollation::CaseInsensitive);
    ~TQuickDatabase();
    TQuickDatabase(const TQuickDatabase&) = delete;
    TQuickDatabase& operator=(const TQuickDatabase&) = delete;

    QString DatabaseDir() const { return m_dir; }
    void SetDatabaseDir(const QString& dir) { m_dir = dir; }
    QString DatabaseName() const { return m_name; }
    void SetDatabaseName(const QString& name) { m_name = name; }
    TQDBEncoding KeysEncoding() const { return m_keysEncoding; }
    void SetKeysEncoding(TQDBEncoding e) { m_keysEncoding = e; }
    TQDBEncoding DataEncoding() const { return m_dataEncoding; }
    void SetDataEncoding(TQDBEncoding e) { m_dataEncoding = e; }
    bool DoProcessMessages() const { return m_processMessages; }
    void SetDoProcessMessages(bool on) { m_processMessages = on; }
    TQDBCollation Collation() const { return m_collation; }

    bool IsUpdating() const { return m_updating; }
    bool IsOpen() const { return m_open; }
    int Count() const { return m_count; } // -1 while closed
    int LastError() const { return m_lastError; }
    // The last Open found the two files of different lengths, or one of them
    // unreadable, and loaded the last consistent pair from them and their
    // .~bak copies.
    bool RecoveredOnOpen() const { return m_recovered; }

    QString KeyFileName() const;
    QString DataFileName() const;

    bool Open();
    void Close();
    QString Get(const QString& key);
    // Line of the entry, or -1 when closed or key/value hold CR or LF.
    int Put(const QString& key, const QString& value);
    void BeginUpdate();
    bool EndUpdate();
    bool Modified() const { return m_keysModified || m_valuesModified; }
    // A failed save leaves the previous files and keeps the store modified.
    bool Save();
    // Opens a closed store empty, to replace files that could not be read
    // (nor their .~bak copies) at the next save.
    bool Renew();
    // Removes the temporary files of a save that was interrupted. Only the
    // store's one writer may call it: a reader would remove the files of a
    // save in progress.
    void RemoveLeftovers() const;
    // All keys in index order. Keys the collation finds equal to an earlier
    // line (only possible in files written under another collation) are
    // left out; lookups find the first of them.
    void GetKeys(QList<TQDBKey>& list) const;
    // Reads the pair of files that Open would load, under the same recovery
    // rules, and hands every line's key and value to visit in line order,
    // without holding the store: for readers that need a small part of it.
    // A key that repeats is visited at each of its lines. Creates and writes
    // nothing and works on a closed store. False (LastError set) where Open
    // would fail for the files, and on a read error part-way, after some
    // lines were visited.
    bool VisitFiles(const std::function<void(const QString& key, const QString& value)>& visit);

    // Pause before the one retry of a failed write (tests shorten it).
    void SetRetryDelayMs(int ms) { m_retryDelayMs = ms; }

private:
    // Hash and equality under the collation; folding while hashing saves
    // a folded copy of every key.
    struct KeyHash
    {
        bool fold;
        size_t operator()(const QString& key) const;
    };
    struct KeyEqual
    {
        bool fold;
        bool operator()(const QString& a, const QString& b) const;
    };
    bool keyLess(const QString& a, const QString& b) const;
    QString stem() const;
    bool load();
    void buildIndex();
    bool saveOne(const QString& path, const QStringList& lines, TQDBEncoding encoding, bool keepBackup);
    void waitMs(int ms) const;
    void pump() const;
    void clear();

    TQDBCollation m_collation;
    QString m_dir;
    QString m_name;
    TQDBEncoding m_keysEncoding = ecUTF8;
    TQDBEncoding m_dataEncoding = ecASCII;
    bool m_processMessages = false;
    bool m_updating = false;
    bool m_open = false;
    int m_count = -1;
    int m_lastError = errNone;
    bool m_recovered = false;
    // After a recovery the file on disk is not the one loaded; its .~bak is,
    // and must survive until the file has been written again.
    bool m_staleKeyFile = false;
    bool m_staleDataFile = false;
    bool m_keysModified = false;
    bool m_valuesModified = false;
    int m_retryDelayMs = 1500;

    QStringList m_keys;
    QStringList m_values;
    std::unordered_map<QString, int, KeyHash, KeyEqual> m_index; // key -> line of its first occurrence
    QString m_cacheKey;
    QString m_cacheValue;
    bool m_cacheValid = false;
};

} // namespace cv
