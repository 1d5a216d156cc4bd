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
#include <optional>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace cv {

namespace {

const QString kBak = QStringLiteral(".~bak");
const QString kTmp = QStringLiteral(".~tmp");

enum class ReadStatus { Missing, Ok, Failed };

// One store file read line by line in pieces of 256 KB, so that a reader
// never holds the raw file beside its lines. Lines end at CR, LF or CR LF,
// as the files are written; a last line without a break counts too. UTF-8
// and ASCII are split in bytes and each line is decoded with its break, so
// that a broken sequence ends as it would in the whole text; UTF-16 is
// decoded as one stream and split in its text.
class LineReader
{
public:
    ReadStatus open(const QString& path, TQDBEncoding encoding)
    {
        m_encoding = encoding;
        m_file.setFileName(path);
        if (!m_file.exists())
            return ReadStatus::Missing;
        if (!m_file.open(QIODevice::ReadOnly))
            return ReadStatus::Failed;
        restart();
        return ReadStatus::Ok;
    }

    // Back to the first line of the file opened (the same file, even when
    // a writer has renamed another over its name since).
    bool rewind()
    {
        if (!m_file.seek(0))
            return false;
        restart();
        return true;
    }

    // The next line; false at the end and on a read error (failed()).
    bool next(QString* line)
    {
        return m_encoding == ecUnicode ? nextIn(m_text, line) : nextIn(m_raw, line);
    }

    // Number of lines from here to the end, -1 on a read error. Bytes are
    // not decoded for it.
    qsizetype count()
    {
        qsizetype n = 0;
        while (next(nullptr))
            ++n;
        return m_failed ? -1 : n;
    }

    bool failed() const { return m_failed; }

private:
    static constexpr qint64 kPiece = 256 * 1024;

    void restart()
    {
        m_raw.clear();
        m_text.clear();
        m_pos = 0;
        m_started = false;
        m_atEnd = false;
        m_failed = false;
        m_skipLf = false;
        m_utf16 = QStringDecoder(QStringDecoder::Utf16LE);
        // Stateless: every line starts clean; a U+FEFF opening a line is the
        // line's (only the file's own mark is dropped).
        m_utf8 = QStringDecoder(QStringDecoder::Utf8,
                                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    }

    // Reads on; false when nothing more came (end of file or a read error).
    bool fill()
    {
        // One buffer for every piece: a fresh 256 KB each time would be
        // mapped and faulted in anew.
        QByteArray& got = m_piece;
        got.resize(0);
        // The first piece must be long enough to tell the file's own mark.
        while (readPiece(got) && !m_started && got.size() < 3) {
        }
        if (got.isEmpty())
            return false;
        QByteArrayView v(got);
        if (!m_started) {
            m_started = true;
            if (m_encoding == ecUTF8 && v.startsWith("\xEF\xBB\xBF"))
                v = v.sliced(3);
            else if (m_encoding == ecUnicode && v.startsWith("\xFF\xFE"))
                v = v.sliced(2);
        }
        if (m_encoding == ecUnicode)
            m_text += m_utf16(v);
        else
            m_raw += v;
        return true;
    }

    bool readPiece(QByteArray& to)
    {
        if (m_atEnd)
            return false;
        const qsizetype at = to.size();
        to.resize(at + kPiece);
        const qint64 got = m_file.read(to.data() + at, kPiece);
        if (got <= 0) {
            to.resize(at);
            m_atEnd = true;
            m_failed = got < 0;
            return false;
        }
        to.resize(at + got);
        return true;
    }

    QString decode(const char* p, qsizetype n)
    {
        return m_encoding == ecUTF8 ? QString(m_utf8(QByteArrayView(p, n))) : QString::fromLatin1(p, n);
    }
    static QString decode(const QChar* p, qsizetype n) { return QString(p, n); }

    template <typename Buffer>
    bool nextIn(Buffer& buf, QString* line)
    {
        using Unit = std::remove_cv_t<std::remove_reference_t<decltype(*buf.constData())>>;
        for (;;) {
            if (m_pos >= buf.size() && !fill())
                return false;
            if (m_skipLf && m_pos < buf.size()) {
                m_skipLf = false;
                if (buf.at(m_pos) == Unit(u'\n')) {
                    ++m_pos;
                    continue;
                }
            }
            const Unit* data = buf.constData();
            const qsizetype n = buf.size();
            qsizetype i = m_pos;
            while (i < n && data[i] != Unit(u'\r') && data[i] != Unit(u'\n'))
                ++i;
            if (i == n) {
                // No break in what is read: keep the part line and read on.
                buf.remove(0, m_pos);
                m_pos = 0;
                if (fill())
                    continue;
                if (m_failed || buf.isEmpty())
                    return false;
                take(buf.constData(), buf.size(), false, line);
                buf.clear();
                return true;
            }
            take(data + m_pos, i + 1 - m_pos, true, line);
            m_skipLf = data[i] == Unit(u'\r');
            m_pos = i + 1;
            return true;
        }
    }

    template <typename Unit>
    void take(const Unit* p, qsizetype n, bool withBreak, QString* line)
    {
        if (!line)
            return;
        *line = decode(p, n);
        if (withBreak)
            line->chop(1);
        // Room for the bytes of other characters is given back: a loaded
        // store holds its lines for the whole run.
        if (line->capacity() > line->size() + 8)
            line->squeeze();
    }

    QFile m_file;
    TQDBEncoding m_encoding = ecASCII;
    QByteArray m_piece;   // the piece read last
    QByteArray m_raw;     // ASCII, UTF-8: bytes not yet split
    QString m_text;       // UTF-16: text not yet split
    qsizetype m_pos = 0;  // first unit of the next line in m_raw or m_text
    bool m_started = false;
    bool m_atEnd = false;
    bool m_failed = false;
    bool m_skipLf = false; // a CR ended the last line: an LF right after belongs to it
    QStringDecoder m_utf16;
    QStringDecoder m_utf8;
};

struct FileRead
{
    ReadStatus status = ReadStatus::Missing;
    qsizetype lines = 0; // 0 when missing or failed
};

// Which pair of files holds the store: the two files, or after an
// interrupted save one or both .~bak copies. `read(isKey, isBak)` reads one
// of the four files; each is asked for at most once.
struct PairChoice
{
    bool found = false;
    bool keyBak = false;
    bool dataBak = false;
    int error = TQuickDatabase::errNone; // of an unreadable file, or errLineCount when none fits
};

template <typename Read>
PairChoice choosePair(Read read)
{
    std::optional<FileRead> done[2][2];
    const auto once = [&](bool isKey, bool isBak) -> const FileRead& {
        std::optional<FileRead>& slot = done[isKey ? 0 : 1][isBak ? 1 : 0];
        if (!slot)
            slot = read(isKey, isBak);
        return *slot;
    };
    PairChoice choice;
    const FileRead& keys = once(true, false);
    const FileRead& data = once(false, false);
    const bool keyFailed = keys.status == ReadStatus::Failed;
    const bool dataFailed = data.status == ReadStatus::Failed;
    const bool readFailed = keyFailed || dataFailed;
    if (keyFailed)
        choice.error = TQuickDatabase::errReadKeys;
    if (dataFailed)
        choice.error = TQuickDatabase::errReadData;
    if (!readFailed && keys.lines == data.lines) {
        choice.found = true;
        return choice;
    }
    // An interrupted save leaves one file of the pair newer than the
    // other: the key file is replaced first, so a crash between the two
    // renames gives (new keys, old values) and the older key file is the
    // .~bak copy; a crash while a failed save puts a file back gives
    // (old keys, new values). A missing .~bak means that file did not
    // exist before the save, i.e. it was empty. The pair of two copies
    // only helps a reader that raced a writer, so both must exist.
    // A file that cannot be read at all is damaged: only an existing
    // .~bak copy may stand in for it.
    const std::pair<bool, bool> candidates[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& [keyBak, dataBak] : candidates) {
        if ((keyFailed && !keyBak) || (dataFailed && !dataBak))
            continue;
        const bool missingIsEmpty = !(keyBak && dataBak) && !readFailed;
        const FileRead& k = once(true, keyBak);
        const FileRead& d = once(false, dataBak);
        const auto usable = [&](const FileRead& r) {
            return r.status == ReadStatus::Ok || (r.status == ReadStatus::Missing && missingIsEmpty);
        };
        if (usable(k) && usable(d) && k.lines == d.lines) {
            choice.found = true;
            choice.keyBak = keyBak;
            choice.dataBak = dataBak;
            return choice;
        }
    }
    if (!readFailed)
        choice.error = TQuickDatabase::errLineCount;
    return choice;
}

// Opens a file and counts its lines, leaving it at its first line.
FileRead openCounted(LineReader& reader, const QString& path, TQDBEncoding encoding)
{
    const ReadStatus status = reader.open(path, encoding);
    if (status != ReadStatus::Ok)
        return {status, 0};
    const qsizetype n = reader.count();
    if (n < 0 || !reader.rewind())
        return {ReadStatus::Failed, 0};
    return {ReadStatus::Ok, n};
}

FileRead readLines(const QString& path, TQDBEncoding encoding, QStringList* lines)
{
    LineReader reader;
    const ReadStatus status = reader.open(path, encoding);
    if (status != ReadStatus::Ok)
        return {status, 0};
    QString line;
    while (reader.next(&line))
        lines->append(std::move(line));
    if (reader.failed()) {
        lines->clear();
        return {ReadStatus::Failed, 0};
    }
    return {ReadStatus::Ok, lines->size()};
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
    QStringList lines[2][2]; // [key, data][file, .~bak]
    const PairChoice choice = choosePair([&](bool isKey, bool isBak) {
        const QString path = (isKey ? KeyFileName() : DataFileName()) + (isBak ? kBak : QString());
        return readLines(path, isKey ? m_keysEncoding : m_dataEncoding, &lines[isKey ? 0 : 1][isBak ? 1 : 0]);
    });
    if (choice.error != errNone)
        m_lastError = choice.error;
    // A store whose files cannot be read stays closed: left open and
    // empty, its next save would replace the unreadable files with
    // nothing (Renew does that on purpose).
    if (!choice.found) {
        clear();
        m_open = false;
        return false;
    }
    m_keys = std::move(lines[0][choice.keyBak ? 1 : 0]);
    m_values = std::move(lines[1][choice.dataBak ? 1 : 0]);
    // Nothing is written here: a reader must never overwrite what a writer
    // may be completing right now. The next save of a recovered store
    // writes both files again.
    m_staleKeyFile = choice.keyBak;
    m_staleDataFile = choice.dataBak;
    m_recovered = choice.keyBak || choice.dataBak;
    buildIndex();
    return true;
}

bool TQuickDatabase::VisitFiles(const std::function<void(const QString& key, const QString& value)>& visit)
{
    if (m_dir.isEmpty() || m_name.isEmpty()) {
        m_lastError = errNoName;
        return false;
    }
    // The files stay open from the choice to the last line, so that a save
    // renaming new files over them in between changes nothing read here.
    LineReader readers[2][2]; // [key, data][file, .~bak]
    qsizetype counts[2][2] = {};
    const PairChoice choice = choosePair([&](bool isKey, bool isBak) {
        const int f = isKey ? 0 : 1;
        const QString path = (isKey ? KeyFileName() : DataFileName()) + (isBak ? kBak : QString());
        const FileRead r = openCounted(readers[f][isBak ? 1 : 0], path, isKey ? m_keysEncoding : m_dataEncoding);
        counts[f][isBak ? 1 : 0] = r.lines;
        return r;
    });
    if (choice.error != errNone)
        m_lastError = choice.error;
    if (!choice.found)
        return false;
    LineReader& keys = readers[0][choice.keyBak ? 1 : 0];
    LineReader& values = readers[1][choice.dataBak ? 1 : 0];
    const qsizetype n = counts[0][choice.keyBak ? 1 : 0];
    QString key;
    QString value;
    for (qsizetype line = 0; line < n; ++line) {
        if (!keys.next(&key)) {
            m_lastError = errReadKeys;
            return false;
        }
        if (!values.next(&value)) {
            m_lastError = errReadData;
            return false;
        }
        visit(key, value);
        if ((line & 0x3FFF) == 0x3FFF)
            pump();
    }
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
