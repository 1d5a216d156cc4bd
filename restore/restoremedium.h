#pragma once

#include "restore/archivelist.h"

#include <QChar>
#include <QList>
#include <QString>
#include <optional>
#include <functional>
#include <memory>

namespace cv {

class TMessageDisplay;

// Where an opened archive's files come from. One implementation per medium
// family: local drives (hard disk, removable, network, a mounted disc) here;
// an FTP medium downloads into a temporary folder behind the same calls.
struct TMediumFile
{
    QString native;         // readable local copy or the file itself; empty on failure
    QString message;        // why not (a message box text), empty when simply missing
    QString readError;      // on the medium but could not be read (a damaged disc)
    bool cancelled = false; // the user gave up inserting the disc that holds it
    // A regular file as the medium found it while checking it, so that the
    // restore needs no second stat per file; unset when the medium did not
    // look (downloads, disc copies) or found nothing.
    struct TFound
    {
        qint64 size = 0;
        qint64 lastWriteMs = 0; // since the epoch
    };
    std::optional<TFound> found;
};

class TRestoreMedium
{
public:
    virtual ~TRestoreMedium();
    // The drive letter actually used ("@" for FTP).
    virtual QChar Letter() const = 0;
    // A file of the archive folder ("Restore.egg", the FileIndex).
    virtual TMediumFile ArchiveFile(const QString& name) = 0;
    // A file by its place relative to the medium's root (catalogue lines);
    // `number` names downloaded copies.
    virtual TMediumFile MediumFile(const QString& place, int number) = 0;
    // Gives up a downloaded copy (a local file stays).
    virtual void Release(const TMediumFile&) {}
    // False when a file's time is that of its download, not of the backup.
    virtual bool KeepsFileTimes() const { return true; }
    // Files are read in ascending order of this value (stable), so that a
    // medium of several discs is asked for each disc once.
    virtual int ReadOrder(const QString& place) const
    {
        Q_UNUSED(place);
        return 0;
    }
};

// The local medium of an archive folder "X:\...\": the drive of its first
// character (hard disk, removable, network; optical drives are
// restore/discrestoremedium.h). nullptr when the drive is not ready; then
// *notReadyLetter names the drive.
std::unique_ptr<TRestoreMedium> OpenLocalMedium(const QString& archiveFolder, QChar* notReadyLetter);

// True when the drive exists and its root can be read.
bool DriveReady(QChar letter);

// "Der Datenträger im Laufwerk X: ist nicht bereit."
QString DriveNotReadyText(QChar letter);

// The medium search on one local drive: with a folder (a media set's
// `Folder`, relative to the root) only that folder, else every folder of
// the drive. Each restore link names a header ("Restore.egg" of its
// RestorePath on this drive); found headers become rows. A link whose
// header is gone is deleted, but only when it parses as a restore link and
// its name is the digest of its own RestorePath; any other "*.mrl" is left
// alone.
struct TMediumSearchResult
{
    QList<TArchiveRow> rows;
    QStringList deletedLinks; // native paths
    bool notReady = false;
    bool cancelled = false;
};
// `keepGoing` is asked between folders (whole-drive walks); false cancels.
TMediumSearchResult SearchLocalDrive(QChar letter, const QString& folder,
                                     const std::function<bool()>& keepGoing = {});

// The search with its messages: "... nicht bereit", or "Auf dem angegebenen
// Medium wurden keine gültigen Wiederherstellungsverweise gefunden.".
TMediumSearchResult SearchLocalDriveWithMessages(QChar letter, const QString& folder,
                                                 TMessageDisplay& messages,
                                                 const std::function<bool()>& keepGoing = {});
// Those two messages for a search's result.
void ShowSearchOutcome(const TMediumSearchResult& result, QChar letter, TMessageDisplay& messages);

} // namespace cv
