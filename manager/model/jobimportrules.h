#pragma once

#include "jobmodel/inifile.h"

#include <QString>
#include <array>

namespace cv::manager {

// What the import page copies from another job.
struct TImportChoice
{
    QString sourcePath;
    bool files = false;
    bool fileTypes = false;
    bool folders = false;
    std::array<bool, 5> targets{}; // media sets 1 ... 5
    bool replace = false;          // "Ersetzen": chosen element sections are emptied first
};

// Copies the chosen sections into the job at `jobPath`, never [Drives] and
// never run-state keys; a chosen target section replaces the job's one.
IniStatus ImportJobSettings(const QString& jobPath, const TImportChoice& choice);

QString ImportDoneText();

} // namespace cv::manager
