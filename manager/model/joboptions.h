#pragma once

#include "manager/model/jobcreation.h"

#include <QString>

namespace cv {
class TFoundation;
class TMessageDisplay;
} // namespace cv

namespace cv::manager {

// The options of a job on its overview page: name, category and the three
// switches of [General].
struct TJobOptions
{
    QString name;
    int category = 10;
    bool ignoreAdvisor = false;
    bool ignoreExclusions = false;
    bool noFileReport = false;
};

TJobOptions ReadJobOptions(const QString& jobPath);

QString RenameExecutedQuestion();
QString CategoryExecutedQuestion();

enum class TSaveOptionsResult {
    Saved,
    Stopped,     // "Nein" to a question
    InvalidName, // the caller beeps
    Queued,      // one of the jobs waits in the spooler list: nothing renamed
    Failed,      // a file operation failed; message says which
};
struct TSaveOptionsOutcome
{
    TSaveOptionsResult result = TSaveOptionsResult::Failed;
    QString jobPath; // the job's path afterwards (the new one after a rename)
    bool renamed = false;
    QString message;
};

// Saves the options of the job at `jobPath` (Windows form): the questions
// for an executed job, the name check, the replace question, the rename
// with the notes file, then the four keys of [General]. Other keys of the
// file are left as they are on disk. A rename is refused while either job
// is queued, since the spooler and a running executor find jobs by name.
TSaveOptionsOutcome SaveJobOptions(TFoundation& core, const QString& jobPath, int categoryOnOpening,
                                   const TJobOptions& options, TMessageDisplay& messages);

} // namespace cv::manager
