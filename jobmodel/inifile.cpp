/*
 * Keeps INI text as lines, so that writing back changes only what was edited, and wraps it in a
 * file object that queues edits and writes them under a lock. IniDocument parses bytes into a head
 * and sections of lines, keeps case-folded lookup indexes that edits either preserve or
 * invalidate, and writes UTF-16 LE with CRLF. TIniFile reads through view(), which reparses its
 * disk copy when the file's stat signature changes and replays the queued operations on top.
 * UpdateFile replays the same operations inside Transact, which locks, rereads, applies and
 * replaces the file, so entries written by another lock holder in the meantime are kept.
 */
#include "jobmodel/inifile.h"

#include "platform/paths.h"
#include "support/codepage.h"
#include "support/regularfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cv {

// ---------------------------------------------------------------- IniDocument

QString IniDocument::fold(QStringView name)
{
    // Uses case folding rather than lower-casing, so section and key names that differ only in
    // case are found as the same name.
    return name.toString().toCaseFolded();
}

// An "=" inside a key would end the key on parsing, so it is stored as ">", which isValidKey
// forbids in keys; the mapping reverses without loss, and "a=b" is stored as "a>b".
QString IniDocument::encodeKey(QStringView key)
{
    QString k = key.toString();
    k.replace(u'=', u'>');
    return k;
}

QString IniDocument::decodeKey(QStringView storedKey)
{
    QString k = storedKey.toString();
    k.replace(u'>', u'=');
    return k;
}

static bool hasLineBreakOrNul(QStringView s)
{
    for (QChar c : s) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    }
    return false;
}

// Surrounding blanks would be lost, because parsing trims names, and "]" would end the header
// early.
bool IniDocument::isValidSectionName(QStringView section)
{
    return !section.isEmpty() && section.trimmed().size() == section.size() && !hasLineBreakOrNul(section)
        && !section.contains(u']');
}

// A key starting with "[" would be read back as a section header.
bool IniDocument::isValidKey(QStringView key)
{
    return !key.isEmpty() && key.trimmed().size() == key.size() && !hasLineBreakOrNul(key) && !key.contains(u'>')
        && !key.startsWith(u'[');
}

bool IniDocument::isValidValue(QStringView value)
{
    // "=" is allowed in a value, since only the first "=" of a line splits key from value.
    return !hasLineBreakOrNul(value);
}

// eq is the position of the first "=", or -1 for a line that is not an entry (blank, comment,
// empty key); foldedKey then stays empty, which is how every lookup skips such lines. For example,
// " Name = x" gives eq 6 and foldedKey "name".
IniDocument::Line IniDocument::entryLine(const QString& text)
{
    Line line{text, QString(), -1};
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return line;
    const QStringView key = QStringView(text).left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.eq = eq;
    line.foldedKey = fold(key);
    return line;
}

// Rebuilt lazily on the first lookup after an invalidation; it keeps the first line of each key,
// so a later duplicate is invisible to reads.
qsizetype IniDocument::Section::find(const QString& foldedKey) const
{
    if (!indexValid) {
        index.clear();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines[i].foldedKey.isEmpty() && !index.contains(lines[i].foldedKey))
                index.insert(lines[i].foldedKey, i);
        }
        indexValid = true;
    }
    return index.value(foldedKey, -1);
}

static QString decodeText(const QByteArray& bytes)
{
    auto decodeWith = [&](QStringConverter::Encoding enc, qsizetype skip) {
        QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
        return QString(dec.decode(QByteArrayView(bytes).sliced(skip)));
    };
    // Byte order marks are tested first; text without a mark is tried as unmarked UTF-16 LE, then
    // as UTF-8, then as a single-byte code page.
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, 2);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringConverter::Utf8, 3);
    // UTF-16 LE written without its mark: the first character is ASCII.
    if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0')
        return decodeWith(QStringConverter::Utf16LE, 0);
    // Stateless decoding flags invalid sequences, and any error falls back to fromSingleByte.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromSingleByte(bytes);
}

// A line starting with "[" opens a section even without a closing "]", taking the rest of the line
// as its name; lines before the first header go to the head.
IniDocument IniDocument::parse(const QByteArray& bytes)
{
    IniDocument doc;
    const QString text = decodeText(bytes);
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString raw = text.mid(pos, end - pos);
        // CRLF counts as one line break, while a lone CR or LF also ends a line, so "a\r\rb" gives
        // "a", a blank line and "b".
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            pos = end + 2;
        else
            pos = end + 1;

        const QStringView trimmed = QStringView(raw).trimmed();
        if (trimmed.startsWith(u'[')) {
            qsizetype close = trimmed.indexOf(u']');
            QStringView name = close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1);
            Section s{name.trimmed().toString(), {}, {}, false};
            // The header line is kept so it is written back as it was.
            s.lines.append(Line{raw, QString(), -2});
            doc.m_sections.append(std::move(s));
            continue;
        }
        if (doc.m_sections.isEmpty())
            doc.m_head.append(Line{raw, QString(), -1});
        else
            doc.m_sections.last().lines.append(entryLine(raw));
    }
    return doc;
}

// Every line, including the last, ends in CRLF; the output starts with the UTF-16 LE byte order
// mark, and each code unit is written low byte first.
QByteArray IniDocument::toBytes() const
{
    QString text;
    for (const Line& l : m_head) {
        text += l.text;
        text += u"\r\n"_s;
    }
    for (const Section& s : m_sections) {
        for (const Line& l : s.lines) {
            text += l.text;
            text += u"\r\n"_s;
        }
    }
    QByteArray out;
    out.reserve(2 + text.size() * 2);
    out.append("\xFF\xFE", 2);
    for (QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    return out;
}

// The section index is built lazily, and the first section of a folded name wins.
const IniDocument::Section* IniDocument::findSection(QStringView section) const
{
    if (!m_sectionIndexValid) {
        m_sectionIndex.clear();
        for (qsizetype i = 0; i < m_sections.size(); ++i) {
            const QString f = fold(m_sections[i].name);
            if (!m_sectionIndex.contains(f))
                m_sectionIndex.insert(f, i);
        }
        m_sectionIndexValid = true;
    }
    const qsizetype i = m_sectionIndex.value(fold(section), -1);
    return i < 0 ? nullptr : &m_sections[i];
}

IniDocument::Section* IniDocument::findSection(QStringView section)
{
    // Reuses the const lookup and turns its pointer back into a position in the mutable list.
    const Section* s = std::as_const(*this).findSection(section);
    if (!s)
        return nullptr;
    return &m_sections[s - m_sections.constData()];
}

bool IniDocument::hasSection(QStringView section) const
{
    return findSection(section) != nullptr;
}

bool IniDocument::hasKey(QStringView section, QStringView key) const
{
    // Relies on value() returning null for a missing key and an empty, non-null string for an
    // empty one.
    return !value(section, key).isNull();
}

QString IniDocument::value(QStringView section, QStringView key) const
{
    const Section* s = findSection(section);
    if (!s)
        return QString();
    const qsizetype i = s->find(fold(encodeKey(key)));
    if (i < 0)
        return QString();
    const Line& l = s->lines[i];
    // Blanks around the value are dropped; "Key =  v " gives "v".
    QString v = QStringView(l.text).mid(l.eq + 1).trimmed().toString();
    if (v.isNull())
        v = u""_s; // present but empty is not missing
    return v;
}

// Each name appears once, in its first spelling, and a header with an empty name is left out.
QStringList IniDocument::sections() const
{
    QStringList out;
    QSet<QString> seen;
    for (const Section& s : m_sections) {
        if (s.name.isEmpty())
            continue;
        const QString f = fold(s.name);
        if (seen.contains(f))
            continue;
        seen.insert(f);
        out.append(s.name);
    }
    return out;
}

QList<std::pair<QString, QString>> IniDocument::entries(QStringView section) const
{
    QList<std::pair<QString, QString>> out;
    const Section* s = findSection(section);
    if (!s)
        return out;
    for (qsizetype i = 0; i < s->lines.size(); ++i) {
        const Line& l = s->lines[i];
        // Later duplicates of a key are not visible through reads either.
        if (l.foldedKey.isEmpty() || s->find(l.foldedKey) != i)
            continue;
        out.append({decodeKey(QStringView(l.text).left(l.eq).trimmed()),
                    QStringView(l.text).mid(l.eq + 1).trimmed().toString()});
    }
    return out;
}

QStringList IniDocument::keys(QStringView section) const
{
    QStringList out;
    const auto list = entries(section);
    out.reserve(list.size());
    for (const auto& e : list)
        out.append(e.first);
    return out;
}

void IniDocument::addSection(QStringView section)
{
    // An existing section, in any case, is left as it is.
    if (findSection(section))
        return;
    Section s{section.toString(), {}, {}, false};
    s.lines.append(Line{u'[' + section.toString() + u']', QString(), -2});
    m_sections.append(std::move(s));
    // Appending moves no existing section, but the index is dropped and rebuilt on the next
    // lookup.
    m_sectionIndexValid = false;
}

void IniDocument::setValue(QStringView section, QStringView key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        addSection(section);
        // addSection invalidated the section index, so this lookup rebuilds it.
        s = findSection(section);
    }
    const QString stored = encodeKey(key);
    const qsizetype i = s->find(fold(stored));
    if (i >= 0) {
        Line& l = s->lines[i];
        // Keep the key as spelled in the file; only the value changes.
        const QString keyText = QStringView(l.text).left(l.eq).trimmed().toString();
        // The blanks around "=" are lost; for example, "Name = old" becomes "Name=new" with eq 4.
        l.text = keyText + u'=' + value;
        l.eq = keyText.size();
        return;
    }
    // New keys go after the section's last non-blank line, so blank lines
    // that separate it from the next section stay where they are.
    qsizetype at = s->lines.size();
    // at > 1 keeps the new line below the header at index 0.
    while (at > 1 && s->lines[at - 1].text.trimmed().isEmpty())
        --at;
    Line line = entryLine(stored + u'=' + value);
    // Only blank lines follow the new one, so no indexed key moves: keep the
    // index instead of rebuilding it, or adding n keys would cost n².
    if (s->indexValid && !line.foldedKey.isEmpty() && !s->index.contains(line.foldedKey))
        s->index.insert(line.foldedKey, at);
    s->lines.insert(at, std::move(line));
}

bool IniDocument::removeKey(QStringView section, QStringView key)
{
    Section* s = findSection(section);
    if (!s)
        return false;
    const QString f = fold(encodeKey(key));
    const qsizetype before = s->lines.size();
    // Removes every line of the key, duplicates included, so an older duplicate cannot surface
    // afterwards.
    s->lines.removeIf([&](const Line& l) { return l.foldedKey == f; });
    if (s->lines.size() == before)
        return false;
    s->indexValid = false;
    return true;
}

bool IniDocument::removeSection(QStringView section)
{
    const QString f = fold(section);
    const qsizetype before = m_sections.size();
    // Every occurrence goes, so a hidden duplicate cannot surface later.
    m_sections.removeIf([&](const Section& s) { return fold(s.name) == f; });
    m_sectionIndexValid = false;
    return m_sections.size() != before;
}

void IniDocument::clear()
{
    m_head.clear();
    m_sections.clear();
    m_sectionIndexValid = false;
}

// ------------------------------------------------------------------- locking

namespace {

// Advisory lock on a hidden file beside the INI file. The lock file is
// removed when released; whoever locked a file that was removed meanwhile
// notices the changed inode and tries again.
class LockFile
{
public:
    LockFile() = default;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile() { release(); }

    // Creates ".<name>.lock" in the target's folder and retries a non-blocking flock with a pause
    // that doubles from 1 ms up to 20 ms, giving up after 30 seconds.
    bool acquire(const QString& nativeTarget, QString* error)
    {
        const QFileInfo fi(nativeTarget);
        m_path = QFile::encodeName(fi.absolutePath() + u"/."_s + fi.fileName() + u".lock"_s);
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(30);
        auto pause = milliseconds(1);
        for (;;) {
            const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                *error = u"Sperrdatei kann nicht angelegt werden: "_s + QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            // Holding the lock is not enough: the inode check confirms that the path still names
            // the file that was locked, because a releaser unlinks it; on a mismatch the loop
            // opens the new file and tries again.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                struct stat held{}, current{};
                if (::fstat(fd, &held) == 0 && ::stat(m_path.constData(), &current) == 0 && held.st_ino == current.st_ino
                    && held.st_dev == current.st_dev) {
                    m_fd = fd;
                    return true;
                }
                ::close(fd);
                continue;
            }
            const int err = errno;
            ::close(fd);
            // An interrupted call is retried like a busy lock.
            if (err != EWOULDBLOCK && err != EINTR) {
                *error = u"Datei kann nicht gesperrt werden: "_s + QString::fromLocal8Bit(std::strerror(err));
                return false;
            }
            if (steady_clock::now() > deadline) {
                *error = u"Zeitüberschreitung beim Sperren der Datei"_s;
                return false;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, milliseconds(20));
        }
    }

    // Unlinks before closing, so the file disappears while the lock is still held, and a waiter
    // that locked the old inode sees the mismatch.
    void release()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_path.constData());
        ::close(m_fd);
        m_fd = -1;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

// Equal fields stand for an unchanged file; a missing file compares equal only to another missing
// file.
struct FileSig
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileSig&) const = default;
};

FileSig sigOf(const struct stat& st)
{
    return FileSig{true, st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

FileSig statSig(const QString& native)
{
    struct stat st{};
    if (native.isEmpty() || ::stat(QFile::encodeName(native).constData(), &st) != 0)
        return FileSig{};
    return sigOf(st);
}

// Reads the whole file, if it is a regular file of a sane size: a job file
// that is a FIFO or a link to /dev/zero must neither hang nor fill memory.
FileReadResult readFile(const QString& native, QByteArray& bytes, FileSig* sig)
{
    struct stat st{};
    FileReadResult r = ReadRegularFile(native, IniFileLimit, bytes, &st);
    if (r && sig)
        *sig = sigOf(st);
    return r;
}

} // namespace

// ------------------------------------------------------------------ TIniFile

struct TIniFile::State
{
    // One queued edit, recorded as a call that can be replayed on any parsed copy of the file.
    struct Op
    {
        enum Kind { Write, Delete, Erase, Add, Clear } kind;
        QString section, key, value;
    };
    QString path;
    QString native;
    QList<Op> pending;

    // disk is the last parse of the file and diskSig the signature it had; view is disk with the
    // pending operations applied.
    IniDocument disk;
    FileSig diskSig;
    bool diskLoaded = false;
    IniDocument view;
    bool viewValid = false;
    QString readError;

    static void apply(IniDocument& doc, const Op& op)
    {
        switch (op.kind) {
        case Op::Write: doc.setValue(op.section, op.key, op.value); break;
        case Op::Delete: doc.removeKey(op.section, op.key); break;
        case Op::Erase: doc.removeSection(op.section); break;
        case Op::Add: doc.addSection(op.section); break;
        case Op::Clear: doc.clear(); break;
        }
    }

    // If the view is current, the operation is applied to it at once, so reads see the edit
    // without replaying the whole queue; otherwise view() replays all of them later.
    void push(Op op)
    {
        if (viewValid)
            apply(view, op);
        pending.append(std::move(op));
    }
};

QString TIniFile::toNative(const QString& path)
{
    // A path starting with "/" is taken as already native.
    if (path.startsWith(u'/'))
        return path;
    return platform::toNativePath(path);
}

TIniFile::TIniFile(const QString& path) : d(std::make_unique<State>())
{
    d->path = path;
    d->native = toNative(path);
}

TIniFile::~TIniFile()
{
    // Queued edits are flushed on destruction; a failure can only be logged.
    if (!d || d->pending.isEmpty())
        return;
    const IniStatus st = UpdateFile();
    if (!st)
        qWarning().noquote() << "INI file" << d->path << "not written:" << st.message;
}

TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&& other) noexcept
{
    if (this != &other) {
        // This object's own pending edits are written before it takes over the other's state.
        if (d && !d->pending.isEmpty())
            UpdateFile();
        d = std::move(other.d);
    }
    return *this;
}

QString TIniFile::fileName() const
{
    return d->path;
}

QString TIniFile::nativeFileName() const
{
    return d->native;
}

const IniDocument& TIniFile::view() const
{
    // Every read stats the file; the first read or a changed signature makes it reparse.
    const FileSig now = statSig(d->native);
    if (!d->diskLoaded || !(now == d->diskSig)) {
        QByteArray bytes;
        FileSig sig;
        const FileReadResult r = readFile(d->native, bytes, &sig);
        if (r) {
            d->disk = IniDocument::parse(bytes);
            d->diskSig = sig;
        } else {
            d->disk = IniDocument();
            d->diskSig = FileSig{};
        }
        // A missing file gives an empty document and no read error; any other failure keeps its
        // message.
        d->readError = r.status == FileReadStatus::Missing ? QString() : r.message;
        d->diskLoaded = true;
        // A reparse forces the queued operations to be replayed.
        d->viewValid = false;
    }
    if (!d->viewValid) {
        d->view = d->disk;
        for (const State::Op& op : std::as_const(d->pending))
            State::apply(d->view, op);
        d->viewValid = true;
    }
    return d->view;
}

QString TIniFile::ReadError() const
{
    view();
    return d->readError;
}

QString TIniFile::ReadString(QAnyStringView section, QAnyStringView key, const QString& def) const
{
    const QString v = view().value(section.toString(), key.toString());
    return v.isNull() ? def : v;
}

int TIniFile::ReadInteger(QAnyStringView section, QAnyStringView key, int def) const
{
    const QString v = view().value(section.toString(), key.toString());
    bool ok = false;
    // Base 10 only; a missing key gives a null string, so toInt fails and def is returned, and so
    // does "12abc".
    const int n = v.toInt(&ok, 10);
    return ok ? n : def;
}

bool TIniFile::ReadBool(QAnyStringView section, QAnyStringView key, bool def) const
{
    // Any nonzero number is true; text that is not a number gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(QAnyStringView section, QAnyStringView key) const
{
    return view().hasKey(section.toString(), key.toString());
}

bool TIniFile::SectionExists(QAnyStringView section) const
{
    return view().hasSection(section.toString());
}

QStringList TIniFile::ReadSection(QAnyStringView section) const
{
    return view().keys(section.toString());
}

QList<std::pair<QString, QString>> TIniFile::ReadSectionValues(QAnyStringView section) const
{
    return view().entries(section.toString());
}

QStringList TIniFile::ReadSections() const
{
    return view().sections();
}

bool TIniFile::WriteString(QAnyStringView section, QAnyStringView key, const QString& value)
{
    QString s = section.toString(), k = key.toString();
    // Invalid names and values are rejected here and never queued, so a replay never meets them.
    if (!IniDocument::isValidSectionName(s) || !IniDocument::isValidKey(k) || !IniDocument::isValidValue(value))
        return false;
    d->push({State::Op::Write, std::move(s), std::move(k), value});
    return true;
}

bool TIniFile::WriteInteger(QAnyStringView section, QAnyStringView key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(QAnyStringView section, QAnyStringView key, bool value)
{
    return WriteString(section, key, value ? u"1"_s : u"0"_s);
}

bool TIniFile::AddSection(QAnyStringView section)
{
    QString s = section.toString();
    if (!IniDocument::isValidSectionName(s))
        return false;
    d->push({State::Op::Add, std::move(s), {}, {}});
    return true;
}

void TIniFile::EraseSection(QAnyStringView section)
{
    // No validation: on replay, an operation on a section or key that does not exist changes
    // nothing.
    d->push({State::Op::Erase, section.toString(), {}, {}});
}

void TIniFile::DeleteKey(QAnyStringView section, QAnyStringView key)
{
    d->push({State::Op::Delete, section.toString(), key.toString(), {}});
}

void TIniFile::Clear()
{
    d->push({State::Op::Clear, {}, {}, {}});
}

bool TIniFile::HasPendingChanges() const
{
    return !d->pending.isEmpty();
}

// A copy of the queue is replayed on the file as read under the lock; only on success is the queue
// cleared and the disk copy marked for reloading, so after a failure the edits stay queued.
IniStatus TIniFile::UpdateFile()
{
    if (d->pending.isEmpty())
        return {};
    const QList<State::Op> ops = d->pending;
    const IniStatus st = Transact(d->path, [&](IniDocument& doc, bool) {
        for (const State::Op& op : ops)
            State::apply(doc, op);
        return true;
    });
    if (st) {
        d->pending.clear();
        d->diskLoaded = false; // the next read parses what is on disk now
        d->viewValid = false;
    }
    return st;
}

// Writes a file holding only the header when no file exists yet; an existing file is left
// untouched, and that counts as success.
IniStatus TIniFile::CreateFile(const QString& path, QAnyStringView sectionName)
{
    const QString section = sectionName.toString();
    if (!IniDocument::isValidSectionName(section))
        return {false, u"Ungültiger Abschnittsname"_s};
    return Transact(path, [&](IniDocument& doc, bool exists) {
        if (exists)
            return false;
        doc.addSection(section);
        return true;
    });
}

// The change sees the file as read under the lock and whether it existed; returning false ends
// with success and without writing.
IniStatus TIniFile::Transact(const QString& path, const std::function<bool(IniDocument&, bool)>& change)
{
    const QString native = toNative(path);
    if (native.isEmpty())
        return {false, u"Pfad ohne Laufwerkszuordnung: "_s + path};

    LockFile lock;
    QString error;
    if (!lock.acquire(native, &error))
        return {false, error + u": "_s + path};

    QByteArray before;
    const FileReadResult read = readFile(native, before, nullptr);
    const bool exists = bool(read);
    // A file that is there but cannot be read is never replaced.
    if (read.status != FileReadStatus::Ok && read.status != FileReadStatus::Missing)
        return {false, u"Datei kann nicht gelesen werden: "_s + path + u" ("_s + read.message + u')'};
    IniDocument doc = IniDocument::parse(before);
    if (!change(doc, exists))
        return {};
    // A file that did not exist is not created for an empty document.
    if (!exists && doc.isEmpty())
        return {};
    const QByteArray after = doc.toBytes();
    // Identical bytes are not rewritten, so the mtime, and with it every reader's signature, stays
    // unchanged.
    if (exists && after == before)
        return {};

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile out(native);
    if (!out.open(QIODevice::WriteOnly))
        return {false, u"Datei kann nicht geschrieben werden: "_s + path + u" ("_s + out.errorString() + u')'};
    if (out.write(after) != after.size()) {
        const QString why = out.errorString();
        // Discards the temporary file, so commit is never reached.
        out.cancelWriting();
        return {false, u"Datei kann nicht geschrieben werden: "_s + path + u" ("_s + why + u')'};
    }
    if (!out.commit())
        return {false, u"Datei kann nicht geschrieben werden: "_s + path + u" ("_s + out.errorString() + u')'};
    return {};
}

} // namespace cv
