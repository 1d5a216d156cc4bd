#pragma once

#include <QDateTime>
#include <QString>

namespace cv {

class TExecutor;
struct TTargetContext;

// Temporary files of killed runs. Saves that replace a file whole write
// "<name>.XXXXXX" beside it (six letters or digits) and rename it into
// place; a kill leaves the temporary file behind. Only names of our own
// files, in our own folders, older than the last finished run are removed:
// nothing that a save in progress could still need.

// In `nativeFolder` (and its subfolders when asked): files named `stem` +
// "." + six letters or digits, where `stem` matches the regular expression
// `stemPattern`.
void RemoveTemporaryFiles(const QString& nativeFolder, const QString& stemPattern, const QDateTime& before,
                          bool subfolders = false);

// The data folder's: job files and the archive index.
void RemoveDataFolderLeftovers(TExecutor& executor);

// The target's, in each archive folder of this job (the target folder's
// subfolders named after the job, alone or followed by a blank): partial
// ZIP archives, restore headers and content lists, and for ZIP trees the
// partial "_content" archives below (direct media only).
void RemoveTargetLeftovers(TTargetContext& context);

} // namespace cv
