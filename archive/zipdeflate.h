#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace cv {

// Deflates the files of one archive write ahead of libzip on worker threads.
//
// The writer hands libzip already-deflated data (raw deflate, as a ZIP
// entry holds it) and, with a password, already encrypted with WinZip
// AES-256 (salt, verifier, data, authentication code), so libzip only
// writes it. The key derivation of a file runs on the worker that reaches
// it; its blocks are encrypted in order, each by the worker that finds it
// next in line. Files are taken in
// the order libzip writes them; a large file is cut into blocks that are
// compressed independently, each primed with the 32 KiB before it and
// ended with a sync flush, so the joined blocks are one deflate stream.
// Every file is read once, front to back, and opened only while it is
// read, so a worker holds one descriptor at a time. Compressed data waiting
// for libzip is bounded; the block libzip waits for is always allowed.
// A file's working state exists only from the time a worker reaches it
// until the writer is done with it; the list itself is a path and a size.
class TZipDeflater
{
public:
    struct Item
    {
        QByteArray native; // encoded path
        qint64 size = 0;   // reads stop here
    };
    enum class Status
    {
        Pending, // not ready within the time-out
        Ready,
        End,    // every block was delivered
        Failed, // open or read failed; error() tells why
    };
    // Called before every read (native path, offset); false fails the read
    // with EIO. May run on any worker thread.
    using ReadHook = std::function<bool(const QString& native, qint64 offset)>;

    static constexpr qint64 BlockSize = 1 << 20;
    static constexpr qint64 DefaultMemoryLimit = 16ll << 20;

    // A non-empty password encrypts every item with WinZip AES-256.
    TZipDeflater(std::vector<Item> items, int level, int threads, ReadHook hook = {},
                 qint64 memoryLimit = DefaultMemoryLimit, QByteArray password = {});
    ~TZipDeflater();
    TZipDeflater(const TZipDeflater&) = delete;
    TZipDeflater& operator=(const TZipDeflater&) = delete;

    // Waits up to timeoutMs until item `index` is opened. Ready fills size,
    // mtime and type of `st` as they were at the open; Failed sets `error`.
    Status open(size_t index, struct stat* st, int* error, int timeoutMs);
    // The next compressed block of the item with the CRC and length of its
    // input. End once all were delivered.
    Status read(size_t index, QByteArray* data, uint32_t* crc, qint64* length, int* error, int timeoutMs);
    // The writer is done with the item (or gave it up): its data is freed.
    void release(size_t index);

    // Threads to use by default: one per core.
    static int defaultThreads();

private:
    struct Block;
    struct State;
    void work();
    bool claim(size_t* item, size_t* block);
    void process(size_t itemIndex, size_t blockIndex, void* stream);
    void seal(size_t itemIndex, std::unique_lock<std::mutex>& lock);

    std::unique_ptr<State> d;
    std::vector<std::thread> m_threads;
};

} // namespace cv
