#pragma once

#include "restore/restoreentries.h"

#include <QHash>
#include <QString>
#include <functional>

namespace cv {

enum class TRestorePlace {
    SavedPath,     // where it was saved from (single mode: replace)
    Temporary,     // single mode: temporary folder, then opened
    Desktop,       // single mode: onto the desktop
    DesktopFolder, // several: desktop + "Wiederherstellungsordner '<job>'\"
    Folder,        // several: a chosen folder + the path without drive
};

struct TRestoreOptions
{
    TRestorePlace place = TRestorePlace::SavedPath;
    bool onlyMissing = false; // skip files that exist (not with DesktopFolder)
    bool confirm = false;     // ask before replacing
    QString folder;           // Folder: Windows form or native
    QString password;         // empty: the stored password, then a question
    bool quiet = false;       // no closing message box (cvrestore prints its own)
};

// Where the files of one restore go (native paths), by the options' place.
// A target that would leave its root folder is refused; each folder is
// checked once per restore.
class TRestoreTargets
{
public:
    // `temporaryFolder` makes the session's temporary folder on first use.
    TRestoreTargets(const TRestoreOptions& options, QString desktopFolder, QString jobName,
                    std::function<QString()> temporaryFolder);

    // Empty with the reason in *refusal when the file cannot go anywhere.
    QString Of(const TRestoreEntry& e, QString* refusal);

private:
    const TRestoreOptions& m_options;
    QString m_desktopFolder; // Windows form
    QString m_jobName;
    std::function<QString()> m_temporaryFolder;
    QHash<QString, bool> m_checkedFolders;
};

} // namespace cv
