#pragma once

#include <QString>

namespace cv::manager {

class TfCVUI5;

// "Ausführen" of the job list and the job page: the job runs now on all its
// targets (RunJobNow); a queued job gets the queue message. True when the
// spooler was started.
bool RunJobFromWindow(TfCVUI5& form, const QString& jobPath);

} // namespace cv::manager
