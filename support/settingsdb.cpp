/*
 * Stores registry-like settings in one SQLite file. Keys form a tree in the keys table, where each
 * row holds its parent, its spelling and its full folded path, and named, typed values live in
 * vals, unique per key by folded name. Every lookup goes by folded path and folded name, so names
 * compare without case while the first spelling is kept. open creates the folder and file
 * privately, checks the file, switches it to WAL and creates the schema; each public call opens on
 * demand through ensureOpen. Writes run inside an immediate transaction (Tx) that is rolled back
 * on any early return, and fail maps SQLite codes to StoreError codes with German messages.
 */
#include "support/settingsdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv {

namespace {

// While another connection holds a lock, each statement waits up to 10 s before it returns
// SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 10000;
// Row 1 is the root key, with an empty name and an empty path; the schema inserts it, and
// top-level keys have it as their parent.
constexpr qint64 kRootId = 1;

// path is the folded full path joined with backslashes and is UNIQUE, so findKey locates any key
// in one lookup. keys_parent serves listing children in id order. UNIQUE(key, folded) makes value
// names case-insensitive within a key. INSERT OR IGNORE lets the script run again without
// duplicating the root.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id     INTEGER PRIMARY KEY,
    parent INTEGER,
    name   TEXT NOT NULL,
    path   TEXT NOT NULL UNIQUE
);
CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent, id);
CREATE TABLE IF NOT EXISTS vals(
    id     INTEGER PRIMARY KEY,
    key    INTEGER NOT NULL,
    name   TEXT NOT NULL,
    folded TEXT NOT NULL,
    type   INTEGER NOT NULL,
    data   BLOB NOT NULL,
    UNIQUE(key, folded)
);
INSERT OR IGNORE INTO keys(id, parent, name, path) VALUES(1, NULL, '', '');
)sql";

// Small owner of one prepared statement.
class Stmt
{
public:
    // Length -1 makes SQLite read the SQL up to its terminating NUL; the result code is kept for
    // callers to check through prepareResult.
    Stmt(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    int prepareResult() const { return m_rc; }
    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bind(int i, const QString& s)
    {
        const QByteArray u = s.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is destroyed
        // when bind returns.
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void bindData(int i, const SettingsValue& v)
    {
        // Text goes in as TEXT so the file stays readable with the sqlite3 shell.
        if (v.type == ValueType::Text)
            sqlite3_bind_text(m_stmt, i, v.data.constData(), int(v.data.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(m_stmt, i, v.data.constData(), int(v.data.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_stmt); }
    qint64 int64(int c) const { return sqlite3_column_int64(m_stmt, c); }
    QString text(int c) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
        // The length comes from sqlite3_column_bytes, so the text is not cut at an embedded NUL.
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, c));
    }
    QByteArray bytes(int c) const
    {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, c));
        const int n = sqlite3_column_bytes(m_stmt, c);
        // A NULL column, and also a zero-length blob, gives a null pointer, which becomes an empty
        // array.
        return p ? QByteArray(p, n) : QByteArray();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Reads three consecutive columns starting at first: name, type number and data. Type 7 becomes
// MultiText, 3 becomes Binary, and every other number becomes Text.
SettingsValue valueFromRow(const Stmt& s, int first)
{
    SettingsValue v;
    v.name = s.text(first);
    const qint64 t = s.int64(first + 1);
    v.type = t == 7 ? ValueType::MultiText : t == 3 ? ValueType::Binary : ValueType::Text;
    v.data = s.bytes(first + 2);
    return v;
}

QString foldedPath(const QString& key)
{
    // Splitting drops empty segments, so "a\\\\B\\" and "A\\b" both fold to "A\\B", and a path of
    // only separators folds to the root's empty path.
    return foldName(splitKeyPath(key).join(QLatin1Char('\\')));
}

// Creates missing folders with mode 0700; folders that exist are left alone.
bool makePrivateDirs(const QString& dir)
{
    // The path is made absolute and cleaned, and then each prefix is created in turn. EEXIST is
    // accepted even when the entry is not a folder, so the final stat checks that the whole path
    // is a folder.
    const QString abs = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    QString sofar;
    const QStringList parts = abs.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        sofar += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(sofar);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(abs).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the file with mode 0600 before SQLite sees it; SQLite then gives its
// -wal and -shm files the mode of the database file. An existing file of
// ours that is readable by others is tightened, as it holds account data.
//
// An existing file is never opened here: closing any descriptor of the file
// drops every POSIX lock this process holds on it, including those of a
// connection already open in this process. Another process could then take
// itself for the last connection and delete the -wal file under it, and that
// connection's later writes would be lost.
bool makePrivateFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) == 0) {
        // Only the group and other bits are removed, and only on a file owned by the effective
        // user.
        if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::chmod(native.constData(), st.st_mode & 0700);
        return true;
    }
    // O_EXCL creates the file only when it is absent, so a file that appears after the stat is
    // never opened here.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd); // new and empty: no connection can hold locks on it yet
        return true;
    }
    // Created by someone else in between.
    return errno == EEXIST;
}

} // namespace

// ---------------------------------------------------------------------------

QStringList SettingsValue::items() const
{
    QStringList out;
    qsizetype start = 0;
    // Items are separated by NUL bytes. An empty item ends the list, so fromItems output
    // "a\0b\0\0" gives [a, b], and any items after an empty one are not returned.
    while (start < data.size()) {
        qsizetype end = data.indexOf('\0', start);
        if (end < 0)
            end = data.size();
        if (end == start)
            break; // an empty item ends the list
        out.append(QString::fromUtf8(data.constData() + start, end - start));
        start = end + 1;
    }
    return out;
}

SettingsValue SettingsValue::fromText(const QString& name, const QString& text)
{
    return {name, ValueType::Text, text.toUtf8()};
}

SettingsValue SettingsValue::fromItems(const QString& name, const QStringList& items)
{
    // Each item is followed by a NUL, and one more NUL closes the list; an empty list becomes a
    // single NUL byte.
    QByteArray d;
    for (const QString& item : items) {
        d += item.toUtf8();
        d += '\0';
    }
    d += '\0';
    return {name, ValueType::MultiText, d};
}

SettingsValue SettingsValue::fromBytes(const QString& name, const QByteArray& bytes)
{
    return {name, ValueType::Binary, bytes};
}

QString foldName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    // Works per code point, so a surrogate pair is uppercased as one character, and each code
    // point maps to exactly one code point.
    for (char32_t c : name.toUcs4()) {
        const char32_t u = QChar::toUpper(c);
        out.append(QString::fromUcs4(&u, 1));
    }
    return out;
}

QStringList splitKeyPath(const QString& path)
{
    // The backslash separates the levels; empty parts are dropped.
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------------------

class SettingsDb::Tx
{
public:
    // BEGIN IMMEDIATE takes the write lock at the start, so contention shows up as a failed begin
    // after the busy wait and not part-way through the writes. The destructor rolls back any
    // transaction that began but was not committed, which undoes partial work on every early
    // return in the callers.
    explicit Tx(sqlite3* db) : m_db(db)
    {
        m_rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~Tx()
    {
        if (m_rc == SQLITE_OK && !m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;
    int beginResult() const { return m_rc; }
    int commit()
    {
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        // Only a successful commit marks the transaction done; after a failed commit the
        // destructor still rolls back.
        if (rc == SQLITE_OK)
            m_done = true;
        return rc;
    }

private:
    sqlite3* m_db;
    int m_rc;
    bool m_done = false;
};

QString SettingsDb::defaultPath()
{
    // CORVANE_HKCU overrides the whole path. XDG_CONFIG_HOME is used only when it is absolute;
    // otherwise ~/.config is used.
    const QString env = qEnvironmentVariable("CORVANE_HKCU");
    if (!env.isEmpty())
        return env;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/KAVRENT/hkcu.sqlite");
}

SettingsDb::SettingsDb(const QString& path) : m_path(path) {}

SettingsDb::~SettingsDb()
{
    close();
}

void SettingsDb::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Always returns false, so callers can write "return fail(...)". With a null error nothing is
// recorded. Masking with 0xff reduces extended codes to their primary code before they are
// classified, and the message ends with what and SQLite's text for rc.
bool SettingsDb::fail(StoreError* error, int rc, const QString& what)
{
    if (!error)
        return false;
    const int primary = rc & 0xff;
    switch (primary) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        error->code = StoreError::NotADatabase;
        error->message =
            QStringLiteral("Die Einstellungsdatei %1 ist keine Einstellungsdatenbank oder beschädigt")
                .arg(m_path);
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        error->code = StoreError::Busy;
        error->message =
            QStringLiteral("Die Einstellungsdatei %1 ist zu lange durch einen anderen Prozess gesperrt")
                .arg(m_path);
        break;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        error->code = StoreError::CannotOpen;
        error->message =
            QStringLiteral("Die Einstellungsdatei %1 kann nicht geöffnet oder beschrieben werden")
                .arg(m_path);
        break;
    default:
        error->code = StoreError::Failed;
        error->message = QStringLiteral("Fehler in der Einstellungsdatei %1").arg(m_path);
        break;
    }
    error->message += QStringLiteral(" (%1: %2)").arg(what, QString::fromUtf8(sqlite3_errstr(rc)));
    return false;
}

bool SettingsDb::open(StoreError* error)
{
    // Opening an open store does nothing and succeeds.
    if (m_db)
        return true;
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!makePrivateDirs(dir) || !makePrivateFile(m_path)) {
        if (error) {
            error->code = StoreError::CannotOpen;
            error->message = QStringLiteral("Die Einstellungsdatei %1 kann nicht angelegt werden (%2)")
                                 .arg(m_path, QString::fromLocal8Bit(strerror(errno)));
        }
        return false;
    }

    sqlite3* db = nullptr;
    // The flags omit SQLITE_OPEN_CREATE, so the file must already exist, which makePrivateFile has
    // made sure of.
    int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed here.
        sqlite3_close_v2(db);
        return fail(error, rc, QStringLiteral("open"));
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 0);

    // Closes the handle before it reports the error; m_db stays null, so the next call tries to
    // open again.
    auto bail = [&](int code, const QString& what) {
        sqlite3_close_v2(db);
        return fail(error, code, what);
    };

    // Reading the journal mode is the first access to the file: a file that
    // is no database fails here, before anything is written to it.
    QString mode;
    {
        Stmt s(db, "PRAGMA journal_mode");
        if (s.prepareResult() != SQLITE_OK)
            return bail(s.prepareResult(), QStringLiteral("journal_mode"));
        rc = s.step();
        if (rc != SQLITE_ROW)
            return bail(rc, QStringLiteral("journal_mode"));
        mode = s.text(0);
    }
    // A damaged page may lie anywhere; reads would then fail one by one and
    // look like missing values. The store is small, so check it whole before
    // anything is written to it: a damaged file is kept for inspection.
    {
        Stmt s(db, "PRAGMA quick_check(1)");
        // quick_check(1) returns a single row, "ok" or the first problem found; a prepare failure
        // is handled like a failed step.
        rc = s.prepareResult() == SQLITE_OK ? s.step() : s.prepareResult();
        if (rc != SQLITE_ROW)
            return bail(rc, QStringLiteral("quick_check"));
        if (s.text(0) != QLatin1StringView("ok"))
            return bail(SQLITE_CORRUPT, QStringLiteral("quick_check: ") + s.text(0));
    }
    // The WAL mode is stored in the file, so it is switched only when the file is not in WAL mode
    // yet.
    if (mode.compare(QLatin1StringView("wal"), Qt::CaseInsensitive) != 0) {
        // Switching needs a moment alone with the file; a process that opens
        // at the same time may hold it, so retry while the busy time-out lasts.
        for (int attempt = 0;; ++attempt) {
            Stmt s(db, "PRAGMA journal_mode=WAL");
            rc = s.prepareResult() == SQLITE_OK ? s.step() : s.prepareResult();
            if (rc == SQLITE_ROW)
                break;
            // Up to 101 attempts with 100 ms pauses, about 10 s on top of each statement's own
            // busy wait; any error other than busy fails at once.
            if (rc != SQLITE_BUSY || attempt >= 100)
                return bail(rc, QStringLiteral("journal_mode=WAL"));
            ::usleep(100 * 1000);
        }
    }

    bool haveTables = false;
    {
        Stmt s(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('keys','vals')");
        rc = s.prepareResult() == SQLITE_OK ? s.step() : s.prepareResult();
        if (rc != SQLITE_ROW)
            return bail(rc, QStringLiteral("schema"));
        // Both tables give a count of 2. With either one missing the whole script runs, and its IF
        // NOT EXISTS clauses keep what already exists.
        haveTables = s.int64(0) == 2;
    }
    if (!haveTables) {
        Tx tx(db);
        if (tx.beginResult() != SQLITE_OK)
            return bail(tx.beginResult(), QStringLiteral("begin"));
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return bail(rc, QStringLiteral("schema"));
        rc = tx.commit();
        if (rc != SQLITE_OK)
            return bail(rc, QStringLiteral("commit"));
    }
    // The handle is kept only after every check and setup step has succeeded.
    m_db = db;
    return true;
}

bool SettingsDb::ensureOpen(StoreError* error)
{
    return m_db || open(error);
}

// Expects an already folded path and an open handle. It returns nullopt both when the key is
// missing and on an error, and only the error tells these apart, so makeKey and moveKey pass a
// local StoreError.
std::optional<qint64> SettingsDb::findKey(const QString& folded, StoreError* error)
{
    Stmt s(m_db, "SELECT id FROM keys WHERE path = ?1");
    if (s.prepareResult() != SQLITE_OK) {
        fail(error, s.prepareResult(), QStringLiteral("find key"));
        return std::nullopt;
    }
    s.bind(1, folded);
    const int rc = s.step();
    if (rc == SQLITE_ROW)
        return s.int64(0);
    if (rc != SQLITE_DONE)
        fail(error, rc, QStringLiteral("find key"));
    return std::nullopt;
}

// Walks the parts and builds the folded path prefix by prefix. Existing keys are reused, and
// missing ones are inserted with the given spelling as name and the previous key as parent. For
// "Soft\\Corv" with only SOFT present, SOFT's id is found and SOFT\\CORV is inserted under it. An
// empty list returns the root id. Callers run it inside their transaction, so a failure part-way
// is rolled back.
std::optional<qint64> SettingsDb::makeKey(const QStringList& parts, StoreError* error)
{
    qint64 parent = kRootId;
    QString path;
    for (const QString& part : parts) {
        if (!path.isEmpty())
            path += QLatin1Char('\\');
        path += foldName(part);
        // Local, because a key that is not found is not an error here.
        StoreError e;
        const auto id = findKey(path, &e);
        if (id) {
            parent = *id;
            continue;
        }
        if (e.isError()) {
            if (error)
                *error = e;
            return std::nullopt;
        }
        Stmt s(m_db, "INSERT INTO keys(parent, name, path) VALUES(?1, ?2, ?3)");
        s.bind(1, parent);
        s.bind(2, part);
        s.bind(3, path);
        const int rc = s.prepareResult() == SQLITE_OK ? s.step() : s.prepareResult();
        if (rc != SQLITE_DONE) {
            fail(error, rc, QStringLiteral("create key"));
            return std::nullopt;
        }
        parent = sqlite3_last_insert_rowid(m_db);
    }
    return parent;
}

bool SettingsDb::keyExists(const QString& key, StoreError* error)
{
    if (!ensureOpen(error))
        return false;
    // A failed open or lookup also returns false; only error tells this apart from a missing key.
    return findKey(foldedPath(key), error).has_value();
}

std::optional<SettingsValue> SettingsDb::value(const QString& key, const QString& name, StoreError* error)
{
    if (!ensureOpen(error))
        return std::nullopt;
    // Matches by folded path and folded name and returns the name as first stored.
    Stmt s(m_db, "SELECT v.name, v.type, v.data FROM vals v JOIN keys k ON k.id = v.key "
                 "WHERE k.path = ?1 AND v.folded = ?2");
    if (s.prepareResult() != SQLITE_OK) {
        fail(error, s.prepareResult(), QStringLiteral("read value"));
        return std::nullopt;
    }
    s.bind(1, foldedPath(key));
    s.bind(2, foldName(name));
    const int rc = s.step();
    if (rc == SQLITE_ROW)
        return valueFromRow(s, 0);
    if (rc != SQLITE_DONE)
        fail(error, rc, QStringLiteral("read value"));
    return std::nullopt;
}

std::optional<QStringList> SettingsDb::subKeys(const QString& key, StoreError* error)
{
    if (!ensureOpen(error))
        return std::nullopt;
    const auto id = findKey(foldedPath(key), error);
    if (!id)
        return std::nullopt;
    // Children come in creation order with their stored spelling; a missing key gives nullopt with
    // no error set.
    Stmt s(m_db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id");
    s.bind(1, *id);
    QStringList out;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        out.append(s.text(0));
    if (rc != SQLITE_DONE) {
        fail(error, rc, QStringLiteral("list keys"));
        return std::nullopt;
    }
    return out;
}

std::optional<QList<SettingsValue>> SettingsDb::values(const QString& key, StoreError* error)
{
    if (!ensureOpen(error))
        return std::nullopt;
    // One statement, so the key and its values come from one snapshot.
    Stmt s(m_db, "SELECT k.id, v.name, v.type, v.data FROM keys k LEFT JOIN vals v ON v.key = k.id "
                 "WHERE k.path = ?1 ORDER BY v.id");
    if (s.prepareResult() != SQLITE_OK) {
        fail(error, s.prepareResult(), QStringLiteral("list values"));
        return std::nullopt;
    }
    s.bind(1, foldedPath(key));
    QList<SettingsValue> out;
    bool found = false;
    int rc;
    // The LEFT JOIN yields at least one row whenever the key exists, which is how found separates
    // a missing key from one without values.
    while ((rc = s.step()) == SQLITE_ROW) {
        found = true;
        if (s.int64(2) != 0) // a key without values yields one row of NULLs
            out.append(valueFromRow(s, 1));
    }
    if (rc != SQLITE_DONE) {
        fail(error, rc, QStringLiteral("list values"));
        return std::nullopt;
    }
    // A missing key gives nullopt, while an existing key without values gives an empty list.
    if (!found)
        return std::nullopt;
    return out;
}

bool SettingsDb::createKey(const QString& key, StoreError* error)
{
    if (!ensureOpen(error))
        return false;
    Tx tx(m_db);
    if (tx.beginResult() != SQLITE_OK)
        return fail(error, tx.beginResult(), QStringLiteral("begin"));
    // All missing levels of the path are created; an existing key is left as it is.
    if (!makeKey(splitKeyPath(key), error))
        return false;
    const int rc = tx.commit();
    return rc == SQLITE_OK || fail(error, rc, QStringLiteral("commit"));
}

namespace {

// Returns SQLITE_OK on success, so callers compare against one code. The name is stored as given,
// and its folded form decides the conflict.
int upsert(sqlite3* db, qint64 keyId, const SettingsValue& v)
{
    // On conflict the row keeps its id (its place in the order) and its
    // first spelling, as a registry value does when it is overwritten.
    Stmt s(db, "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
               "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (s.prepareResult() != SQLITE_OK)
        return s.prepareResult();
    s.bind(1, keyId);
    s.bind(2, v.name);
    s.bind(3, foldName(v.name));
    s.bind(4, qint64(v.type));
    s.bindData(5, v);
    const int rc = s.step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

bool SettingsDb::setValue(const QString& key, const SettingsValue& value, StoreError* error)
{
    if (!ensureOpen(error))
        return false;
    Tx tx(m_db);
    if (tx.beginResult() != SQLITE_OK)
        return fail(error, tx.beginResult(), QStringLiteral("begin"));
    // Missing keys along the path are created in the same transaction as the value.
    const auto id = makeKey(splitKeyPath(key), error);
    if (!id)
        return false;
    int rc = upsert(m_db, *id, value);
    if (rc != SQLITE_OK)
        return fail(error, rc, QStringLiteral("write value"));
    rc = tx.commit();
    return rc == SQLITE_OK || fail(error, rc, QStringLiteral("commit"));
}

bool SettingsDb::replaceValues(const QString& key, const QList<SettingsValue>& values, StoreError* error)
{
    if (!ensureOpen(error))
        return false;
    Tx tx(m_db);
    if (tx.beginResult() != SQLITE_OK)
        return fail(error, tx.beginResult(), QStringLiteral("begin"));
    const auto id = makeKey(splitKeyPath(key), error);
    if (!id)
        return false;
    {
        // The old values are deleted first, so the new rows get fresh ids in list order. When two
        // list entries fold to the same name, the later one overwrites the type and data of the
        // earlier one but keeps its spelling and position.
        Stmt s(m_db, "DELETE FROM vals WHERE key = ?1");
        s.bind(1, *id);
        const int rc = s.prepareResult() == SQLITE_OK ? s.step() : s.prepareResult();
        if (rc != SQLITE_DONE)
            return fail(error, rc, QStringLiteral("clear values"));
    }
    for (const SettingsValue& v : values) {
        const int rc = upsert(m_db, *id, v);
        if (rc != SQLITE_OK)
            return fail(error, rc, QStringLiteral("write value"));
    }
    const int rc = tx.commit();
    return rc == SQLITE_OK || fail(error, rc, QStringLiteral("commit"));
}

bool SettingsDb::deleteValue(const QString& key, const QString& name, bool* removed, StoreError* error)
{
    if (removed)
        *removed = false;
    if (!ensureOpen(error))
        return false;
    Tx tx(m_db);
    if (tx.beginResult() != SQLITE_OK)
        return fail(error, tx.beginResult(), QStringLiteral("begin"));
    // For a missing key the subquery is NULL and matches no row, so the call succeeds with removed
    // false.
    Stmt s(m_db, "DELETE FROM vals WHERE folded = ?2 AND key = (SELECT id FROM keys WHERE path = ?1)");
    s.bind(1, foldedPath(key));
    s.bind(2, foldName(name));
    int rc = s.prepareResult() == SQLITE_OK ? s.step() : s.prepareResult();
    if (rc != SQLITE_DONE)
        return fail(error, rc, QStringLiteral("delete value"));
    if (removed)
        *removed = sqlite3_changes(m_db) > 0;
    rc = tx.commit();
    return rc == SQLITE_OK || fail(error, rc, QStringLiteral("commit"));
}

// For "A\\B" the range ["A\\B\\", "A\\B]") covers "A\\B\\C" but not "A\\BC". Values are deleted
// first, because their subquery needs the key rows. The loop overwrites changed, so removed
// reflects the keys deleted. It runs inside the caller's transaction and opens none of its own.
bool SettingsDb::removeTree(const QString& folded, bool* removed, StoreError* error)
{
    // The subtree is the key itself and every path that starts with
    // "<key>\"; ']' follows '\' in byte order, so that prefix is a range.
    const char* const where = "path = ?1 OR (path >= ?2 AND path < ?3)";
    const QByteArray delVals =
        QByteArray("DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE ") + where + ")";
    const QByteArray delKeys = QByteArray("DELETE FROM keys WHERE ") + where;
    int changed = 0;
    for (const QByteArray& sql : {delVals, delKeys}) {
        Stmt s(m_db, sql.constData());
        s.bind(1, folded);
        s.bind(2, folded + QLatin1Char('\\'));
        s.bind(3, folded + QLatin1Char(']'));
        const int rc = s.prepareResult() == SQLITE_OK ? s.step() : s.prepareResult();
        if (rc != SQLITE_DONE)
            return fail(error, rc, QStringLiteral("delete key"));
        changed = sqlite3_changes(m_db);
    }
    if (removed)
        *removed = changed > 0;
    return true;
}

bool SettingsDb::deleteKey(const QString& key, bool* removed, StoreError* error)
{
    if (removed)
        *removed = false;
    const QString folded = foldedPath(key);
    // An empty folded path is the root, which cannot be deleted.
    if (folded.isEmpty()) {
        if (error)
            *error = {StoreError::Invalid, QStringLiteral("Der Wurzelschlüssel kann nicht gelöscht werden")};
        return false;
    }
    if (!ensureOpen(error))
        return false;
    Tx tx(m_db);
    if (tx.beginResult() != SQLITE_OK)
        return fail(error, tx.beginResult(), QStringLiteral("begin"));
    if (!removeTree(folded, removed, error))
        return false;
    const int rc = tx.commit();
    return rc == SQLITE_OK || fail(error, rc, QStringLiteral("commit"));
}

// Copies the values of fromId to toId in their order, then inserts each child of fromId under
// toId, with a path built from toPath and the folded child name, and recurses into it depth first.
// The target must hold no value with the same folded name and no child with the same path, or an
// insert fails; moveKey clears the target before it calls this.
bool SettingsDb::copyTree(qint64 fromId, qint64 toId, StoreError* error)
{
    {
        Stmt s(m_db, "INSERT INTO vals(key, name, folded, type, data) "
                     "SELECT ?2, name, folded, type, data FROM vals WHERE key = ?1 ORDER BY id");
        s.bind(1, fromId);
        s.bind(2, toId);
        const int rc = s.prepareResult() == SQLITE_OK ? s.step() : s.prepareResult();
        if (rc != SQLITE_DONE)
            return fail(error, rc, QStringLiteral("copy values"));
    }
    QString toPath;
    {
        Stmt s(m_db, "SELECT path FROM keys WHERE id = ?1");
        s.bind(1, toId);
        if (s.step() != SQLITE_ROW)
            return fail(error, SQLITE_CORRUPT, QStringLiteral("copy key"));
        toPath = s.text(0);
    }
    QList<QPair<qint64, QString>> children;
    {
        Stmt s(m_db, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY id");
        s.bind(1, fromId);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW)
            children.append({s.int64(0), s.text(1)});
        if (rc != SQLITE_DONE)
            return fail(error, rc, QStringLiteral("copy key"));
    }
    for (const auto& [childId, name] : children) {
        Stmt s(m_db, "INSERT INTO keys(parent, name, path) VALUES(?1, ?2, ?3)");
        s.bind(1, toId);
        s.bind(2, name);
        s.bind(3, toPath + QLatin1Char('\\') + foldName(name));
        const int rc = s.prepareResult() == SQLITE_OK ? s.step() : s.prepareResult();
        if (rc != SQLITE_DONE)
            return fail(error, rc, QStringLiteral("copy key"));
        if (!copyTree(childId, sqlite3_last_insert_rowid(m_db), error))
            return false;
    }
    return true;
}

bool SettingsDb::moveKey(const QString& from, const QString& to, StoreError* error)
{
    const QStringList toParts = splitKeyPath(to);
    const QString fromF = foldedPath(from);
    const QString toF = foldName(toParts.join(QLatin1Char('\\')));
    // Rejects equal and nested paths in either direction, so "A" to "A\\B" and "A\\B" to "A" both
    // fail before anything is opened.
    const bool nested = fromF == toF || fromF.startsWith(toF + QLatin1Char('\\')) ||
                        toF.startsWith(fromF + QLatin1Char('\\'));
    if (fromF.isEmpty() || toF.isEmpty() || nested) {
        if (error)
            *error = {StoreError::Invalid,
                      QStringLiteral("Schlüssel können nicht in sich selbst verschoben werden: %1 -> %2")
                          .arg(from, to)};
        return false;
    }
    if (!ensureOpen(error))
        return false;
    Tx tx(m_db);
    if (tx.beginResult() != SQLITE_OK)
        return fail(error, tx.beginResult(), QStringLiteral("begin"));
    // The target subtree is cleared before the source is looked up; since nested paths are
    // rejected, this never touches the source.
    if (!removeTree(toF, nullptr, error))
        return false;
    StoreError e;
    const auto fromId = findKey(fromF, &e);
    if (e.isError()) {
        if (error)
            *error = e;
        return false;
    }
    // The target is then rebuilt as a copy of the source subtree. When the source is missing, the
    // call ends with the target removed and nothing copied.
    if (fromId) {
        const auto toId = makeKey(toParts, error);
        if (!toId || !copyTree(*fromId, *toId, error))
            return false;
    }
    const int rc = tx.commit();
    return rc == SQLITE_OK || fail(error, rc, QStringLiteral("commit"));
}

} // namespace cv
