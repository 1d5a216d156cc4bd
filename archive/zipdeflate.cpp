#include "archive/zipdeflate.h"

#include "archive/winzipaes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>

namespace cv {

namespace {

constexpr qint64 WindowSize = 32 * 1024;
constexpr qint64 BlockOverhead = 512; // bookkeeping per block in the memory bound

} // namespace

struct TZipDeflater::Block
{
    QByteArray out;
    uint32_t crc = 0;
    qint64 length = 0;
    qint64 reserved = 0; // counted in inFlight until delivered or dropped
    bool done = false;
    bool sealed = false; // encrypted (when there is a password): ready for the writer
};

struct TZipDeflater::State
{
    // The state of one file while it is deflated. Only the files between
    // the writer and the workers have one: 100,000 small files must not
    // mean 100,000 of these for the whole write.
    struct ItemData
    {
        std::vector<Block> blocks;
        int fd = -1;
        bool opened = false;
        bool failed = false;   // open (failedAt 0, not opened) or read failed
        size_t failedAt = 0;   // first block without data
        int error = 0;
        bool eof = false;      // shrank since it was added: later blocks read nothing
        size_t blocksRead = 0; // blocks whose input was read (they are read in order)
        QByteArray tail;       // last 32 KiB read: the dictionary of the next block
        size_t nextDeliver = 0;
        size_t nextSeal = 0;  // blocks are encrypted in order
        bool sealing = false; // a worker encrypts this item's blocks
        std::unique_ptr<TWinZipAesEncoder> aes;
        bool released = false;
        int busy = 0; // blocks a worker is processing: the state must stay
        // What open() reports of the opened file.
        qint64 openedSize = 0;
        struct timespec openedMtime{};
    };

    std::mutex mutex;
    std::condition_variable workCv; // room for more work, or stop
    std::condition_variable doneCv; // a block read or compressed, a file opened
    std::vector<Item> items;
    // State of the items base .. base + window.size() - 1; references stay
    // valid while the window grows at the back and shrinks at the front.
    std::deque<ItemData> window;
    size_t base = 0;
    int level = 9;
    QByteArray password;
    ReadHook hook;
    qint64 limit = DefaultMemoryLimit;
    size_t cursorItem = 0;
    size_t cursorBlock = 0;
    size_t consumerItem = 0;
    qint64 inFlight = 0;
    bool stop = false;

    qint64 blockLength(size_t index, size_t block) const
    {
        const qint64 start = qint64(block) * BlockSize;
        return std::max<qint64>(0, std::min<qint64>(BlockSize, items[index].size - start));
    }
    // The state of item `index` (not before base), created when first needed.
    ItemData& at(size_t index)
    {
        while (base + window.size() <= index) {
            const size_t next = base + window.size();
            const qint64 size = std::max<qint64>(0, items[next].size);
            ItemData& it = window.emplace_back();
            it.blocks.resize(size_t(std::max<qint64>(1, (size + BlockSize - 1) / BlockSize)));
            // Already passed by the writer: nothing will drop it later.
            it.released = next < consumerItem;
        }
        return window[index - base];
    }
    void unreserve(Block& b)
    {
        inFlight -= b.reserved;
        b.reserved = 0;
    }
    void drop(ItemData& it)
    {
        if (it.released)
            return;
        it.released = true;
        it.tail = QByteArray();
        for (Block& b : it.blocks) {
            if (b.done) {
                unreserve(b);
                b.out = QByteArray();
            }
        }
    }
    // Forgets the items the writer is done with that no worker still uses.
    void trim()
    {
        while (!window.empty() && base < consumerItem && window.front().released && window.front().busy == 0) {
            if (window.front().fd >= 0)
                ::close(window.front().fd); // released before its last block was read
            window.pop_front();
            ++base;
        }
        if (window.empty() && base < consumerItem)
            base = consumerItem;
    }
    // The writer moved on to `index`: everything before it is given up.
    void consumerAt(size_t index)
    {
        index = std::min(index, items.size());
        if (index <= consumerItem)
            return;
        for (size_t i = std::max(consumerItem, base); i < index && i < base + window.size(); ++i)
            drop(window[i - base]);
        consumerItem = index;
        trim();
    }
};

TZipDeflater::TZipDeflater(std::vector<Item> items, int level, int threads, ReadHook hook, qint64 memoryLimit,
                           QByteArray password)
    : d(std::make_unique<State>())
{
    d->level = level;
    d->password = std::move(password);
    d->hook = std::move(hook);
    d->limit = memoryLimit;
    d->items = std::move(items);
    const int n = std::max(1, threads);
    m_threads.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        m_threads.emplace_back([this] { work(); });
}

TZipDeflater::~TZipDeflater()
{
    {
        std::lock_guard lock(d->mutex);
        d->stop = true;
    }
    d->workCv.notify_all();
    d->doneCv.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    for (auto& it : d->window) {
        if (it.fd >= 0)
            ::close(it.fd);
    }
}

int TZipDeflater::defaultThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 8);
}

bool TZipDeflater::claim(size_t* item, size_t* block)
{
    std::unique_lock lock(d->mutex);
    for (;;) {
        if (d->stop)
            return false;
        while (d->cursorItem < d->items.size()
               && (d->cursorItem < d->consumerItem || d->at(d->cursorItem).released
                   || d->cursorBlock >= d->at(d->cursorItem).blocks.size())) {
            ++d->cursorItem;
            d->cursorBlock = 0;
        }
        if (d->cursorItem >= d->items.size())
            return false;
        auto& it = d->at(d->cursorItem);
        const qint64 reserve = d->blockLength(d->cursorItem, d->cursorBlock) + BlockOverhead;
        // The block the writer waits for is always allowed, or nothing moves.
        const bool awaited = d->cursorItem == d->consumerItem && d->cursorBlock == it.nextDeliver;
        if (d->inFlight == 0 || awaited || d->inFlight + reserve <= d->limit) {
            it.blocks[d->cursorBlock].reserved = reserve;
            d->inFlight += reserve;
            ++it.busy;
            *item = d->cursorItem;
            *block = d->cursorBlock++;
            return true;
        }
        d->workCv.wait(lock);
    }
}

void TZipDeflater::work()
{
    z_stream zs{};
    // Raw deflate with libzip's own parameters (memory level 9): a file of
    // one block gives the bytes libzip would have written.
    if (deflateInit2(&zs, d->level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
        // Without a stream this thread does nothing; the others carry on,
        // and the writer's time-outs keep it responsive.
        return;
    }
    size_t item = 0, block = 0;
    while (claim(&item, &block)) {
        process(item, block, &zs);
        std::lock_guard lock(d->mutex);
        --d->at(item).busy;
        d->trim();
    }
    deflateEnd(&zs);
}

void TZipDeflater::process(size_t itemIndex, size_t blockIndex, void* stream)
{
    std::unique_lock guard(d->mutex);
    // Stays in place while busy: trim() passes it by, the window only
    // grows at the back.
    auto& it = d->at(itemIndex);
    const Item& item = d->items[itemIndex];
    Block& b = it.blocks[blockIndex];
    const bool last = blockIndex + 1 == it.blocks.size();
    QByteArray dict;
    qint64 want = 0;
    {
        // Blocks of one file are read in order, each right after the one before.
        d->doneCv.wait(guard, [&] { return d->stop || it.released || it.failed || it.blocksRead >= blockIndex; });
        if (d->stop)
            return;
        if (it.released || it.failed) {
            d->unreserve(b);
            b.done = true;
            d->workCv.notify_all();
            d->doneCv.notify_all();
            return;
        }
        dict = it.tail;
        want = it.eof ? 0 : d->blockLength(itemIndex, blockIndex);
    }
    guard.unlock();

    // Only this thread touches the file now.
    int error = 0;
    if (blockIndex == 0) {
        struct stat st{};
        // O_NONBLOCK: a file replaced by a FIFO must not hang the run.
        int fd = ::open(item.native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        error = errno;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            error = 0;
            // Only worth a system call when there is read-ahead to gain.
            if (it.blocks.size() > 1)
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
        std::lock_guard lock(d->mutex);
        it.fd = fd;
        it.openedSize = qint64(st.st_size);
        it.openedMtime = st.st_mtim;
        it.opened = fd >= 0;
        if (fd < 0) {
            it.failed = true;
            it.failedAt = 0;
            it.error = error;
        }
        d->doneCv.notify_all();
        if (fd < 0) {
            d->unreserve(b);
            b.done = true;
            d->workCv.notify_all();
            return;
        }
    }

    QByteArray input(want, Qt::Uninitialized);
    qint64 got = 0;
    const qint64 offset = qint64(blockIndex) * BlockSize;
    if (want > 0 && d->hook && !d->hook(QFile::decodeName(item.native), offset))
        error = EIO;
    while (error == 0 && got < want) {
        const ssize_t n = ::pread(it.fd, input.data() + got, size_t(want - got), off_t(offset + got));
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        if (n == 0)
            break; // shrank since it was added: what is there is the file
        got += n;
    }
    input.truncate(got);
    {
        std::lock_guard lock(d->mutex);
        if (error != 0) {
            if (!it.failed) { // an encryption failure may have come first
                it.failed = true;
                it.failedAt = blockIndex;
                it.error = error;
            }
        } else {
            if (got < want)
                it.eof = true;
            it.tail = input.size() >= WindowSize ? input.right(WindowSize) : (it.tail + input).right(WindowSize);
        }
        it.blocksRead = blockIndex + 1;
        if (last || it.failed || it.eof) {
            // Nothing more to read: no dictionary to keep for 100,000 files.
            it.tail = QByteArray();
            if (it.fd >= 0) {
                ::close(it.fd);
                it.fd = -1;
            }
        }
        d->doneCv.notify_all();
        if (error != 0) {
            d->unreserve(b);
            b.done = true;
            d->workCv.notify_all();
            return;
        }
    }

    auto* zs = static_cast<z_stream*>(stream);
    deflateReset(zs);
    if (!dict.isEmpty())
        deflateSetDictionary(zs, reinterpret_cast<const Bytef*>(dict.constData()), uInt(dict.size()));
    QByteArray out(qsizetype(deflateBound(zs, uLong(input.size())) + 64), Qt::Uninitialized);
    zs->next_in = reinterpret_cast<Bytef*>(input.data());
    zs->avail_in = uInt(input.size());
    qsizetype produced = 0;
    // Every block but the last ends byte-aligned without the final bit, so
    // the blocks join into one stream.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        zs->next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs->avail_out = uInt(out.size() - produced);
        const int rc = deflate(zs, flush);
        produced = out.size() - qsizetype(zs->avail_out);
        if (rc == Z_STREAM_END || (flush == Z_SYNC_FLUSH && zs->avail_out > 0 && zs->avail_in == 0))
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break; // cannot happen with valid parameters; the CRC would tell
        if (zs->avail_out == 0)
            out.resize(out.size() * 2);
    }
    out.truncate(produced);
    // Waiting compressed data is what the bound counts; the buffer was
    // sized for the worst case (truncate keeps the capacity).
    if (out.capacity() > produced + produced / 16 + 64)
        out = QByteArray(out.constData(), produced);
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(input.constData()), uInt(input.size())));

    std::unique_lock lock(d->mutex);
    b.crc = crc;
    b.length = input.size();
    b.done = true;
    if (it.released) {
        d->unreserve(b);
    } else {
        const qint64 reserve = out.size() + BlockOverhead;
        d->inFlight += reserve - b.reserved;
        b.reserved = reserve;
        b.out = std::move(out);
        seal(itemIndex, lock);
    }
    d->doneCv.notify_all();
    d->workCv.notify_all();
}

// Hands the item's compressed blocks to the writer in order. With a
// password they are encrypted first: CTR and the authentication code run
// front to back, so whoever finds the next block done takes it (and the
// ones after it); the key derivation happens with the first block.
void TZipDeflater::seal(size_t itemIndex, std::unique_lock<std::mutex>& lock)
{
    auto& it = d->at(itemIndex);
    if (it.sealing)
        return; // the worker at it will get to this block
    it.sealing = true;
    while (!it.released && it.nextSeal < it.blocks.size()) {
        const size_t index = it.nextSeal;
        Block& b = it.blocks[index];
        if (!b.done || (it.failed && it.failedAt <= index))
            break;
        if (d->password.isEmpty()) {
            b.sealed = true;
            ++it.nextSeal;
            continue;
        }
        const bool first = index == 0;
        const bool last = index + 1 == it.blocks.size();
        QByteArray data = std::move(b.out);
        b.out = QByteArray();
        lock.unlock();
        // Only the sealing worker touches `aes`.
        if (first)
            it.aes = std::make_unique<TWinZipAesEncoder>(d->password);
        it.aes->encrypt(data.data(), data.size());
        if (first)
            data.prepend(it.aes->header());
        if (last)
            data.append(it.aes->finish());
        const bool good = it.aes->ok();
        if (last || !good)
            it.aes.reset();
        lock.lock();
        if (it.released)
            break; // drop() gave up its reservation
        if (!good) {
            // No salt or keys (the library failed): the file fails alone.
            it.failed = true;
            it.failedAt = index;
            it.error = ENOMEM;
            d->unreserve(b);
            break;
        }
        const qint64 reserve = data.size() + BlockOverhead;
        d->inFlight += reserve - b.reserved;
        b.reserved = reserve;
        b.out = std::move(data);
        b.sealed = true;
        ++it.nextSeal;
        d->doneCv.notify_all();
    }
    it.sealing = false;
}

TZipDeflater::Status TZipDeflater::open(size_t index, struct stat* st, int* error, int timeoutMs)
{
    std::unique_lock lock(d->mutex);
    if (index >= d->items.size() || index < d->consumerItem) {
        *error = EINVAL; // behind the writer: already given up
        return Status::Failed;
    }
    d->consumerAt(index);
    d->workCv.notify_all();
    auto& it = d->at(index);
    const bool settled = d->doneCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                            [&] { return it.opened || (it.failed && it.failedAt == 0); });
    if (!settled)
        return Status::Pending;
    if (!it.opened) {
        *error = it.error;
        return Status::Failed;
    }
    *st = {};
    st->st_mode = S_IFREG;
    st->st_size = off_t(it.openedSize);
    st->st_mtim = it.openedMtime;
    return Status::Ready;
}

TZipDeflater::Status TZipDeflater::read(size_t index, QByteArray* data, uint32_t* crc, qint64* length, int* error,
                                        int timeoutMs)
{
    std::unique_lock lock(d->mutex);
    if (index >= d->items.size() || index < d->consumerItem) {
        *error = EINVAL;
        return Status::Failed;
    }
    d->consumerAt(index);
    auto& it = d->at(index);
    Status status = Status::Pending;
    d->doneCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        if (it.nextDeliver >= it.blocks.size()) {
            status = Status::End;
        } else if (it.failed && it.failedAt <= it.nextDeliver) {
            status = Status::Failed;
        } else if (it.blocks[it.nextDeliver].sealed) {
            status = Status::Ready;
        }
        return status != Status::Pending;
    });
    if (status == Status::Failed) {
        *error = it.error;
    } else if (status == Status::Ready) {
        Block& b = it.blocks[it.nextDeliver++];
        *data = std::move(b.out);
        b.out = QByteArray();
        *crc = b.crc;
        *length = b.length;
        d->unreserve(b);
        d->workCv.notify_all();
    }
    return status;
}

void TZipDeflater::release(size_t index)
{
    std::lock_guard lock(d->mutex);
    if (index >= d->items.size())
        return;
    d->consumerAt(index);
    if (index >= d->base && index < d->base + d->window.size())
        d->drop(d->window[index - d->base]);
    d->consumerAt(index + 1);
    d->workCv.notify_all();
}

} // namespace cv
