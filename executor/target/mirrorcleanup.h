#pragma once

#include "records/protocolformat.h"
#include "records/restoremetadata.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace cv {

// Mirror clean-up of an update-mode copy tree: copies whose source is gone
// and that are at least `delayDays` whole days old go to the trash, their
// content lines are dropped and folders left without files are removed.
struct TMirrorCleanup
{
    QString contentListPath; // Windows form: archive folder + "Restore.dat"
    TUserFolders folders;
    int delayDays = 0;
    QDateTime now;
    std::function<void(TProtocolLevel, const QString&)> protocol;
    // Moves a native path to the trash; default: the freedesktop trash.
    std::function<bool(const QString& nativePath)> trash;
};

struct TMirrorCleanupResult
{
    QStringList deleted;          // Windows form
    QStringList removedFolders;   // Windows form
    int sourceUnavailable = 0;    // lines kept: the source's drive or top folder is missing
    int refusedLines = 0;         // lines never followed: bad place
};

// Never deletes anything but regular files inside the archive folder, and
// nothing for a source whose drive or top-level folder is unavailable (an
// unmounted volume would otherwise look like every source deleted).
TMirrorCleanupResult RunMirrorCleanup(const TMirrorCleanup& cleanup);

// A place (the part after ">") that stays inside `archiveRelative` (the
// archive folder without "X:\"): not empty, not absolute, no drive, no "..".
bool IsSafeContentPlace(const QString& place, const QString& archiveRelative);

} // namespace cv
