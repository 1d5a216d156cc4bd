#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>

namespace cv {

// File copies of the copy-tree formats. Every copy is written to a
// temporary name beside its target and renamed over it only when complete,
// so a failed, cancelled or killed copy never destroys the previous good
// copy. Paths here are native.

enum class TCopyResult { Ok, Failed, Cancelled };

struct TCopyOutcome
{
    TCopyResult result = TCopyResult::Ok;
    int error = 0; // errno of a failure
    // The source as it was opened for the copy (size in bytes, mtime in
    // nanoseconds since 1970), so that a caller recording the saved file
    // needs no second stat. -1 when the source could not be examined.
    qint64 sourceSize = -1;
    qint64 sourceMtimeNs = 0;
};

// ".<name>.cvpart" in the target's folder.
QString TemporaryCopyName(const QString& targetNative);

// Copies data, permission bits and the access and modification times (Linux
// cannot set a creation time). Checks *abort between chunks.
TCopyOutcome CopyFileSafely(const QString& sourceNative, const QString& targetNative,
                            const std::atomic_bool* abort);

// Encrypts the source into the target with the file cipher (key from the
// password, vector seed from the program constant), then the same times and
// permission bits; cancellable through *abort.
TCopyOutcome EncryptFileSafely(const QString& sourceNative, const QString& targetNative, const QString& seed,
                               const QString& password, const std::atomic_bool* abort);

// Writes a new file through its temporary name: `fill` writes the content
// to the open descriptor (WriteAll helps), the modification time is set when
// valid, and only a complete file is renamed over the target. A missing
// folder is created and a leftover temporary file replaced. False when
// `fill` or the file system failed; the temporary file is gone then.
bool WriteFileSafely(const QString& targetNative, const std::function<bool(int fd)>& fill,
                     const QDateTime& lastWrite);
// write(2) until all is written; false on an error.
bool WriteAll(int fd, const char* data, size_t size);

// Test seam: called after every chunk of a plain copy with the bytes done so
// far; returning false makes the copy fail as an I/O error would.
using TCopyFaultHook = std::function<bool(const QString& sourceNative, qint64 bytesDone)>;
void SetCopyFaultHook(TCopyFaultHook hook);
// Chunk size of plain copies (bytes).
inline constexpr qint64 CopyChunkSize = 4 * 1024 * 1024;

} // namespace cv
