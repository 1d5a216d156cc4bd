#pragma once

#include <QString>

namespace cv {

class TFoundation;

// A folder path that ends in exactly one backslash ("" stays "").
QString normaliseFolderPath(const QString& path);

// Options\DataPath, default: roaming application data + "KAVRENT\Corvane Backup";
// Windows form with one trailing backslash.
QString dataPath(TFoundation& core);
// DataPath + "Config\": the job files and the global exclusion list.
QString jobFolder(TFoundation& core);
// Options\TempPath, default: the temporary folder; one trailing backslash.
QString tempPath(TFoundation& core);

// Creates the job folder with all missing parents. False (with a message)
// when it lies on no drive or cannot be created.
bool createJobFolder(TFoundation& core, QString* error = nullptr);

} // namespace cv
