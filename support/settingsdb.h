#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct sqlite3;

namespace cv {

// The per-user settings store that stands in for HKEY_CURRENT_USER: a tree of
// keys with named values in one SQLite file. Key paths are relative to the
// hive root, components separated by backslashes; empty components are
// ignored, so "\Software\X\" and "Software\X" name the same key. Key and
// value names compare without regard to case (the spelling first used is
// kept for display); subkeys and values enumerate in creation order.
//
// Every write is one transaction, so two processes may share the file.

// Type numbers are those of the registry, so the file reads familiar.
enum class ValueType { Text = 1, Binary = 3, MultiText = 7 };

struct StoreError
{
    enum Code {
        None = 0,
        CannotOpen,   // file or folder could not be created or opened
        NotADatabase, // the file is not a settings store or is damaged
        Busy,         // another process held the store too long
        Failed,       // any other SQLite failure
        Invalid,      // the request itself is not allowed (e.g. deleting the root)
    };
    Code code = None;
    QString message;

    bool isError() const { return code != None; }
};

struct SettingsValue
{
    QString name; // as first spelled
    ValueType type = ValueType::Text;
    // Text: the text as UTF-8. MultiText: every item followed by a zero
    // byte, and one more zero byte at the end. Binary: the bytes.
    QByteArray data;

    QString text() const { return QString::fromUtf8(data); }
    // The items of a multi-text value, up to the first empty one.
    QStringList items() const;

    static SettingsValue fromText(const QString& name, const QString& text);
    static SettingsValue fromItems(const QString& name, const QStringList& items);
    static SettingsValue fromBytes(const QString& name, const QByteArray& bytes);
};

// Comparison form of a key or value name: every code point upper-cased on
// its own, like the registry does (no "ß" -> "SS" expansion).
QString foldName(const QString& name);

// Components of a key path, without empty ones.
QStringList splitKeyPath(const QString& path);

class SettingsDb
{
public:
    // $CORVANE_HKCU, else $XDG_CONFIG_HOME/KAVRENT/hkcu.sqlite.
    static QString defaultPath();

    explicit SettingsDb(const QString& path = defaultPath());
    ~SettingsDb();
    SettingsDb(const SettingsDb&) = delete;
    SettingsDb& operator=(const SettingsDb&) = delete;

    QString path() const { return m_path; }

    // Creates the folder (0700) and the file (0600) if missing, switches to
    // WAL and lays out the tables. The other calls open on demand.
    bool open(StoreError* error = nullptr);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Reads. A missing key or value is not an error: the result is empty and
    // `error` stays None.
    bool keyExists(const QString& key, StoreError* error = nullptr);
    std::optional<SettingsValue> value(const QString& key, const QString& name, StoreError* error = nullptr);
    // nullopt when the key does not exist (or on error).
    std::optional<QStringList> subKeys(const QString& key, StoreError* error = nullptr);
    std::optional<QList<SettingsValue>> values(const QString& key, StoreError* error = nullptr);

    // Writes; each one transaction. Missing keys on the way are created.
    bool createKey(const QString& key, StoreError* error = nullptr);
    bool setValue(const QString& key, const SettingsValue& value, StoreError* error = nullptr);
    // Replaces all values of the key (subkeys stay) in one step.
    bool replaceValues(const QString& key, const QList<SettingsValue>& values, StoreError* error = nullptr);
    // A missing key or value is not an error; `removed` tells whether one was there.
    bool deleteValue(const QString& key, const QString& name, bool* removed = nullptr,
                     StoreError* error = nullptr);
    bool deleteKey(const QString& key, bool* removed = nullptr, StoreError* error = nullptr);
    // Deletes `to` with everything below it, then copies the tree of `from`
    // there if `from` exists; one transaction. Paths that are equal or lie
    // one inside the other are refused, as the delete would destroy the source.
    bool moveKey(const QString& from, const QString& to, StoreError* error = nullptr);

private:
    class Tx;
    QString m_path;
    sqlite3* m_db = nullptr;

    bool ensureOpen(StoreError* error);
    bool fail(StoreError* error, int rc, const QString& what);
    std::optional<qint64> findKey(const QString& folded, StoreError* error);
    std::optional<qint64> makeKey(const QStringList& parts, StoreError* error);
    bool removeTree(const QString& folded, bool* removed, StoreError* error);
    bool copyTree(qint64 fromId, qint64 toId, StoreError* error);
};

} // namespace cv
