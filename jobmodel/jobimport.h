#pragma once

#include "jobmodel/inifile.h"

#include <QString>
#include <QStringList>

namespace cv {

class TFoundation;

// One-time import of the earlier generation's "*.crv" job files.

struct TJobImportResult
{
    QStringList imported; // job files written (Windows form)
    QStringList skipped;  // old files left out (target exists, marker GUID, no entries)
    QStringList failed;   // messages of files that could not be written
};

// Imports every "*.crv" directly in `oldFolder` into `jobFolder` (both
// Windows form, or native when they begin with "/").
TJobImportResult ImportEarlierJobs(const QString& oldFolder, const QString& jobFolder);

// The management program's start-up step: runs while Info\ImportDone is 0,
// taking the old folder from the value BackupData of
// "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders".
// Sets ImportDone when the folder was named and every file was handled; a
// file that could not be written keeps the flag at 0 so the next start
// tries again. False when nothing ran (flag set, or no folder named).
bool RunEarlierJobImport(TFoundation& core, const QString& jobFolder, TJobImportResult* result = nullptr);

// Value conversions of the import, exposed for tests.
QString ConvertEarlierFileTypeValue(const QString& value);
QString ConvertEarlierFolderValue(const QString& value);

} // namespace cv
