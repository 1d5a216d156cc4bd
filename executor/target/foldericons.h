#pragma once

#include <QByteArray>
#include <QString>

namespace cv {

class TExecutor;

// Which picture a backup folder gets.
enum class TFolderIconKind { Media, User, Category, Archive };

// The ICO file (16, 32 and 48 pixels) for a kind; categories 0 to 10 each
// have their own colour, other numbers take category 0's.
QByteArray FolderIconData(TFolderIconKind kind, int category = 0);

enum class TFolderIconResult {
    Added,        // folder.ico and .directory written
    AlreadyThere, // the folder had a folder.ico: left as it is
    CannotCreate, // the folder could not be created
    WriteFailed,  // created, but the icon could not be written (read-only medium)
};

// Gives the folder (native path) its icon: nothing when it already holds
// "folder.ico"; else creates it if needed, writes folder.ico and points the
// folder's .directory at it (other entries of an existing .directory stay),
// and marks both files hidden where the file system has such a mark.
// Nothing is ever renamed.
TFolderIconResult WriteFolderIcon(const QString& nativeFolder, TFolderIconKind kind, int category = 0);

// The same for a folder in Windows form, with the protocol: when the folder
// cannot be created, the last system error and the Error line
// "Fehler bei Ordnersymbol-Pfaderstellung: " + folder.
TFolderIconResult AddFolderIcon(TExecutor& executor, const QString& folder, TFolderIconKind kind,
                                int category = 0);

// The folders of one target, outermost first; empty members are skipped.
struct TTargetFolders
{
    QString mediaFolder;
    QString userFolder;     // when user grouping is on
    QString categoryFolder; // when category grouping is on
    int category = 0;
    QString archiveFolder;
};

// The media, user and category folders below `root` (Windows form, trailing
// "\"); a part that is empty gives an empty member and no level.
TTargetFolders TargetFolderChain(const QString& root, const QString& mediaSetFolder, const QString& userFolder,
                                 const QString& categoryFolder);

// The icons of a target's folders in their order, when Options\AddFolderIcons
// is on. The caller leaves out FTP targets and alternate target paths.
void AddTargetFolderIcons(TExecutor& executor, const TTargetFolders& folders);

} // namespace cv
