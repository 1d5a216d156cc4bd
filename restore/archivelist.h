#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace cv {

class TMessageDisplay;

// One row of the archive choice: from the archive index or from a restore
// header found on a medium.
struct TArchiveRow
{
    int category = 4; // image: 0 shown as 11, missing = 4
    QString jobName;
    QString mediaName;
    int mediaType = 0;
    int format = 0;
    QString dateText;   // raw hex time stamp; rows sort by it, newest first
    QDateTime date;     // invalid when empty or zero
    QString folder;     // archive folder, Windows form, with trailing "\"
    QString archiveId;  // empty for header rows
    QString headerPath; // header rows: where the header was found

    bool fromIndex() const { return !archiveId.isEmpty(); }
    // "Archivpfad": the folder without trailing backslashes.
    QString displayFolder() const;
};

// Job and media filter; empty = "Alle". Index rows need the text at the
// start of the name, header rows anywhere in it.
struct TArchiveFilter
{
    QString job;
    QString media;
    bool accepts(const TArchiveRow& row) const;
};

// Archives on hard-disk, removable and network media (types 1, 3, 4) are
// available only while their folder exists; optical and FTP archives always.
bool ArchiveFolderAvailable(int mediaType, const QString& windowsFolder);

// Every archive of the index that passes the filter (and, when `onlyIds` is
// not empty, whose id is in it), newest first. Rows of hard-disk, removable
// and network media are listed only while their folder exists; optical and
// FTP rows always. A missing index gives an empty list.
QList<TArchiveRow> ListIndexArchives(const QString& indexPath, const TArchiveFilter& filter = {},
                                     const QStringList& onlyIds = {});

enum class TFileArchivesStatus { Ok, EmptyPath, NotFound, StoreUnreadable };

// The archives that hold a version of one file, from the version store in
// `archivesFolder` (Windows form). NotFound shows "Die angegebene Datei
// wurde nicht im Backup-Protokoll gefunden.".
TFileArchivesStatus ListArchivesOfFile(const QString& archivesFolder, const QString& indexPath,
                                       const QString& filePath, TMessageDisplay& messages,
                                       QList<TArchiveRow>* rows, const TArchiveFilter& filter = {});

// A header row: the header's fields; the folder's drive letter replaced by
// the drive the header was found on (FTP folders keep theirs). nullopt for
// an unreadable header.
std::optional<TArchiveRow> HeaderRow(const QString& headerPath, QChar foundOnDrive);

// Newest first by raw date text.
void SortArchiveRows(QList<TArchiveRow>& rows);

// "Heute", "Gestern", a weekday of this ISO week, "Letzte Woche",
// "Vorletzte Woche", "Diesen Monat", "Letzten Monat", "Vorletzten Monat",
// "Dieses Jahr", "Letztes Jahr", "Vorletztes Jahr" or "Älter".
QString AgeGroupText(const QDate& date, const QDate& today);

// "Eintrag löschen": asks, then removes the id from the index. True when
// it was removed.
bool DeleteIndexRow(const QString& indexPath, const TArchiveRow& row, TMessageDisplay& messages);

} // namespace cv
