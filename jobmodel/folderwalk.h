#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

namespace cv {

// Directory walks of the file collection (and of anything else that lists
// folders for a run). Paths handed out are in Windows form; the walk itself
// works on native paths, one directory open at a time.
//
// What a walk finds on Linux:
// - only regular files are files; a symbolic link to a regular file counts as
//   that file (with the target's facts), a dangling link or a link to anything
//   else is skipped; links are never followed into directories;
// - folders that are hidden and system are never entered: folders on kernel
//   file systems (proc, sysfs, cgroup, ...) and the roots of other lettered
//   drives (platform/fileattributes.h);
// - a name that cannot be written in Windows form (platform::isExpressibleName,
//   or bytes that are not UTF-8) is skipped and handed to `unexpressible`,
//   for a folder together with everything below it.

// Process-wide stop of every directory walk. Once set it stays set for the
// rest of the process; a walk notices it before its next directory entry.
void CancelFolderWalks();
bool FolderWalksCancelled();

// Facts of one regular file, from a single statx call.
struct TFileFacts
{
    qint64 size = 0;
    // Unix seconds and nanoseconds.
    qint64 lastWriteSec = 0; // mtime
    qint32 lastWriteNsec = 0;
    qint64 changeSec = 0; // max(mtime, ctime, birth time)
    qint32 changeNsec = 0;
};

// The facts of the regular file at a native path (links followed); nullopt
// when nothing is there or it is no regular file.
std::optional<TFileFacts> RegularFileFacts(const QString& nativePath);

// Lets pending events of this thread run, at most every few milliseconds, so
// that progress windows and the cancel button stay alive during long walks.
class TEventPump
{
public:
    // `onPump` runs right before each pump (progress display).
    explicit TEventPump(std::function<void()> onPump = {});
    // Cheap; pumps when the interval has passed.
    void poll()
    {
        if (++m_calls % 16 == 0 && m_timer.elapsed() >= kIntervalMs)
            now();
    }
    // Pumps at once.
    void now();

    // The folder being listed (Windows form), for progress displays.
    const QString& folder() const { return m_folder; }
    void setFolder(const QString& folder) { m_folder = folder; }

private:
    static constexpr qint64 kIntervalMs = 5;
    std::function<void()> m_onPump;
    QElapsedTimer m_timer;
    QString m_folder;
    quint32 m_calls = 0;
};

// One file found by a walk. Valid only during the callback.
struct TWalkedFile
{
    const QString& path;   // Windows form
    const QString& folder; // Windows form, up to and including the last "\"
    quint64 folderSerial;  // the same for all files of one listed folder
    const TFileFacts& facts;
};

struct TWalkOptions
{
    bool subfolders = false;
    // Asked before a sub-folder is entered (Windows form with trailing "\");
    // false leaves it and everything below it out. Not asked for the start.
    std::function<bool(const QString& folder)> enterFolder;
    // A skipped name that cannot be written in Windows form (native path).
    std::function<void(const QString& nativePath)> unexpressible;
    // Shared with the caller so that one interval spans the whole job;
    // nullptr: the walk uses its own.
    TEventPump* pump = nullptr;
};

enum class TWalkEnd {
    Finished,  // every reachable file was reported (a folder that cannot be listed counts as empty)
    Stopped,   // the callback returned false
    Cancelled, // CancelFolderWalks() was called
};

// Reports the files of `windowsFolder` (trailing "\" optional) before the
// files of its sub-folders; within a folder in the order the file system
// lists them. A folder on a kernel file system or another lettered drive's
// root is not listed, also as the start; a start that is a symbolic link to
// a folder is followed (the user named it).
TWalkEnd WalkFolder(const QString& windowsFolder, const TWalkOptions& options,
                    const std::function<bool(const TWalkedFile&)>& onFile);

} // namespace cv
