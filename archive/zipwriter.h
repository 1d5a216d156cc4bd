#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace cv {

class TArchiveSink;

// The ZIP writer of the archive formats 1, 3, 4 and 6, over libzip.
//
// Every archive is updated: a file without an entry is added, a file newer
// than its entry (DOS date-time, 2-second steps, local time) replaces it,
// every other entry is copied over as it is, without recompression. The
// new archive is written beside the old one and renamed over it only when
// complete, so a failed, cancelled or killed run leaves the old archive
// as it was.

// The extensions stored without compression, upper case without the dot.
const QStringList& ZipStoredExtensions();
// Whether the file's name matches one of the "*.<ext>" masks (any case).
bool IsZipStoredFile(const QString& path);
// Entry name of a file: its full Windows-form path with "/" separators.
QString ZipEntryName(const QString& windowsPath);

struct TZipWriteSettings
{
    int level = 9;         // deflate level: 1, 5 or 9
    QString password;      // AES-256 when not empty
    // How much of the target run's bar the writer's total fills: 100 for a
    // single archive, 50 when an FTP upload follows, 0 for folder archives.
    int targetShare = 0;
    // Threads deflating ahead of libzip: -1 one per core, 0 none (libzip
    // deflates as it writes), n that many.
    int deflateThreads = -1;
};

struct TZipWriteResult
{
    bool ok = false;        // archive complete (or nothing to change), not cancelled
    bool cancelled = false;
    bool rewritten = false; // written anew because the password changed
    int savedFiles = 0;     // files added or replaced
    int failedFiles = 0;    // per-file failures, each counted in ErrorCount
    int keptEntries = 0;    // entries copied over unchanged
    // Files of the list that have no entry in the finished archive (failed
    // and not archived before).
    QStringList missingFiles;
};

// Writes `files` (Windows form) into archivePath (Windows form), telling
// the sink its protocol lines, failures, saved files and progress.
// `ok` is false when the archive could not be written at all (every file
// of the list then counts as failed) or the run was cancelled.
TZipWriteResult WriteZipArchiveEx(TArchiveSink& sink, const QStringList& files, const QString& archivePath,
                                  const TZipWriteSettings& settings);
inline bool WriteZipArchive(TArchiveSink& sink, const QStringList& files, const QString& archivePath,
                            const TZipWriteSettings& settings)
{
    return WriteZipArchiveEx(sink, files, archivePath, settings).ok;
}

// Test seam: called before every read of a source file while the archive
// is written (native path, offset); returning false fails that read as an
// I/O error would. Empty: no fault. With deflate threads it runs on them,
// one read (up to 1 MiB) at a time per thread.
using TZipReadFaultHook = std::function<bool(const QString& sourceNative, qint64 offset)>;
void SetZipReadFaultHook(TZipReadFaultHook hook);

} // namespace cv
