#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace cv {

// Folder and archive names of a target run.

// The name suffix for extensions 0 ... 6 and, with `generation`, 7 ... 14.
// `counter` is the new running number of extension 2. Weekday and month
// names come from `locale`. Characters a file name cannot hold become "-".
QString NameSuffix(int extension, const QDateTime& jobStart, int counter, int generation,
                   const QLocale& locale = QLocale());

// The generation a rotation over `generations` writes: the first k whose
// candidate is missing (lastWrite returns nullopt), else the one with the
// oldest last-write time at DOS (2-second) resolution; ties go to the lower k.
int ChooseRotationGeneration(int generations, const std::function<std::optional<QDateTime>(int k)>& lastWrite);

// The relative folder: media set folder, user folder, category folder, or
// the alternate path instead of all of them; exactly one trailing "\" and
// no leading one (an empty text stays empty).
QString RelativeTargetFolder(const QString& mediaSetFolder, const QString& userFolder,
                             const QString& categoryFolder, bool forceAlternatePath, const QString& alternatePath);

// The source folder without its drive part: "C:\home\a\x.txt" gives
// "home\a\"; a file in the drive root gives "".
QString FolderWithoutDrive(const QString& sourcePath);

// "Execution Code: ax01-bx02-cx01-dx00-ex1250".
QString ExecutionCodeText(int mediaType, int mode, int format, int extension, qint64 fileCount);

} // namespace cv
