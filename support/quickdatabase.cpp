#include "support/quickdatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace cv {

namespace {

const QString kBak = QStringLiteral(".~bak");
const QString kTmp = QStringLiteral(".~tmp");

enum class ReadStatus { Missing, Ok, Failed };

// Splits at CR, LF or CR LF, as the files are written; a last line without
// a break counts too. Decoded line by line: the whole text as one string
// beside its lines would double the peak of a large store. Each piece is
// decoded with its break, so that a broken sequence ends as it would in the
// whole text.
template <typename Char, typename Decode>
QStringList splitLines(const Char* data, qsizetype n, Decode decodePiece)
{
    QStringList lines;
    lines.reserve(std::count(data, data + n, Char('\n')) + 1);
    const auto take = [&](qsizetype start, qsizetype end, bool withBreak) {
        QString line = decodePiece(data + start, end - start);
        if (withBreak)
            line.chop(1);
        // Room for the bytes of other characters is given back: the store
        // holds its lines for the whole run.
        if (line.capacity() > line.size() + 8)
            line.squeeze();
        lines.append(std::move(line));
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Char c = data[i];
        if (c != Char('\r') && c != Char('\n'))
            continue;
        take(start, i + 1, true);
        if (c == Char('\r') && i + 1 < n && data[i + 1] == Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        take(start, n, false);
    return lines;
}

QStringList decodeLines(const QByteArray& raw, TQDBEncoding encoding)
{
    switch (encoding) {
    case ecUTF8: {
        const QByteArrayView v =
            raw.startsWith("\xEF\xBB\xBF") ? QByteArrayView(raw).sliced(3) : QByteArrayView(raw);
        // Stateless: every piece starts clean; a U+FEFF opening a line is the
        // line's (only the file's own mark above is dropped).
        QStringDecoder dec(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return splitLines(v.data(), v.size(),
                          [&dec](const char* p, qsizetype n) -> QString { return dec(QByteArrayView(p, n)); });
    }
    case ecUnicode: {
        QByteArrayView v(raw);
        if (v.startsWith("\xFF\xFE"))
            v = v.sliced(2);
        QStringDecoder dec(QStringDecoder::Utf16LE);
        const QString text = dec(v);
        return splitLines(reinterpret_cast<const char16_t*>(text.utf16()), text.size(),
                          [](const char16_t* p, qsizetype n) {
            return QString(reinterpret_cast<const QChar*>(p), n);
        });
    }
    case ecASCII:
        break;
    }
    return splitLines(raw.constData(), raw.size(),
                      [](const char* p, qsizetype n) { return QString::fromLatin1(p, n); });
}

// Appends one line and its CR LF in the file's encoding.
void appendLine(QByteArray& out, QStringView line, TQDBEncoding encoding)
{
    switch (encoding) {
    case ecUTF8:
        out += line.toUtf8();
        out += "\r\n";
        return;
    case ecUnicode: {
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
        out += QByteArray(enc(line));
        out.append("\r\0\n\0", 4);
        return;
    }
    case ecASCII:
        break;
    }
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = line.at(i).unicode();
        // One '?' per character, also for a surrogate pair.
        if (QChar::isHighSurrogate(c) && i + 1 < n && line.at(i + 1).isLowSurrogate())
            ++i;
        out.append(c < 128 ? char(c) : '?');
    }
    out += "\r\n";
}

// Writes the whole file in pieces: the store as one encoded array (and its
// text before that) would be a second and third copy of it.
bool writeLines(QFile& file, const QStringList& lines, TQDBEncoding encoding)
{
    constexpr qsizetype kPiece = 256 * 1024;
    QByteArray piece;
    if (encoding == ecUTF8)
        piece = QByteArray("\xEF\xBB\xBF");
    else if (encoding == ecUnicode)
        piece = QByteArray("\xFF\xFE");
    piece.reserve(kPiece + 4096);
    for (const QString& l : lines) {
        appendLine(piece, l, encoding);
        if (piece.size() >= kPiece) {
            if (file.write(piece) != piece.size())
                return false;
            piece.resize(0); // keeps the buffer
        }
    }
    return piece.isEmpty() || file.write(piece) == piece.size();
}

ReadStatus readLines(const QString& path, TQDBEncoding encoding, QStringList* lines)
{
    lines->clear();
    QFile f(path);
    if (!f.exists())
        return ReadStatus::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return ReadStatus::Failed;
    const QByteArray raw = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return ReadStatus::Failed;
    *lines = decodeLines(raw, encoding);
    return ReadStatus::Ok;
}

bool syncFolderOf(const QString& path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Makes `copy` a complete copy of `path` without a moment in which `copy`
// is missing or partial: a hard link where the file system allows, else a
// byte copy; either way through a temporary name and a rename. Files are
// never written in place, so sharing the inode is safe.
bool replaceByCopy(const QString& path, const QString& copy)
{
    const QString tmp = copy + kTmp;
    QFile::remove(tmp);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(tmp).constData()) != 0) {
        if (!QFile::copy(path, tmp))
            return false;
    }
    if (!renameOver(tmp, copy)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

} // namespace

TQuickDatabase::TQuickDatabase(TQDBCollation collation)
    : m_collation(collation), m_index(0, KeyHash{collation == TQDBCollation::CaseInsensitive},
                                      KeyEqual{collation == TQDBCollation::CaseInsensitive})
{}

size_t TQuickDatabase::KeyHash::operator()(const QString& key) const
{
    if (!fold)
        return qHash(key);
    // FNV-1a over the case-folded code points, the folding QString::compare
    // uses for Qt::CaseInsensitive.
    size_t h = 1469598103934665603ULL;
    const qsizetype n = key.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(key.constData());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 128) {
            if (c >= u'A' && c <= u'Z')
                c += 32;
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
                c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
            c = QChar::toCaseFolded(c);
        }
        h = (h ^ c) * 1099511628211ULL;
    }
    return h;
}

bool TQuickDatabase::KeyEqual::operator()(const QString& a, const QString& b) const
{
    return QString::compare(a, b, fold ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

bool TQuickDatabase::keyLess(const QString& a, const QString& b) const
{
    const auto cs = m_collation == TQDBCollation::CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return QString::compare(a, b, cs) < 0;
}

TQuickDatabase::~TQuickDatabase()
{
    Close();
}

QString TQuickDatabase::stem() const
{
    QString dir = m_dir;
    if (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    if (dir == u"/")
        return dir + m_name;
    return dir + u'/' + m_name;
}

QString TQuickDatabase::KeyFileName() const
{
    return stem() + QStringLiteral(".key");
}

QString TQuickDatabase::DataFileName() const
{
    return stem() + QStringLiteral(".dat");
}

void TQuickDatabase::pump() const
{
    if (m_processMessages && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TQuickDatabase::waitMs(int ms) const
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        pump();
        QThread::msleep(std::min<qint64>(20, std::max<qint64>(1, deadline.remainingTime())));
    }
}

void TQuickDatabase::clear()
{
    m_keys.clear();
    m_values.clear();
    m_index.clear();
    m_cacheValid = false;
    m_cacheKey.clear();
    m_cacheValue.clear();
    m_keysModified = false;
    m_valuesModified = false;
}

bool TQuickDatabase::Open()
{
    if (m_open)
        return true;
    if (m_dir.isEmpty() || m_name.isEmpty()) {
        m_lastError = errNoName;
        return false;
    }
    QString dir = m_dir;
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
        m_lastError = errCreateDir;
        return false;
    }
    m_open = true;
    return load();
}

bool TQuickDatabase::load()
{
    clear();
    m_recovered = false;
    m_staleKeyFile = false;
    m_staleDataFile = false;
    const QString keyFile = KeyFileName();
    const QString dataFile = DataFileName();
    const bool keyFailed = readLines(keyFile, m_keysEncoding, &m_keys) == ReadStatus::Failed;
    const bool dataFailed = readLines(dataFile, m_dataEncoding, &m_values) == ReadStatus::Failed;
    const bool readFailed = keyFailed || dataFailed;
    if (keyFailed)
        m_lastError = errReadKeys;
    if (dataFailed)
        m_lastError = errReadData;
    if (readFailed || m_keys.size() != m_values.size()) {
        // An interrupted save leaves one file of the pair newer than the
        // other: the key file is replaced first, so a crash between the two
        // renames gives (new keys, old values) and the older key file is the
        // .~bak copy; a crash while a failed save puts a file back gives
        // (old keys, new values). A missing .~bak means that file did not
        // exist before the save, i.e. it was empty. The pair of two copies
        // only helps a reader that raced a writer, so both must exist.
        // A file that cannot be read at all is damaged: only an existing
        // .~bak copy may stand in for it.
        struct Candidate
        {
            bool keyBak;
            bool dataBak;
        };
        const Candidate candidates[] = {{true, false}, {false, true}, {true, true}};
        bool found = false;
        for (const Candidate& c : candidates) {
            if ((keyFailed && !c.keyBak) || (dataFailed && !c.dataBak))
                continue;
            const bool missingIsEmpty = !(c.keyBak && c.dataBak) && !readFailed;
            QStringList keys;
            QStringList values;
            const ReadStatus k = readLines(c.keyBak ? keyFile + kBak : keyFile, m_keysEncoding, &keys);
            const ReadStatus d = readLines(c.dataBak ? dataFile + kBak : dataFile, m_dataEncoding, &values);
            const auto usable = [&](ReadStatus r) {
                return r == ReadStatus::Ok || (r == ReadStatus::Missing && missingIsEmpty);
            };
            if (usable(k) && usable(d) && keys.size() == values.size()) {
                m_keys = std::move(keys);
                m_values = std::move(values);
                m_staleKeyFile = c.keyBak;
                m_staleDataFile = c.dataBak;
                found = true;
                break;
            }
        }
        // A store whose files cannot be read stays closed: left open and
        // empty, its next save would replace the unreadable files with
        // nothing (Renew does that on purpose).
        if (!found) {
            clear();
            m_open = false;
            if (!readFailed)
                m_lastError = errLineCount;
            return false;
        }
        // Nothing is written here: a reader must never overwrite what a
        // writer may be completing right now. The next save of the recovered
        // store writes both files again.
        m_recovered = true;
    }
    buildIndex();
    return true;
}

void TQuickDatabase::buildIndex()
{
    const auto n = int(m_keys.size());
    m_index.clear();
    m_index.reserve(size_t(n));
    for (int line = 0; line < n; ++line) {
        // Of keys the collation finds equal, the first line wins.
        m_index.try_emplace(m_keys.at(line), line);
        if ((line & 0x3FFF) == 0x3FFF)
            pump();
    }
    m_cacheValid = false;
    m_count = n;
}

void TQuickDatabase::Close()
{
    if (!m_open)
        return;
    if (Modified())
        Save();
    clear();
    m_count = -1;
    m_updating = false;
    m_open = false;
}

QString TQuickDatabase::Get(const QString& key)
{
    if (!m_open)
        return {};
    if (m_cacheValid && key == m_cacheKey)
        return m_cacheValue;
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return {};
    m_cacheKey = key;
    m_cacheValue = m_values.at(it->second);
    m_cacheValid = true;
    return m_cacheValue;
}

int TQuickDatabase::Put(const QString& key, const QString& value)
{
    if (!m_open)
        return -1;
    const auto breaks = [](const QString& s) { return s.contains(u'\r') || s.contains(u'\n'); };
    if (breaks(key) || breaks(value))
        return -1;
    const auto [it, inserted] = m_index.try_emplace(key, int(m_keys.size()));
    const int line = it->second;
    if (inserted) {
        m_keys.append(key);
        m_values.append(value);
        m_keysModified = true;
        m_count = line + 1;
    } else {
        m_values[line] = value;
    }
    m_valuesModified = true;
    m_cacheKey = key;
    m_cacheValue = value;
    m_cacheValid = true;
    if (!m_updating)
        Save();
    return line;
}

void TQuickDatabase::BeginUpdate()
{
    if (m_open)
        m_updating = true;
}

bool TQuickDatabase::EndUpdate()
{
    if (!m_open)
        return true;
    m_updating = false;
    return Modified() ? Save() : true;
}

void TQuickDatabase::GetKeys(QList<TQDBKey>& list) const
{
    std::vector<int> entries;
    entries.reserve(m_index.size());
    for (const auto& [key, line] : m_index)
        entries.push_back(line);
    const auto less = [this](int a, int b) { return keyLess(m_keys.at(a), m_keys.at(b)); };

    // Sorted in runs and merged, so that events can be processed in between.
    const auto n = qsizetype(entries.size());
    constexpr qsizetype run = 8192;
    for (qsizetype i = 0; i < n; i += run) {
        std::sort(entries.begin() + i, entries.begin() + std::min(n, i + run), less);
        pump();
    }
    for (qsizetype width = run; width < n; width *= 2) {
        for (qsizetype i = 0; i + width < n; i += 2 * width) {
            std::inplace_merge(entries.begin() + i, entries.begin() + i + width,
                               entries.begin() + std::min(n, i + 2 * width), less);
        }
        pump();
    }

    list.clear();
    list.reserve(n);
    for (const int line : entries)
        list.append(TQDBKey{m_keys.at(line), line});
}

void TQuickDatabase::ForEach(const std::function<void(const QString& key, const QString& value)>& visit) const
{
    const auto n = int(m_keys.size());
    for (int line = 0; line < n; ++line) {
        const QString& key = m_keys.at(line);
        if (const auto it = m_index.find(key); it != m_index.end() && it->second == line)
            visit(key, m_values.at(line));
    }
}

// Writes the complete file under a temporary name, keeps the current file
// as the .~bak copy and renames the new one into place, so that under either
// name there is always a complete file.
bool TQuickDatabase::saveOne(const QString& path, const QStringList& lines, TQDBEncoding encoding,
                             bool keepBackup)
{
    const QString tmp = path + kTmp;
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (!writeLines(f, lines, encoding) || !f.flush() || ::fsync(f.handle()) != 0) {
            f.close();
            QFile::remove(tmp);
            return false;
        }
    }
    if (!keepBackup && QFileInfo::exists(path) && !replaceByCopy(path, path + kBak)) {
        QFile::remove(tmp);
        return false;
    }
    if (!renameOver(tmp, path)) {
        QFile::remove(tmp);
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool TQuickDatabase::Save()
{
    if (!m_open || m_dir.isEmpty() || m_name.isEmpty())
        return true;
    const QString keyFile = KeyFileName();
    const QString dataFile = DataFileName();
    bool failed = false;
    QStringList replaced;

    const auto write = [&](const QString& path, const QStringList& lines, TQDBEncoding enc, bool& stale,
                           int error) {
        if (!saveOne(path, lines, enc, stale)) {
            waitMs(m_retryDelayMs);
            if (!saveOne(path, lines, enc, stale)) {
                m_lastError = error;
                return false;
            }
        }
        stale = false;
        return true;
    };
    // A file the last open could not use is written again with the rest.
    if (m_keysModified || m_staleKeyFile) {
        if (write(keyFile, m_keys, m_keysEncoding, m_staleKeyFile, errWriteKeys))
            replaced.append(keyFile);
        else
            failed = true;
    }
    if (m_valuesModified || m_staleDataFile) {
        if (write(dataFile, m_values, m_dataEncoding, m_staleDataFile, errWriteData))
            replaced.append(dataFile);
        else
            failed = true;
    }
    // Back to the previous pair. A file whose write failed was never
    // replaced, so only the ones that were are put back; what is in memory
    // stays modified, so a later save writes it again.
    if (failed) {
        for (const QString& path : std::as_const(replaced)) {
            if (QFileInfo::exists(path + kBak))
                replaceByCopy(path + kBak, path);
        }
        return false;
    }
    m_keysModified = false;
    m_valuesModified = false;
    return true;
}

bool TQuickDatabase::Renew()
{
    if (m_open)
        return true;
    if (m_dir.isEmpty() || m_name.isEmpty()) {
        m_lastError = errNoName;
        return false;
    }
    clear();
    m_recovered = false;
    m_staleKeyFile = false;
    m_staleDataFile = false;
    m_open = true;
    m_count = 0;
    // Both files are written at the next save, over the damaged ones.
    m_keysModified = true;
    m_valuesModified = true;
    return true;
}

void TQuickDatabase::RemoveLeftovers() const
{
    for (const QString& file : {KeyFileName(), DataFileName()}) {
        QFile::remove(file + kTmp);
        QFile::remove(file + kBak + kTmp);
    }
}

} // namespace cv
