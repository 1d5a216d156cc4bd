/*
 * Presents each file added to an archive as a libzip callback source, so the file is opened only
 * while zip_close reads it. A file is read in one of two ways: straight from a non-blocking
 * descriptor, or, when BeginAttempt has started a TZipDeflater, as compressed and possibly
 * encrypted blocks whose CRC is combined here and reported to libzip through STAT once the file
 * ends. The call order is fixed: Add for each file, then BeginAttempt before each zip_close and
 * EndAttempt after it. Failure flags persist across attempts, while open order and progress are
 * reset each time. A process-wide hook can inject read failures into both read paths.
 */
#include "archive/zipsources.h"

#include "archive/archivesink.h"
#include "archive/zipwriter.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace cv {

namespace {
// When set, it is consulted before each direct read and handed to the deflater; returning false
// makes that read fail with EIO.
TZipReadFaultHook g_zipReadFaultHook;
} // namespace

void SetZipReadFaultHook(TZipReadFaultHook hook)
{
    g_zipReadFaultHook = std::move(hook);
}

void TEventPump::operator()(bool force)
{
    // The first call always pumps because the timer has not started yet; force bypasses the 50 ms
    // spacing.
    if (force || !m_timer.isValid() || m_timer.elapsed() >= 50) {
        m_sink.ProcessEvents();
        m_timer.restart();
    }
}

zip_int64_t zipSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    // userdata is the TZipSourceFile that Add registered; its owner field routes the call back to
    // the right TZipSources.
    auto* src = static_cast<TZipSourceFile*>(userdata);
    return src->owner->callback(*src, data, len, cmd);
}

TZipSources::TZipSources(TArchiveSink& sink, TEventPump& pump, TSettings settings, QString& currentFile)
    : m_sink(sink), m_pump(pump), m_settings(std::move(settings)), m_currentFile(currentFile)
{}

TZipSources::~TZipSources()
{
    // The deflater is ended first; then any descriptor still open is closed and each file's libzip
    // error is released.
    m_deflater.reset();
    for (auto& src : m_files) {
        if (src->fd >= 0)
            ::close(src->fd);
        zip_error_fini(&src->error);
    }
}

zip_source_t* TZipSources::Add(zip_t* archive, std::unique_ptr<TZipSourceFile> file)
{
    // Kept before libzip knows it: libzip may call the source back (to free
    // it) whatever happens next.
    file->owner = this;
    zip_error_init(&file->error);
    m_files.push_back(std::move(file));
    // The file object lives on the heap under m_files, so the pointer given to libzip stays valid
    // even if the source is refused.
    return zip_source_function(archive, zipSourceCallback, m_files.back().get());
}

void TZipSources::BeginAttempt()
{
    m_openCounter = 0;
    // Files not opened in this attempt keep -1, which lets the writer find what the final
    // zip_close actually read.
    for (auto& src : m_files)
        src->openOrder = -1;
    startDeflater();
}

void TZipSources::EndAttempt()
{
    m_deflater.reset();
}

zip_int64_t TZipSources::callback(TZipSourceFile& src, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t))
            return -1;
        auto* zs = static_cast<zip_stat_t*>(data);
        zip_stat_init(zs);
        zs->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        // Until the file ends this is the size at selection; once it ends it becomes the bytes
        // actually read, so a file that shrank from 1000 to 800 bytes reports 800.
        zs->size = zip_uint64_t(src.size);
        zs->mtime = src.mtime;
        if (src.item >= 0) {
            // Already deflated: libzip neither compresses nor computes a CRC.
            zs->valid |= ZIP_STAT_COMP_METHOD;
            zs->comp_method = ZIP_CM_DEFLATE;
            if (!m_settings.password.isEmpty()) {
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
            // Worked through the code: level 1 gives 0x0004, level 9 gives 0x0002, and level 5
            // gives 0.
            attributes->general_purpose_bit_flags = level < 3 ? 0x0004 : level > 7 ? 0x0002 : 0;
            if (!m_settings.password.isEmpty()) {
                // As libzip's AES encoder sets it.
                attributes->valid |= ZIP_FILE_ATTRIBUTES_VERSION_NEEDED;
                attributes->version_needed = 51;
            }
        }
        return 0;
    }
    case ZIP_SOURCE_OPEN: {
        m_currentFile = src.path;
        m_sink.CurrentFile(src.path);
        // The file count passed as the total includes files that are never opened in this attempt.
        m_sink.FileProgress(src.path, m_openCounter, qint64(m_files.size()));
        src.openOrder = m_openCounter++;
        // These resets let a later attempt read the file again from its start.
        src.done = 0;
        src.complete = false;
        if (src.failed) // failed in an earlier attempt and still listed: fail again
            return -1;
        if (src.item >= 0)
            return openDeflated(src);
        // O_NONBLOCK: a file replaced by a FIFO must not hang the run.
        src.fd = ::open(src.native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        int err = errno;
        struct stat opened
        {
        };
        // fstat on the open descriptor rejects directories and other non-regular files, even ones
        // swapped in since selection.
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
        // Size and time come from the open descriptor, so the saved record describes what was
        // actually read.
        src.openedSize = qint64(opened.st_size);
        src.openedMtime = opened.st_mtim;
        ::posix_fadvise(src.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return 0;
    }
    case ZIP_SOURCE_READ: {
        // A cancel is reported as ZIP_ER_CANCELLED, which does not mark the file as failed.
        if (m_sink.AbortRequested()) {
            zip_error_set(&src.error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        if (src.item >= 0)
            return readDeflated(src, data, len);
        // Reads stop at the size from selection: with size 1000, done 900 and len 8192, want is
        // 100, and the next call gets 0 and marks the file complete.
        const qint64 want = qMin<qint64>(qint64(len), src.size - src.done);
        if (want <= 0) {
            src.complete = true;
            return 0;
        }
        if (g_zipReadFaultHook && !g_zipReadFaultHook(QFile::decodeName(src.native), src.done)) {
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
        // Events are pumped after each chunk; the pump limits them to one run every 50 ms.
        m_pump();
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (src.item >= 0) {
            // The item is released back to the deflater and its last block is freed, so memory
            // does not pile up across many files.
            if (m_deflater)
                m_deflater->release(size_t(src.item));
            src.piece = QByteArray();
            return 0;
        }
        if (src.fd >= 0) {
            ::close(src.fd);
            src.fd = -1;
        }
        // A file counts as complete at close only if the selected size was reached.
        if (src.done >= src.size)
            src.complete = true;
        return 0;
    case ZIP_SOURCE_ERROR:
        // Hands libzip the error this file recorded, when it asks for the cause of a -1.
        return zip_error_to_data(&src.error, data, len);
    case ZIP_SOURCE_FREE:
        return 0; // owned by the writer
    default:
        zip_error_set(&src.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_int64_t TZipSources::openDeflated(TZipSourceFile& src)
{
    src.piece = QByteArray();
    src.pieceAt = 0;
    // The CRC starts from zlib's initial value and then absorbs each block's CRC in turn.
    src.crc = uint32_t(crc32(0, nullptr, 0));
    src.ended = false;
    for (;;) {
        int error = 0;
        struct stat opened
        {
        };
        // This loop polls until the deflater reports Ready or Failed, pumping events and checking
        // for a cancel between polls.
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
        m_pump();
        if (m_sink.AbortRequested()) {
            zip_error_set(&src.error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
    }
}

zip_int64_t TZipSources::readDeflated(TZipSourceFile& src, void* data, zip_uint64_t len)
{
    // This loop fetches blocks until unread bytes remain; after End the next pass finds ended set
    // and returns 0.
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
            // crc32_combine joins the block's CRC and uncompressed length onto the running CRC,
            // and done counts uncompressed bytes, as the STAT size needs.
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
            m_pump();
            if (m_sink.AbortRequested()) {
                zip_error_set(&src.error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            break;
        }
    }
    // The copy is capped by libzip's len and by 1 GiB: a 70,000-byte block with len 65,536 is
    // delivered as 65,536 bytes and then 4,464.
    const qsizetype n =
        qMin<qsizetype>(qsizetype(qMin<zip_uint64_t>(len, 1u << 30)), src.piece.size() - src.pieceAt);
    memcpy(data, src.piece.constData() + src.pieceAt, size_t(n));
    src.pieceAt += n;
    m_pump();
    return n;
}

// Files libzip would deflate are deflated ahead on worker threads, in the
// order libzip writes the entries (index order). Stored and empty files
// are read by libzip itself.
void TZipSources::startDeflater()
{
    m_deflater.reset();
    int threads = m_settings.deflateThreads;
    if (threads < 0)
        threads = TZipDeflater::defaultThreads();
    std::vector<TZipSourceFile*> order;
    for (auto& src : m_files) {
        // Every file loses last attempt's item; only the eligible ones receive a new one below.
        src->item = -1;
        src->ended = false;
        // Failed, empty and stored-extension files are left to libzip; with zero threads no file
        // is eligible.
        if (threads > 0 && !src->failed && src->size > 0 && !IsZipStoredFile(src->path))
            order.push_back(src.get());
    }
    if (order.empty())
        return;
    // Sorting by entry index makes the deflater's item numbers follow libzip's write order.
    std::sort(order.begin(), order.end(),
              [](const TZipSourceFile* a, const TZipSourceFile* b) { return a->index < b->index; });
    std::vector<TZipDeflater::Item> items;
    items.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->item = long(i);
        items.push_back({order[i]->native, order[i]->size});
    }
    TZipDeflater::ReadHook hook;
    if (g_zipReadFaultHook)
        hook = g_zipReadFaultHook;
    // The thread count is capped at the number of items, so 8 threads with 3 files start only 3.
    m_deflater = std::make_unique<TZipDeflater>(std::move(items), m_settings.level,
                                                std::min<int>(threads, int(order.size())), std::move(hook),
                                                TZipDeflater::DefaultMemoryLimit, m_settings.password);
}

} // namespace cv
