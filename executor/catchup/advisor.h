#pragma once

#include "executor/run/modes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace cv {

class TExecutor;
class TIniFile;

// The backup advisor: which jobs need a backup because a file changed
// since their last scan. "/12" queues them (trigger 3, all targets) and runs
// the spooler when none is present; "/17 <token> <category>" writes them as
// the answer in the settings section Advisor and sends code 26.
// docs/catchup-advisor.md.

// The category filter of "/17": the argument when it is a decimal number of
// 0 or more, else -1 (no filter).
int AdvisorCategoryFilter(const QString& argument);

// The job files ("*.cvj", exact case) directly in the job folder, in the
// order the file system lists them (Windows form). Names holding "\" are
// left out: their job name would name another job.
QStringList AdvisorJobFiles(const QString& jobFolder);

// The reference time of a job: FileScanTime, or none (invalid) when the job
// was never scanned, is forced or failed last time (ErrorCount > 0).
QDateTime AdvisorReferenceTime(const TIniFile& job);

class TAdvisor final : public TAdvisorRoutine
{
public:
    // `spooler`: runs the queue after "/12" when no spooler is present;
    // default the program's own spooler run.
    explicit TAdvisor(std::unique_ptr<TSpoolerRoutine> spooler = nullptr);
    ~TAdvisor() override;

    void AdvisorPass(TExecutor& executor) override;

private:
    std::unique_ptr<TSpoolerRoutine> m_spooler;
};

} // namespace cv
