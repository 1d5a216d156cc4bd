#pragma once

#include "jobmodel/inifile.h"

#include <QString>

namespace cv::manager {

QString CopyPromptText();
QString InvalidCopyNameText();

// "Kopie von " + name, else "Kopie (n) von " + name for n = 2, 3, ...: the
// first that names no job file in the folder.
QString CopyNameProposal(const QString& jobFolder, const QString& jobName);

enum class TCopyName {
    Empty,   // beep
    Invalid, // InvalidCopyNameText
    Exists,  // another job has that name: ask before replacing it
    Free,
};

// Checks a typed copy name against the rules: not empty after trimming,
// neither "\" nor ".", a valid job path, and never the copied job's own
// name (the copy would replace its source). `targetPath` receives the job
// file of the copy.
TCopyName CheckCopyName(const QString& jobFolder, const QString& sourcePath, const QString& typedName,
                        QString& targetPath);

// Copies the job without its run state; `replace` swaps an existing job
// of the target name in one atomic write. The copy starts without notes:
// a notes file left under the target name is removed.
IniStatus CopyJob(const QString& sourcePath, const QString& targetPath, bool replace);

} // namespace cv::manager
