#pragma once

#include "records/restoremetadata.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cv {

class TZipReader;

// One archived file.
struct TRestoreEntry
{
    QString displayPath; // where it was saved from, for this user
    QString source;      // ZIP entry name with "\" separators, or the catalogue line's left side
    QString place;       // catalogue: the copy or folder archive on the medium
    int zipIndex = -1;   // formats 1/4
    QString refusal;     // why it is never read or written; empty when sound
};

// The entries of an opened archive: from a ZIP archive's directory (folders
// left out) or from a copy tree's content list. A path that could leave
// its place carries the refusal and is never read or written.
// `foreignFolders` set: the archive is another user's, whose profile
// folders are mapped onto this user's `folders`.
QList<TRestoreEntry> ZipRestoreEntries(const TZipReader& zip, const TUserFolders* foreignFolders,
                                       const TUserFolders& folders);
QList<TRestoreEntry> CatalogueRestoreEntries(QStringList lines, const TUserFolders& folders);
// By display path, case ignored first, then exact.
void SortRestoreEntries(QList<TRestoreEntry>& entries);

// "Unzulässiger Pfad im Archiv, Element abgelehnt"
QString RefusedPathText();

} // namespace cv
