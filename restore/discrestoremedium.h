#pragma once

#include "restore/restoreenvironment.h"
#include "restore/restoremedium.h"

#include <QChar>
#include <QString>
#include <functional>
#include <memory>

namespace cv {

class TMessageDisplay;

// Restore from optical discs. The disc in a drive is either a mounted
// disc (the drive table gives its root) or, for a libburn pseudo-drive
// ("stdio:FILE"), an ISO image read without mounting: the image of the
// last disc the writer made (disc.iso, disc-2.iso, ...) counts as the one
// in the drive. Files of an image are copied into the medium's temporary
// folder, with their times, and given up again after use.
//
// A backup over several discs is opened from its last disc, whose pool
// index ("Restore.idx") names the disc of every file. Files are read disc
// by disc, the one in the drive first; for each other disc one question
// asks to insert it (OK/Abbrechen), and the disc is checked to be that disc
// of the same backup before it is read.

// True for an optical letter of the drive table.
bool IsOpticalDrive(QChar letter);
// True when a disc can be read in the drive (a mounted disc, or a
// pseudo-drive whose first image exists).
bool DiscReady(QChar letter);

// "Bitte legen Sie den Datenträger #n der Sicherung "Job" in das Laufwerk X: ein."
// (n = 0: "den letzten Datenträger").
QString InsertDiscText(int disc, const QString& jobName, QChar letter);
// "Der Datenträger im Laufwerk X: ist nicht Datenträger #n der Sicherung "Job"."
QString WrongDiscText(int disc, const QString& jobName, QChar letter);

enum class TDiscOpenFailure {
    None,
    NotReady,  // no ready optical drive; *notReadyLetter names the drive
    Cancelled, // the question for the last disc was cancelled
};

// The medium of an archive folder on an optical letter; an optical drive
// that is not ready is replaced by the first other ready optical drive
// C-Z. When the disc in the drive is an earlier disc of a set, the last
// disc is asked for first.
std::unique_ptr<TRestoreMedium> OpenDiscMedium(const QString& archiveFolder, const TRestoreEnvironment& env,
                                               TMessageDisplay& messages, TDiscOpenFailure* failure,
                                               QChar* notReadyLetter);

// The medium search on a pseudo-drive's image (a mounted disc is searched
// like any local drive): the restore links in `folder` (relative to the
// disc's root) or in every folder of the disc. Nothing is deleted on a disc.
TMediumSearchResult SearchDiscImage(QChar letter, const QString& folder, const TRestoreEnvironment& env,
                                    const std::function<bool()>& keepGoing = {});
// True for an optical letter whose disc is an image (a pseudo-drive).
bool IsImageDrive(QChar letter);

} // namespace cv
