#pragma once

#include "jobmodel/exclusions.h"

#include <QString>
#include <functional>

namespace cv::manager {

// The exclusions page's adding: every "|"-separated part must be an entry
// the list file can hold (no ">", no leading "["); otherwise nothing is
// added and `error` gets the German reason. Then AddExclusionEntries.
// `lastNotEmpty` says whether the last part was not empty (the page is
// then marked modified).
bool AddExclusionsChecked(QList<TExclusionEntry>& list, const QString& typed, int group, QString* error,
                          bool* lastNotEmpty, const std::function<bool(const QString&)>& isFolder = {});

QString RestoreDefaultExclusionsQuestion();

} // namespace cv::manager
