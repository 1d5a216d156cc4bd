#pragma once

#include "executor/restoremetadata.h"
#include "jobmodel/mediaset.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <memory>

namespace cv {

class TExecutor;
class TIniFile;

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

    QString relativeFolder; // no drive, trailing "\" (or empty)
    QString targetFolder;   // "T:\" + relative folder
    QString archiveName;
    QString archiveBase;    // target folder + archive name
    QString archiveFolder;  // archive base + "\"
    QString contentListPath;

    TContentList content;
    int errorLimit = 1;
    bool errorFlag = false; // a file or archive failed
    bool stopFlag = false;  // error limit reached
    // Every file is written again (the archive password changed).
    bool rewriteAll = false;

    QElapsedTimer eventPump; // throttles event processing in long loops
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

} // namespace cv
