#pragma once

#include "archive/zipdeflate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <ctime>
#include <deque>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace cv {

class TArchiveSink;
class TZipSources;

// Lets the sink's events run at most every 50 ms: events for each of
// 100,000 small files would cost more than the files.
class TEventPump
{
public:
    explicit TEventPump(TArchiveSink& sink) : m_sink(sink) {}
    void operator()(bool force = false);

private:
    TArchiveSink& m_sink;
    QElapsedTimer m_timer;
};

// One file an update adds or replaces.
struct TZipSourceFile
{
    TZipSources* owner = nullptr;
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
    struct timespec openedMtime
    {
    };
    zip_error_t error{};

    // Deflated ahead: the item of the deflater in this attempt, or -1 when
    // libzip reads and deflates the file itself.
    long item = -1;
    QByteArray piece; // compressed block being handed to libzip
    qsizetype pieceAt = 0;
    uint32_t crc = 0;
    bool ended = false; // every block handed over; crc and done are final
};

// The files of an update as libzip sources. Each is opened only while
// libzip reads it at zip_close, so 100,000 files never hold more than one
// descriptor; the files libzip would deflate are deflated ahead on worker
// threads, in the order libzip writes them, and encrypted there too.
class TZipSources
{
public:
    struct TSettings
    {
        int level = 9;
        int deflateThreads = -1; // -1 one per core, 0 none
        QByteArray password;     // AES-256 when not empty
    };
    // `currentFile` is kept up to date with the file libzip reads.
    TZipSources(TArchiveSink& sink, TEventPump& pump, TSettings settings, QString& currentFile);
    ~TZipSources();
    TZipSources(const TZipSources&) = delete;
    TZipSources& operator=(const TZipSources&) = delete;

    // Keeps the file and makes libzip's source of it; nullptr when libzip
    // refuses.
    zip_source_t* Add(zip_t* archive, std::unique_ptr<TZipSourceFile> file);
    // Around each zip_close: a fresh open order and deflater before, the
    // deflater's threads ended after.
    void BeginAttempt();
    void EndAttempt();

    std::deque<std::unique_ptr<TZipSourceFile>>& Files() { return m_files; }
    const std::deque<std::unique_ptr<TZipSourceFile>>& Files() const { return m_files; }

private:
    friend zip_int64_t zipSourceCallback(void*, void*, zip_uint64_t, zip_source_cmd_t);
    zip_int64_t callback(TZipSourceFile& src, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
    zip_int64_t openDeflated(TZipSourceFile& src);
    zip_int64_t readDeflated(TZipSourceFile& src, void* data, zip_uint64_t len);
    void startDeflater();

    TArchiveSink& m_sink;
    TEventPump& m_pump;
    TSettings m_settings;
    QString& m_currentFile;
    std::deque<std::unique_ptr<TZipSourceFile>> m_files;
    int m_openCounter = 0;
    std::unique_ptr<TZipDeflater> m_deflater;
};

} // namespace cv
