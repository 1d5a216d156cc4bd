#pragma once

#include "records/protocolformat.h"

#include <QString>

namespace cv {

// What the archive writers tell the run that uses them: protocol lines,
// failures and saved files, progress, and whether to stop. The writers run
// on the caller's thread and call it from there only.
class TArchiveSink
{
public:
    virtual ~TArchiveSink() = default;

    virtual bool AbortRequested() const = 0;
    // Lets pending window events run; the writers call it at most every
    // 50 ms.
    virtual void ProcessEvents() = 0;

    virtual void ProtocolLine(TProtocolLevel level, const QString& text) = 0;
    // The system error line that precedes a failure's own line.
    virtual void SystemError(int error) = 0;
    // Files that failed (each one counts as an error of the run).
    virtual void CountFailures(int files) = 0;
    // A file was written completely: its last-write time (FILETIME) and
    // size, which make its version record.
    virtual void FileSaved(const QString& path, quint64 fileTime, qint64 size) = 0;

    // The file being read now, for a later error report.
    virtual void CurrentFile(const QString& path) = 0;
    virtual void FileProgress(const QString& path, qint64 done, qint64 total) = 0;
    // The writer's share of the whole target run's bar, in percent.
    virtual void TargetProgress(int percent) = 0;
};

} // namespace cv
