#pragma once

#include "platform/drives.h"

#include <QChar>
#include <QString>
#include <optional>

namespace cv {
class TFoundation;
struct TMediaSet;
} // namespace cv

namespace cv::manager {

// What the drive setup page edits; an empty choice is "no cell chosen".
struct TDriveSetup
{
    std::optional<QChar> letter;
    int format = 0; // 1 ... 6, 0: none
    int mode = 0;   // 1 ... 3, 0: none
};

// The format a drive medium starts with when none is stored: 1 → 2, 2 → 3, 3 → 1, 4 → 2.
int DefaultDriveFormat(int mediaType);

// The stored choices of set `number`; a letter never chosen (the table's
// "?") is replaced by the suggestion over `drives`.
TDriveSetup ReadDriveSetup(TFoundation& core, int number, const TMediaSet& set,
                           const QList<platform::Drive>& drives);

QString SystemDriveQuestion();
QString MissingDriveQuestion();

// Asks about the Windows drive and a letter without a present drive
// (MessageDisplay(); "Nein" cancels), then writes SetupDone and what was
// chosen. False when a question cancelled the save.
bool SaveDriveSetup(TFoundation& core, int number, const TDriveSetup& setup,
                    const platform::DriveTable& drives);

// The drive type a folder bound for `mediaType` is given (1 fixed, 3
// removable, 4 network); nullopt where no folder may stand in (optical, FTP).
std::optional<platform::DriveType> BoundFolderType(int mediaType);
// A folder may be bound to `letter` for `mediaType`: a letter other than C:
// without a drive.
bool CanBindFolder(int mediaType, QChar letter, const platform::DriveTable& drives);
// Binds the folder (Windows form, as the picker gives it) to the letter and
// keeps it in the store's drive-letter memory. False with a German reason.
bool BindFolder(int mediaType, QChar letter, const QString& windowsFolder, QString* error);
QString BindFolderCaption(QChar letter);

} // namespace cv::manager
