/*
 * Implements the archive sink by handing each call to the executor it was built with. The abort
 * flag, error count, saved-file list and last file live in the executor's run state. Protocol
 * lines and system errors go to its protocol, and progress goes to its progress display. The sink
 * keeps no state of its own.
 */
#include "executor/target/executorsink.h"

#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/targetrun.h"

namespace cv {

bool TExecutorArchiveSink::AbortRequested() const
{
    return m_executor.State().abortRequested.load();
}

void TExecutorArchiveSink::ProcessEvents()
{
    m_executor.ProcessEvents();
}

void TExecutorArchiveSink::ProtocolLine(TProtocolLevel level, const QString& text)
{
    m_executor.AddProtocolLine(level, text);
}

void TExecutorArchiveSink::SystemError(int error)
{
    m_executor.Protocol().AddSystemError(error);
}

void TExecutorArchiveSink::CountFailures(int files)
{
    m_executor.State().errorCount += files;
}

void TExecutorArchiveSink::FileSaved(const QString& path, quint64 fileTime, qint64 size)
{
    TRunState& state = m_executor.State();
    state.savedFiles.append({path, fileTime, size});
    // savedBytes grows by the same size that goes into the list, so the total matches the listed
    // files.
    state.savedBytes += size;
}

void TExecutorArchiveSink::CurrentFile(const QString& path)
{
    m_executor.State().lastProcessedFile = path;
}

void TExecutorArchiveSink::FileProgress(const QString& path, qint64 done, qint64 total)
{
    m_executor.Progress().SetFileProgress(path, done, total);
}

void TExecutorArchiveSink::TargetProgress(int percent)
{
    ReportTargetProgress(m_executor, percent);
}

} // namespace cv
