#pragma once

// Stand-ins for running the executor engine in-process in a test.

#include "executor/run/executor.h"
#include "executor/run/modes.h"
#include "executor/spooler/spooler.h"
#include "jobmodel/filecollection.h"
#include "platform/notifier.h"

#include <QList>

#include <functional>
#include <utility>

namespace cvtest {

// Keeps the notification codes instead of broadcasting them.
class RecordingNotifier final : public cv::TNotifier
{
public:
    void Notify(int code, int) override { codes.append(code); }
    QList<int> codes;
};

// The test's own function run as the spooler routine.
class SpoolerBody final : public cv::TSpoolerRoutine
{
public:
    explicit SpoolerBody(std::function<void(cv::TExecutor&)> body) : m_body(std::move(body)) {}
    void SpoolerRun(cv::TExecutor& executor) override { m_body(executor); }

private:
    std::function<void(cv::TExecutor&)> m_body;
};

// Collects a job's files into the run state as the spooler does before its
// target runs.
inline void selectFilesForTargetRun(cv::TExecutor& executor, const QString& jobNative)
{
    cv::TCollectResult collected;
    cv::CollectFiles(jobNative, cv::cmTargetRun, collected);
    cv::SortByFolder(collected.files);
    executor.State().selectedFiles = cv::SelectionOf(collected.files);
}

} // namespace cvtest
