#pragma once

#include "jobmodel/mediaset.h"
#include "records/restoremetadata.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <memory>

namespace cv {

class TExecutor;
class TIniFile;
class TMediumHandler;

// One line of the pool index: a source and where it lies in the pool.
struct TPoolEntry
{
    QString source;
    QString relativePath; // below the pool folder, "\" separators
};

// Everything one target run knows once its names are fixed; the format
// writers work on it. Lives for one target run.
struct TTargetContext
{
    TExecutor& executor;
    TIniFile& job;
    QString jobFile;
    QString jobName;
    int target = 0;
    QDateTime jobStart;

    TMediaSet mediaSet;
    int format = 0;
    int mode = 0;
    int extension = 0;
    int zipLevel = 9;
    bool encrypted = false;
    qint64 referenceSeconds = 0; // wall-clock seconds; 0 = forced run
    int category = 0;
    bool noFileReport = false;

    // The medium of this run (not owned); nullptr: written directly.
    TMediumHandler* medium = nullptr;
    // Where the writers physically write the medium's root: "T:\" for
    // direct media, the pool folder (with "\") for optical and FTP media.
    // Empty: the drive root of the media set.
    QString mediumRoot;
    // The same root as the restore metadata names it: "T:\", the disc's
    // drive "O:\", or "@:\<server>\" for FTP.
    QString finalRoot;
    // The level that holds the media set's Folder: mediumRoot, for FTP
    // followed by the FTP path.
    QString mediaBase;
    QString poolFolder;       // pooled media: TempPath + "$..." + "\"; else empty
    int poolPrefixLength = 0; // characters of poolFolder, "\" included
    QList<TPoolEntry> poolIndex;
    int shortNameCounter = 0; // short names of long optical paths
    int multipart = 0;        // restore header: disc number, negative on the last

    QString relativeFolder; // no drive, trailing "\" (or empty)
    QString targetFolder;   // physical: media base + relative folder
    QString archiveName;
    QString archiveBase;    // physical: target folder + archive name
    QString archiveFolder;  // final place (RestorePath): final root + place of archive base + "\"
    QString contentListPath;

    TContentList content;
    int errorLimit = 1;
    bool errorFlag = false; // a file or archive failed
    bool stopFlag = false;  // error limit reached
    // Every file is written again (the archive password changed).
    bool rewriteAll = false;

    QElapsedTimer eventPump; // throttles event processing in long loops

    // A physical path relative to the medium's root (content lines, pool
    // index): without "T:\" or without the pool folder and its "\".
    QString PlaceOf(const QString& physicalPath) const
    {
        return physicalPath.mid(mediumRoot.isEmpty() ? 3 : mediumRoot.size());
    }
    // The physical archive folder, where header and content list go.
    QString ArchiveFolderPhysical() const { return archiveBase + u'\\'; }
};

// One writer per archive format family; RunTarget picks it by Format.
class TArchiveWriter
{
public:
    virtual ~TArchiveWriter() = default;
    // Writes the backup, its content list and restore header. Per-file
    // failures go to the protocol and the counts; the run's flags say how
    // it ended.
    virtual void Write(TTargetContext& context) = 0;
};

// The writer for `format`; nullptr for formats this build cannot write yet
// (the ZIP formats 1, 3, 4 and 6).
std::unique_ptr<TArchiveWriter> MakeArchiveWriter(int format);

// Writes "Restore.egg" into the archive folder and the restore link into the
// media set's base folder (with their protocol lines on failure).
void WriteRestoreHeader(TTargetContext& context);

// Reads the archive folder's content list into `content` for an update run.
// False, with the error in the protocol, when a list exists but cannot be
// read: saving over it would lose every line this run does not write again.
bool LoadContentList(TTargetContext& context);

} // namespace cv
