#pragma once

#include "jobmodel/inifile.h"
#include "manager/model/jobtemplate.h"

#include <QString>

namespace cv::manager {

inline constexpr int JobNameMaxLength = 32;

// The job file for a name typed on the new job page: job folder + trimmed
// name + ".cvj". Empty when the name is empty after trimming, holds "\" or
// the path fails the job path check (the page beeps).
QString NewJobPath(const QString& jobFolder, const QString& typedName);

QString ChooseTemplateText();
QString ReplaceJobQuestion();
QString NothingFoundText();

enum class TCreateOutcome {
    Created,
    NothingFound, // the template found nothing: no file was written
    Cancelled,    // the search was stopped: no file was written
    WriteFailed,
};

struct TCreateResult
{
    TCreateOutcome outcome = TCreateOutcome::WriteFailed;
    QString message; // why the write failed
};

// Builds the new job ([General] Category, then what the template finds;
// no template: nothing more) and only then writes it, replacing an
// existing file of that name in one atomic write. A template that finds
// nothing leaves an existing job as it was and creates no file.
TCreateResult CreateJob(const QString& jobPath, int category, const TJobTemplate* jobTemplate,
                        const TTemplateSearch& search);

} // namespace cv::manager
