#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace cv {

// The file collection: turns the element sections of a job file ([Files],
// [FileTypes], [Folder], [Drives]) into one list of concrete files, with the
// job's own and the global exclusions applied. Shared by the management
// program (modes 0-2) and the executor (modes 3 and 4). Paths are in Windows
// form; the walks follow jobmodel/folderwalk.h.

enum TCollectMode : int {
    cmOverview = 0,    // per-file size; total size; extensions of the included files
    cmExclusions = 1,  // per-file size; the result is the excluded files and their extensions
    cmStorageNeed = 2, // per-file size; total size
    cmAdvisor = 3,     // per-file change time; stops at the first file newer than the reference
    cmTargetRun = 4,   // per-file change time; the multi-drive flag
};

struct TFileEntry
{
    QString path; // Windows form
    // Modes 0-2: the low 32 bits of the size. Modes 3 and 4: the change time
    // (the latest of mtime, ctime and birth time) as local wall-clock seconds
    // since 1970 (hexcodes.h), a part second counting as a whole one; 0 for a
    // [Files] entry that names no regular file.
    qint32 value = 0;
    // The file as the walk found it (every mode), for a later copy decision
    // without a second stat; size -1 for a [Files] entry that names no
    // regular file.
    qint64 size = -1;
    qint64 lastWriteNs = 0; // mtime, nanoseconds since 1970 (UTC)
    // The facts are a snapshot, not part of the entry's identity.
    friend bool operator==(const TFileEntry& a, const TFileEntry& b)
    {
        return a.value == b.value && a.path == b.path;
    }
};
using TFileList = QList<TFileEntry>;

struct TCollectResult
{
    // Sorted by path without regard to case, mode 4 in the order of
    // SortByFolder; each path once (exact case: "Makefile" and "makefile"
    // are two files). Mode 1: the excluded files. Mode 3: always empty (the
    // advisor only asks whether anything changed).
    TFileList files;
    qint64 totalSize = 0;   // modes 0 and 2
    QStringList extensions; // modes 0 and 1: with the dot, once each (any case), sorted
    bool multiDrive = false; // mode 4: the included files lie on more than one drive
    QString changedFile;     // mode 3: the file that stopped the collection
    bool cancelled = false;
};

struct TCollectHooks
{
    // A name the walk skipped because it cannot be written in Windows form
    // (native path; the executor writes it to the protocol).
    std::function<void(const QString& nativePath)> unexpressibleName;
    // Runs every few milliseconds while events are pumped: files offered so
    // far and the folder being listed.
    std::function<void(qint64 filesSeen, const QString& folder)> progress;
    // This call's own stop, checked after every file; the process-wide flags
    // below are never reset, so a window that lists again uses this one.
    const std::atomic_bool* cancel = nullptr;
};

// Collects the files of the job file at `jobPath` (Windows form, or native
// when it begins with "/"); the global exclusion list is read from the same
// folder. `referenceTime` is used by mode 3 only; invalid or zero: none.
// True when the collection ran to its end; false when it was cancelled and,
// in mode 3, when a changed file was found.
bool CollectFiles(const QString& jobPath, TCollectMode mode, TCollectResult& result,
                  const QDateTime& referenceTime = QDateTime(), const TCollectHooks& hooks = TCollectHooks());

// Orders the entries by folder (up to and including the last "\"), then by
// path, both without regard to case (exact case breaking ties, then the
// former order); a folder's own files come before those of its
// sub-folders, and each folder's sub-tree stays together.
void SortByFolder(TFileList& files);

// Process-wide stop of CollectFiles after the current file; never reset.
// The cancel operation of a run sets this and CancelFolderWalks().
void CancelFileCollection();
bool FileCollectionCancelled();

// The extension text of the walks: the characters after the last "." of the
// full path, at most 8; a path without "." gives its first 8 characters.
QStringView CollectExtensionText(const QString& path);

} // namespace cv
