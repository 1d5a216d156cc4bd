#include "executor/zipwriter.h"

#include "executor/executor.h"
#include "executor/progress.h"
#include "executor/protocolformat.h"
#include "executor/targetrun.h"
#include "executor/versionrecord.h"
#include "executor/zipdeflate.h"
#include "platform/filelocks.h"
#include "platform/filetimes.h"
#include "platform/paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

TZipReadFaultHook g_faultHook;

QDateTime localTime(const struct timespec& t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

quint32 dosOf(time_t seconds)
{
    return platform::toDosDateTime(QDateTime::fromSecsSinceEpoch(qint64(seconds)));
}

QString libzipErrorText(zip_error_t* error)
{
    return QString::number(zip_error_code_zip(error)) + u" ("_s + QString::fromUtf8(zip_error_strerror(error))
           + u')';
}

class ZipWriter;

// One file to be written: opened only while libzip reads it at zip_close,
// so 100,000 files never hold more than one descriptor.
struct SourceFile
{
    ZipWriter* writer = nullptr;
    QString path;      // Windows form
    QByteArray native; // encoded native path
    qint64 size = 0;   // at selection; reads stop there so the entry stays consistent
    time_t mtime = 0;
    zip_uint64_t index = 0;
    bool replaces = false; // an entry existed and is replaced

    int fd = -1;
    qint64 done = 0;
    bool failed = false;   // open or read failed: the file fails alone
    bool reported = false; // its failure is counted
    bool complete = false; // read to its end in the current attempt
    int openOrder = -1;
    int systemError = 0;
    // Size and time when it was opened, for its saved record (not all of
    // struct stat: 100,000 of these are alive until the archive is closed).
    qint64 openedSize = 0;
    struct timespec openedMtime{};
    zip_error_t error{};

    // Deflated ahead: the item of the deflater in this attempt, or -1 when
    // libzip reads and deflates the file itself.
    long item = -1;
    QByteArray piece; // compressed block being handed to libzip
    qsizetype pieceAt = 0;
    uint32_t crc = 0;
    bool ended = false; // every block handed over; crc and done are final
};

class ZipWriter
{
public:
    ZipWriter(TExecutor& e, const QString& archivePath, const TZipWriteSettings& s)
        : e(e), st(e.State()), m_archivePath(archivePath), m_settings(s)
    {
    }
    ~ZipWriter()
    {
        m_deflater.reset();
        if (m_za)
            zip_discard(m_za);
        for (auto& src : m_sources) {
            if (src->fd >= 0)
                ::close(src->fd);
            zip_error_fini(&src->error);
        }
    }

    TZipWriteResult run(const QStringList& files);
    zip_int64_t callback(SourceFile& src, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
    void totalProgress(double fraction);
    bool cancelRequested();

private:
    zip_int64_t openDeflated(SourceFile& src);
    zip_int64_t readDeflated(SourceFile& src, void* data, zip_uint64_t len);
    void startDeflater();
    bool openArchive(bool truncate);
    bool needsRewrite();
    void addFiles(const QStringList& files);
    bool addFile(const QString& path);
    bool configureEntry(zip_uint64_t index, const QString& path, time_t mtime);
    zip_int64_t locate(const QByteArray& utf8, const QString& name);
    bool isOriginal(zip_int64_t index) const { return index >= 0 && index < m_originalCount; }
    void failFile(const QString& path, TProtocolLevel level, const QString& text, int systemError = 0);
    bool commit();
    void reportArchiveError(const QString& phase, zip_error_t* error, int listSize);
    void removeStaleTemporaries();
    void pump(bool force = false);

    TExecutor& e;
    TRunState& st;
    QString m_archivePath;
    QString m_archiveNative;
    TZipWriteSettings m_settings;
    QByteArray m_password;
    zip_t* m_za = nullptr;
    // Entries are found through libzip's own table of names; this one only
    // holds the entries it would not find under their "/" name (stored with
    // backslashes, or a name the archive holds twice).
    QHash<QString, zip_uint64_t> m_oddNames;
    zip_int64_t m_originalCount = 0; // entries of the archive as opened
    std::vector<bool> m_touched;     // original entries kept or replaced by this run
    std::deque<std::unique_ptr<SourceFile>> m_sources;
    qint64 m_entriesKept = 0; // entries that survive (existing + added - dropped)
    int m_openCounter = 0;
    int m_lastPercent = -1;
    QElapsedTimer m_pump;
    TZipWriteResult m_result;
    QString m_phase;
    std::unique_ptr<TZipDeflater> m_deflater;
};

zip_int64_t sourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* src = static_cast<SourceFile*>(userdata);
    return src->writer->callback(*src, data, len, cmd);
}

void progressCallback(zip_t*, double fraction, void* userdata)
{
    static_cast<ZipWriter*>(userdata)->totalProgress(fraction);
}

int cancelCallback(zip_t*, void* userdata)
{
    return static_cast<ZipWriter*>(userdata)->cancelRequested() ? 1 : 0;
}

void ZipWriter::pump(bool force)
{
    // Events for each of 100,000 small files would cost more than the files.
    if (force || !m_pump.isValid() || m_pump.elapsed() >= 50) {
        e.ProcessEvents();
        m_pump.restart();
    }
}

bool ZipWriter::cancelRequested()
{
    pump();
    return st.abortRequested.load();
}

void ZipWriter::totalProgress(double fraction)
{
    const int percent = qBound(0, int(fraction * 100.0), 100);
    pump();
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    e.Progress().SetFileProgress(QString(), percent, 100);
    if (m_settings.targetShare > 0)
        ReportTargetProgress(e, percent * m_settings.targetShare / 100);
}

zip_int64_t ZipWriter::callback(SourceFile& src, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES,
                                              -1);
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t))
            return -1;
        auto* zs = static_cast<zip_stat_t*>(data);
        zip_stat_init(zs);
        zs->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        zs->size = zip_uint64_t(src.size);
        zs->mtime = src.mtime;
        if (src.item >= 0) {
            // Already deflated: libzip neither compresses nor computes a CRC.
            zs->valid |= ZIP_STAT_COMP_METHOD;
            zs->comp_method = ZIP_CM_DEFLATE;
            if (!m_password.isEmpty()) {
                // Already encrypted as the entry's method says (its password
                // is not marked changed): libzip writes the data as it is.
                zs->valid |= ZIP_STAT_ENCRYPTION_METHOD;
                zs->encryption_method = ZIP_EM_AES_256;
            }
            if (src.ended) {
                zs->valid |= ZIP_STAT_CRC;
                zs->crc = src.crc;
                zs->size = zip_uint64_t(src.done);
            }
        }
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        if (len < sizeof(zip_file_attributes_t))
            return -1;
        if (src.item >= 0) {
            // The level bits libzip's own deflate would set.
            auto* attributes = static_cast<zip_file_attributes_t*>(data);
            const int level = m_settings.level;
            attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
            attributes->general_purpose_bit_mask = 0x0006;
            attributes->general_purpose_bit_flags = level < 3 ? 0x0004 : level > 7 ? 0x0002 : 0;
            if (!m_password.isEmpty()) {
                // As libzip's AES encoder sets it.
                attributes->valid |= ZIP_FILE_ATTRIBUTES_VERSION_NEEDED;
                attributes->version_needed = 51;
            }
        }
        return 0;
    }
    case ZIP_SOURCE_OPEN: {
        st.lastProcessedFile = src.path;
        e.Progress().SetFileProgress(src.path, m_openCounter, qint64(m_sources.size()));
        src.openOrder = m_openCounter++;
        src.done = 0;
        src.complete = false;
        if (src.failed) // failed in an earlier attempt and still listed: fail again
            return -1;
        if (src.item >= 0)
            return openDeflated(src);
        // O_NONBLOCK: a file replaced by a FIFO must not hang the run.
        src.fd = ::open(src.native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        int err = errno;
        struct stat opened{};
        if (src.fd >= 0 && (::fstat(src.fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
            err = S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
            ::close(src.fd);
            src.fd = -1;
        }
        if (src.fd < 0) {
            src.failed = true;
            src.systemError = err;
            zip_error_set(&src.error, ZIP_ER_OPEN, err);
            return -1;
        }
        src.openedSize = qint64(opened.st_size);
        src.openedMtime = opened.st_mtim;
        ::posix_fadvise(src.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return 0;
    }
    case ZIP_SOURCE_READ: {
        if (st.abortRequested.load()) {
            zip_error_set(&src.error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        if (src.item >= 0)
            return readDeflated(src, data, len);
        const qint64 want = qMin<qint64>(qint64(len), src.size - src.done);
        if (want <= 0) {
            src.complete = true;
            return 0;
        }
        if (g_faultHook && !g_faultHook(QFile::decodeName(src.native), src.done)) {
            src.failed = true;
            src.systemError = EIO;
            zip_error_set(&src.error, ZIP_ER_READ, EIO);
            return -1;
        }
        ssize_t n;
        do {
            n = ::read(src.fd, data, size_t(want));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            src.failed = true;
            src.systemError = errno;
            zip_error_set(&src.error, ZIP_ER_READ, errno);
            return -1;
        }
        if (n == 0) // shrank since selection: what is there is the file
            src.complete = true;
        src.done += n;
        pump();
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (src.item >= 0) {
            if (m_deflater)
                m_deflater->release(size_t(src.item));
            src.piece = QByteArray();
            return 0;
        }
        if (src.fd >= 0) {
            ::close(src.fd);
            src.fd = -1;
        }
        if (src.done >= src.size)
            src.complete = true;
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&src.error, data, len);
    case ZIP_SOURCE_FREE:
        return 0; // owned by the writer
    default:
        zip_error_set(&src.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_int64_t ZipWriter::openDeflated(SourceFile& src)
{
    src.piece = QByteArray();
    src.pieceAt = 0;
    src.crc = uint32_t(crc32(0, nullptr, 0));
    src.ended = false;
    for (;;) {
        int error = 0;
        struct stat opened{};
        switch (m_deflater->open(size_t(src.item), &opened, &error, 50)) {
        case TZipDeflater::Status::Ready:
            src.openedSize = qint64(opened.st_size);
            src.openedMtime = opened.st_mtim;
            return 0;
        case TZipDeflater::Status::Failed:
            src.failed = true;
            src.systemError = error;
            zip_error_set(&src.error, ZIP_ER_OPEN, error);
            return -1;
        default:
            break;
        }
        pump();
        if (st.abortRequested.load()) {
            zip_error_set(&src.error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
    }
}

zip_int64_t ZipWriter::readDeflated(SourceFile& src, void* data, zip_uint64_t len)
{
    while (src.pieceAt >= src.piece.size()) {
        if (src.ended) {
            src.complete = true;
            return 0;
        }
        uint32_t crc = 0;
        qint64 length = 0;
        int error = 0;
        switch (m_deflater->read(size_t(src.item), &src.piece, &crc, &length, &error, 50)) {
        case TZipDeflater::Status::Ready:
            src.pieceAt = 0;
            src.crc = uint32_t(crc32_combine(src.crc, crc, length));
            src.done += length;
            break;
        case TZipDeflater::Status::End:
            src.ended = true;
            break;
        case TZipDeflater::Status::Failed:
            src.failed = true;
            src.systemError = error;
            zip_error_set(&src.error, ZIP_ER_READ, error);
            return -1;
        case TZipDeflater::Status::Pending:
            pump();
            if (st.abortRequested.load()) {
                zip_error_set(&src.error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            break;
        }
    }
    const qsizetype n = qMin<qsizetype>(qsizetype(qMin<zip_uint64_t>(len, 1u << 30)), src.piece.size() - src.pieceAt);
    memcpy(data, src.piece.constData() + src.pieceAt, size_t(n));
    src.pieceAt += n;
    pump();
    return n;
}

// Files libzip would deflate are deflated ahead on worker threads, in the
// order libzip writes the entries (index order). Stored and empty files
// are read by libzip itself.
void ZipWriter::startDeflater()
{
    m_deflater.reset();
    int threads = m_settings.deflateThreads;
    if (threads < 0)
        threads = TZipDeflater::defaultThreads();
    std::vector<SourceFile*> order;
    for (auto& src : m_sources) {
        src->item = -1;
        src->ended = false;
        if (threads > 0 && !src->failed && src->size > 0 && !IsZipStoredFile(src->path))
            order.push_back(src.get());
    }
    if (order.empty())
        return;
    std::sort(order.begin(), order.end(), [](const SourceFile* a, const SourceFile* b) { return a->index < b->index; });
    std::vector<TZipDeflater::Item> items;
    items.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->item = long(i);
        items.push_back({order[i]->native, order[i]->size});
    }
    TZipDeflater::ReadHook hook;
    if (g_faultHook)
        hook = g_faultHook;
    m_deflater = std::make_unique<TZipDeflater>(std::move(items), m_settings.level,
                                                std::min<int>(threads, int(order.size())), std::move(hook),
                                                TZipDeflater::DefaultMemoryLimit, m_password);
}

void ZipWriter::failFile(const QString& path, TProtocolLevel level, const QString& text, int systemError)
{
    if (systemError > 0)
        e.Protocol().AddSystemError(systemError);
    e.AddProtocolLine(level, text);
    ++st.errorCount;
    ++m_result.failedFiles;
    // A failed file whose older entry stays is still restorable.
    const QString name = ZipEntryName(path);
    if (!isOriginal(locate(name.toUtf8(), name)))
        m_result.missingFiles.append(path);
}

void ZipWriter::removeStaleTemporaries()
{
    // libzip writes "<archive>.XXXXXX" beside the archive; a killed run
    // leaves it behind.
    const QFileInfo info(m_archiveNative);
    const QDir dir = info.absoluteDir();
    const QRegularExpression pattern(u"^"_s + QRegularExpression::escape(info.fileName()) + u"\\.[A-Za-z0-9]{6}$"_s);
    const QStringList names = dir.entryList({info.fileName() + u".*"_s}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (pattern.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

bool ZipWriter::openArchive(bool truncate)
{
    if (m_za) {
        zip_discard(m_za);
        m_za = nullptr;
    }
    m_oddNames.clear();
    m_originalCount = 0;
    m_touched.clear();
    int code = 0;
    m_za = zip_open(QFile::encodeName(m_archiveNative).constData(), ZIP_CREATE | (truncate ? ZIP_TRUNCATE : 0),
                    &code);
    if (!m_za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        m_phase = u"zip_open"_s;
        reportArchiveError(m_phase, &error, 0);
        zip_error_fini(&error);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(m_za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_za, zip_uint64_t(i), 0);
        if (!name)
            continue;
        // Of two entries with one name the last counts; libzip's table
        // would give the first.
        const QByteArray raw(name);
        QString key = QString::fromUtf8(raw);
        const bool plain = !key.contains(u'\\') && key.toUtf8() == raw;
        if (!plain || zip_name_locate(m_za, name, 0) != i)
            m_oddNames.insert(key.replace(u'\\', u'/'), zip_uint64_t(i));
    }
    zip_error_clear(m_za);
    if (!m_password.isEmpty() && zip_set_default_password(m_za, m_password.constData()) != 0) {
        m_phase = u"zip_open"_s;
        reportArchiveError(m_phase, zip_get_error(m_za), 0);
        return false;
    }
    m_originalCount = count;
    m_touched.assign(size_t(count), false);
    m_entriesKept = count;
    zip_register_progress_callback_with_state(m_za, 0.005, progressCallback, nullptr, this);
    zip_register_cancel_callback_with_state(m_za, cancelCallback, nullptr, this);
    return true;
}

// An update must not mix two passwords (or plain and encrypted entries) in
// one archive: when the kept entries do not open with this run's password,
// the archive is written anew.
bool ZipWriter::needsRewrite()
{
    const zip_int64_t count = zip_get_num_entries(m_za, 0);
    zip_int64_t probe = -1;
    zip_uint64_t probeSize = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t zs;
        if (zip_stat_index(m_za, zip_uint64_t(i), 0, &zs) != 0)
            continue;
        const bool encrypted = zs.encryption_method != ZIP_EM_NONE;
        if (m_password.isEmpty()) {
            if (encrypted)
                return true;
            continue;
        }
        if (zs.encryption_method != ZIP_EM_AES_256)
            return true;
        if (probe < 0 || zs.size < probeSize) {
            probe = i;
            probeSize = zs.size;
        }
    }
    if (probe < 0)
        return false;
    // The password check value has 16 bits; reading the smallest entry to
    // its end also checks its authentication code.
    zip_file_t* zf = zip_fopen_index_encrypted(m_za, zip_uint64_t(probe), 0, m_password.constData());
    if (!zf) {
        const int code = zip_error_code_zip(zip_get_error(m_za));
        zip_error_clear(m_za);
        return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD || code == ZIP_ER_CRC;
    }
    char buffer[16384];
    zip_int64_t n;
    while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0) {
    }
    const int code = n < 0 ? zip_error_code_zip(zip_file_get_error(zf)) : ZIP_ER_OK;
    zip_fclose(zf);
    return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_CRC;
}

bool ZipWriter::configureEntry(zip_uint64_t index, const QString& path, time_t mtime)
{
    const bool stored = IsZipStoredFile(path);
    if (zip_set_file_compression(m_za, index, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 stored ? 0 : zip_uint32_t(m_settings.level))
        != 0)
        return false;
    // No password per entry: libzip would then encrypt what the deflater
    // already encrypted. What libzip reads itself (stored and empty files)
    // it encrypts with the archive's default password.
    if (!m_password.isEmpty() && zip_file_set_encryption(m_za, index, ZIP_EM_AES_256, nullptr) != 0)
        return false;
    return zip_file_set_mtime(m_za, index, mtime, 0) == 0;
}

// The entry of that name ("/" form): the last one of the archive as opened,
// or the one added by this run; -1 when there is none.
zip_int64_t ZipWriter::locate(const QByteArray& utf8, const QString& name)
{
    zip_int64_t index = zip_name_locate(m_za, utf8.constData(), 0);
    if (index < 0)
        zip_error_clear(m_za);
    if (!m_oddNames.isEmpty()) {
        const auto odd = m_oddNames.constFind(name);
        if (odd != m_oddNames.constEnd())
            index = std::max(index, zip_int64_t(odd.value()));
    }
    return index;
}

bool ZipWriter::addFile(const QString& path)
{
    const QString name = ZipEntryName(path);
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t known = locate(utf8, name);
    // Listed twice: the first took care of it.
    if (known >= m_originalCount || (known >= 0 && m_touched[size_t(known)]))
        return true;
    const QString native = platform::toNativePath(path);
    const QByteArray encoded = QFile::encodeName(native);
    struct stat sb{};
    // Missing, not a regular file or not readable: the file is skipped now,
    // before libzip would fail the whole archive on it at zip_close.
    int fd = native.isEmpty() ? -1 : ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const int openError = native.isEmpty() ? ENOENT : errno;
    if (fd >= 0 && (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        failFile(path, TProtocolLevel::Other, u"Compression skipped: "_s + path + u" (Filen Open Error)"_s,
                 openError);
        return true;
    }
    ::close(fd);
    if (platform::fileLockedNative(native)) {
        failFile(path, TProtocolLevel::Error, u"Exklusiver Dateizugriff gesperrt:"_s + ProtocolFileMark + path);
        return true;
    }
    const bool exists = known >= 0;
    if (exists) {
        m_touched[size_t(known)] = true;
        zip_stat_t zs;
        if (zip_stat_index(m_za, zip_uint64_t(known), 0, &zs) == 0 && (zs.valid & ZIP_STAT_MTIME)) {
            // Compared as DOS date-times (2-second steps): a finer time would
            // make every file look newer than its entry.
            const quint32 fileDos = platform::toDosDateTime(localTime(sb.st_mtim));
            const quint32 entryDos = dosOf(zs.mtime);
            const bool sizeDiffers = (zs.valid & ZIP_STAT_SIZE) && zs.size != zip_uint64_t(sb.st_size);
            // A change within the same 2 seconds shows only in the size.
            if (fileDos < entryDos || (fileDos == entryDos && !sizeDiffers)) {
                ++m_result.keptEntries;
                return true;
            }
        }
    }

    auto src = std::make_unique<SourceFile>();
    src->writer = this;
    src->path = path;
    // An exact copy: the conversion reserves three bytes per character.
    src->native = QByteArray(encoded.constData(), encoded.size());
    src->size = qint64(sb.st_size);
    src->mtime = sb.st_mtim.tv_sec;
    zip_error_init(&src->error);
    zip_source_t* zsrc = zip_source_function(m_za, sourceCallback, src.get());
    if (!zsrc)
        return false;
    zip_int64_t index;
    if (exists) {
        index = known;
        if (zip_file_replace(m_za, zip_uint64_t(known), zsrc, 0) != 0) {
            zip_source_free(zsrc);
            return false;
        }
        src->replaces = true;
    } else {
        index = zip_file_add(m_za, utf8.constData(), zsrc, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(zsrc);
            return false;
        }
        ++m_entriesKept;
    }
    src->index = zip_uint64_t(index);
    if (!configureEntry(src->index, path, src->mtime))
        return false;
    m_sources.push_back(std::move(src));
    return true;
}

void ZipWriter::reportArchiveError(const QString& phase, zip_error_t* error, int listSize)
{
    const int code = error ? zip_error_code_zip(error) : ZIP_ER_INTERNAL;
    if (code == ZIP_ER_CRC)
        e.AddProtocolLine(TProtocolLevel::Error, u"Prüfsummenfehler im ZIP-Archiv"_s);
    if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
        e.AddProtocolLine(TProtocolLevel::Error, u"Kennwort ZIP-Archiv ungültig"_s);
    e.AddProtocolLine(TProtocolLevel::Error, u"Fehler bei ZIP-Archiv-Erstellung: "_s + m_archivePath);
    e.AddProtocolLine(TProtocolLevel::Other,
                      u"ZIP-Fehlercode: "_s + (error ? libzipErrorText(error) : u"interner Fehler"_s));
    e.AddProtocolLine(TProtocolLevel::Other, u"ZIP-Fehlerposition: "_s + phase);
    e.AddProtocolLine(TProtocolLevel::Other, u"ZIP-Fehlerdatei: "_s + st.lastProcessedFile);
    Q_UNUSED(listSize)
}

// zip_close writes everything. A file that turns unreadable only now fails
// alone: its entry is dropped (or its old entry kept) and the archive is
// written again without it.
bool ZipWriter::commit()
{
    for (;;) {
        if (m_entriesKept <= 0) {
            // libzip would delete an existing archive that ends up empty.
            zip_discard(m_za);
            m_za = nullptr;
            return true;
        }
        m_openCounter = 0;
        m_lastPercent = -1;
        for (auto& src : m_sources)
            src->openOrder = -1;
        m_phase = u"zip_close"_s;
        startDeflater();
        const int closed = zip_close(m_za);
        m_deflater.reset();
        if (closed == 0) {
            m_za = nullptr;
            return true;
        }
        if (st.abortRequested.load()) {
            m_result.cancelled = true;
            return false;
        }
        bool dropped = false;
        for (auto& src : m_sources) {
            if (!src->failed || src->reported)
                continue;
            src->reported = true;
            dropped = true;
            failFile(src->path, TProtocolLevel::Error,
                     u"Datei konnte nicht verarbeitet werden:"_s + ProtocolFileMark + src->path, src->systemError);
            if (src->replaces) {
                zip_unchange(m_za, src->index);
            } else {
                zip_delete(m_za, src->index);
                --m_entriesKept;
            }
        }
        if (!dropped) {
            const int listSize = int(m_sources.size());
            reportArchiveError(m_phase, zip_get_error(m_za), listSize);
            return false;
        }
        zip_error_clear(m_za);
    }
}

TZipWriteResult ZipWriter::run(const QStringList& files)
{
    const int countBefore = st.errorCount;
    auto failAll = [&]() {
        // Every file of the list that has not failed on its own fails now.
        const int counted = st.errorCount - countBefore;
        st.errorCount += qMax(0, int(files.size()) - counted);
        m_result.failedFiles = int(files.size());
        m_result.savedFiles = 0;
        m_result.missingFiles = files;
        m_result.ok = false;
        return m_result;
    };

    // 1: the folder.
    const QString folder = m_archivePath.left(m_archivePath.lastIndexOf(u'\\') + 1);
    m_archiveNative = platform::toNativePath(m_archivePath);
    const QString folderNative = platform::toNativePath(folder);
    errno = 0;
    if (m_archiveNative.isEmpty() || folderNative.isEmpty() || !QDir().mkpath(folderNative)) {
        if (errno == 0)
            errno = ENOENT;
        e.AddLastSystemError();
        e.AddProtocolLine(TProtocolLevel::Error, u"Fehler bei Pfad-Erstellung: "_s + folder);
        return failAll();
    }
    // 2: a locked archive is only a warning; the rename replaces it anyway.
    if (QFileInfo(m_archiveNative).isFile() && platform::fileLockedNative(m_archiveNative))
        e.AddProtocolLine(TProtocolLevel::Other, u"Dateisperrenwarnung: "_s + m_archivePath);
    removeStaleTemporaries();

    m_password = m_settings.password.toUtf8();
    if (!m_password.isEmpty() && !zip_encryption_method_supported(ZIP_EM_AES_256, 1)) {
        reportArchiveError(u"AES-256"_s, nullptr, int(files.size()));
        return failAll();
    }
    if (!openArchive(false))
        return failAll();
    if (m_originalCount > 0 && needsRewrite()) {
        e.AddProtocolLine(TProtocolLevel::History,
                          u"Archivkennwort geändert, das Archiv wird neu geschrieben: "_s + m_archivePath);
        m_result.rewritten = true;
        if (!openArchive(true))
            return failAll();
    }

    // 3: the files. Locks and readability are tested here, one by one.
    QElapsedTimer shown;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files.at(i);
        st.lastProcessedFile = path;
        if (!shown.isValid() || shown.elapsed() >= 50) {
            e.Progress().SetFileProgress(path, i, files.size());
            shown.restart();
        }
        pump();
        if (st.abortRequested.load()) {
            m_result.cancelled = true;
            return m_result;
        }
        if (!addFile(path)) {
            m_phase = u"zip_file_add, "_s + path;
            reportArchiveError(m_phase, zip_get_error(m_za), int(files.size()));
            return failAll();
        }
    }

    if (!commit()) {
        if (m_result.cancelled)
            return m_result;
        return failAll();
    }

    // After each file (in the order written): its saved record.
    std::vector<const SourceFile*> written;
    for (const auto& src : m_sources) {
        if (!src->failed && src->openOrder >= 0)
            written.push_back(src.get());
    }
    std::sort(written.begin(), written.end(),
              [](const SourceFile* a, const SourceFile* b) { return a->openOrder < b->openOrder; });
    for (const SourceFile* src : written) {
        const qint64 size = src->openedSize;
        const qint64 mtimeNs = qint64(src->openedMtime.tv_sec) * 1000000000 + src->openedMtime.tv_nsec;
        st.savedFiles.append({src->path, EncodeVersionRecord(FileTimeFromUnixNs(mtimeNs), size), size});
        st.savedBytes += size;
        ++m_result.savedFiles;
    }

    // 5
    pump(true);
    if (st.abortRequested.load()) {
        m_result.cancelled = true;
        return m_result;
    }
    m_result.ok = true;
    return m_result;
}

} // namespace

const QStringList& ZipStoredExtensions()
{
    static const QStringList list = {
        u"GIF"_s, u"JPG"_s, u"JPEG"_s, u"PNG"_s, u"MP3"_s, u"RM"_s,  u"WMV"_s, u"MPG"_s, u"AVI"_s,
        u"MPEG"_s, u"FLY"_s, u"ITS"_s, u"ARC"_s, u"ARJ"_s, u"B64"_s, u"BHX"_s, u"CAB"_s, u"RAR"_s,
        u"GZ"_s,  u"HQX"_s, u"LHA"_s, u"LZH"_s, u"MIM"_s, u"ISO"_s, u"TAR"_s, u"TAZ"_s, u"TGZ"_s,
        u"TZ"_s,  u"UU"_s,  u"GZIP"_s, u"UUE"_s, u"XXE"_s, u"Z"_s,   u"ZIP"_s};
    return list;
}

bool IsZipStoredFile(const QString& path)
{
    // The mask "*.<ext>" looks at the name after its last dot.
    const qsizetype slash = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < slash)
        return false;
    const QStringView ext = QStringView(path).mid(dot + 1);
    for (const QString& stored : ZipStoredExtensions()) {
        if (ext.compare(stored, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ZipEntryName(const QString& windowsPath)
{
    return QString(windowsPath).replace(u'\\', u'/');
}

void SetZipReadFaultHook(TZipReadFaultHook hook)
{
    g_faultHook = std::move(hook);
}

TZipWriteResult WriteZipArchiveEx(TExecutor& executor, const QStringList& files, const QString& archivePath,
                                  const TZipWriteSettings& settings)
{
    // libzip allocates and frees a few hundred KiB per entry (deflate and
    // AES state, buffers). With glibc's defaults that memory went back to
    // the kernel after every entry and came again (mmap, brk, page faults,
    // clearing): for small files most of the time went there. Keeping
    // freed memory up to a bound costs nothing in a short-lived executor.
    static const bool tuned =
        ::mallopt(M_MMAP_THRESHOLD, 512 << 10) != 0 && ::mallopt(M_TRIM_THRESHOLD, 8 << 20) != 0;
    Q_UNUSED(tuned)
    ZipWriter writer(executor, archivePath, settings);
    return writer.run(files);
}

} // namespace cv
