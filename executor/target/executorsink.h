#pragma once

#include "archive/archivesink.h"

namespace cv {

class TExecutor;

// The archive writers' sink of a target run: protocol lines and counts go
// into the executor's run state, progress into its windows.
class TExecutorArchiveSink final : public TArchiveSink
{
public:
    explicit TExecutorArchiveSink(TExecutor& executor) : m_executor(executor) {}

    bool AbortRequested() const override;
    void ProcessEvents() override;
    void ProtocolLine(TProtocolLevel level, const QString& text) override;
    void SystemError(int error) override;
    void CountFailures(int files) override;
    void FileSaved(const QString& path, quint64 fileTime, qint64 size) override;
    void CurrentFile(const QString& path) override;
    void FileProgress(const QString& path, qint64 done, qint64 total) override;
    void TargetProgress(int percent) override;

private:
    TExecutor& m_executor;
};

} // namespace cv
