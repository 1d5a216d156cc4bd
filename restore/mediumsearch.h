#pragma once

#include "restore/restoreenvironment.h"
#include "restore/restoremedium.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace cv {

class TMessageDisplay;

// What a medium search found on one drive or FTP set.
struct TMediumSearch
{
    QList<TArchiveRow> rows;
    QStringList deletedLinks; // native paths or server paths
    QStringList refusedNames; // FTP listing names that were no plain file names
    bool reached = true;      // the drive was ready, the server answered
    bool cancelled = false;   // keepGoing said stop
};

// The one medium search of the management program and cvrestore: a drive
// letter (a disc image is searched inside and never changed; any other
// drive with SearchLocalDriveWithMessages) or an FTP set ("@" + number).
// `folder` restricts a drive search to one folder (a media set's Folder).
// Messages ("... nicht bereit", "keine gültigen Wiederherstellungsverweise")
// go through `messages`; `status` hears what the search is doing now
// ("Wiederherstellungsinformationen werden gesucht", for FTP "Server-
// Verbindung wird aufgebaut", then "... werden ermittelt").
using TSearchStatus = std::function<void(const QString& text)>;
TMediumSearch SearchMedium(const QString& medium, const QString& folder, const TRestoreEnvironment& env,
                           TMessageDisplay& messages, const std::function<bool()>& keepGoing = {},
                           const TSearchStatus& status = {});

} // namespace cv
