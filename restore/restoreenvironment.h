#pragma once

#include "jobmodel/mediaset.h"
#include "records/restoremetadata.h"

#include <QList>

#include <QString>

namespace cv {

class TFoundation;

// What the restore needs to know about this computer and user. Paths are in
// Windows form with one trailing "\".
struct TRestoreEnvironment
{
    QString dataPath;      // Options\DataPath
    QString tempPath;      // Options\TempPath
    QString desktopFolder; // the user's desktop
    TUserFolders folders;  // this user's profile and application data
    QString systemId;
    QString computerName;
    QString userName;
    QString storedPassword; // Options\Encryption, unscrambled
    QString cipherSeed;     // vector seed of the file cipher (".pca" copies)
    // The FTP media sets (type 5) with their account data, as the
    // management program loads them; an FTP archive names its server only.
    struct FtpSet
    {
        int number = 0;
        TMediaSet set;
    };
    QList<FtpSet> ftpSets;

    QString indexPath() const;      // Log\Archives\Index.dat
    QString archivesFolder() const; // Log\Archives\ (the version store)
    QString sysLogFolder() const;   // Log\SysLog\ (the day protocols)

    // From the settings store (opened) and the platform layer.
    static TRestoreEnvironment FromSettings(TFoundation& settings);
};

// A fresh folder for downloaded or extracted copies: TempPath (or the
// system's) + "$" + a unique id + "/"; empty when it cannot be made.
QString MakeRestoreTempFolder(const TRestoreEnvironment& env);

} // namespace cv
