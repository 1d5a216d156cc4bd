#pragma once

#include "restore/restoreenvironment.h"
#include "restore/restoremedium.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace cv {

class TMessageDisplay;

// Restore from FTP servers. An FTP archive folder reads
// "@:\<server>\<path below the log-in folder>\"; its files are downloaded
// (with resume after a broken transfer) into a temporary folder of the
// medium, which is removed with the medium.

// The FTP set whose address is the server named in an "@:\<server>\..."
// folder (compared without case); nullptr when none is configured.
const TRestoreEnvironment::FtpSet* FtpSetOfArchive(const TRestoreEnvironment& env,
                                                   const QString& archiveFolder);

enum class TFtpOpenFailure {
    None,
    NotConfigured, // no FTP set for the server
    NoConnection,
    BadFolder, // the folder is no safe path below the log-in folder
};

// Connects to the archive's server. nullptr on failure; the message has
// been shown and *failure tells which.
std::unique_ptr<TRestoreMedium> OpenFtpMedium(const QString& archiveFolder, const TRestoreEnvironment& env,
                                              TMessageDisplay& messages, TFtpOpenFailure* failure);

// The medium search on an FTP set: the restore links beside the backups
// (FtpPath + "/" + Folder) and those in Folder below the log-in folder.
// Each link's header is downloaded and listed. A link whose header is gone
// is deleted on the server only when it parses as a restore link and its
// name is the digest of its own RestorePath. Names from the listing that
// are not plain file names are never used.
struct TFtpSearchResult
{
    QList<TArchiveRow> rows;
    QStringList deletedLinks; // server paths
    QStringList refusedNames; // listing names that were no plain file names
    bool connected = false;
};
// `connected` is called once the server has taken the log-in.
TFtpSearchResult SearchFtpSet(const TRestoreEnvironment::FtpSet& set, const TRestoreEnvironment& env,
                              TMessageDisplay& messages, const std::function<void()>& connected = {});

// Test seam: asked during every download of the FTP medium with the
// remote path and the bytes so far; false breaks the transfer (as a lost
// connection would).
using TFtpRestoreHook = std::function<bool(const QString& remote, qint64 done, qint64 total)>;
void SetFtpRestoreHook(TFtpRestoreHook hook);

} // namespace cv
