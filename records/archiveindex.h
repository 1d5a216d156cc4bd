#pragma once

#include "jobmodel/inifile.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace cv {

// The archive index Log/Archives/Index.dat (UTF-16 LE with BOM): section
// "*" maps archive ids to archive folders, a section per id holds the
// statistics of the folder's last run and last full run ("C" keys).
// Paths may be in Windows form or native (see TIniFile).

inline constexpr QLatin1StringView ArchiveMapSection{"*"};

// A new archive id: the current wall-clock seconds as 8 upper-case hex
// digits, strictly greater than every id this process handed out before.
// When the second has been used already it waits for the next one, letting
// pending events run. (A clock set back by more than a few seconds gives
// the last id + 1 instead of waiting for the clock to catch up.)
QString NewArchiveId();

// The id of `folder` (exact comparison) in the archive map; a new id is
// created and written when the folder is not there. The file is created
// with the single line "[*]" when missing. Ids are distinct across
// processes too: lookup and write happen under the index's lock, and an id
// another process took meanwhile is not reused. Empty (and *error set) when
// the index cannot be read or written.
QString GetArchiveId(const QString& indexPath, const QString& folder, QString* error = nullptr);

// What a target run leaves in the index.
struct TArchiveStats
{
    QString archiveId;
    QDateTime jobStart; // the moment the spooler began the job
    QString jobName;
    int category = 0;
    int format = 0;
    QString mediaName;
    int mediaType = 0;
    int fileCount = 0;      // selected files
    int processedCount = 0; // saved files
    qint64 processedSize = 0;
    int errorCount = 0;
    qint64 durationMs = 0;
    int backupMode = 0; // 2 = full: the "C" keys are written as well
};

// Writes the id's section: the plain keys always; the "C" keys too when the
// run was full or the section's DateC is empty (first run of the folder).
IniStatus WriteArchiveIndexEntry(const QString& indexPath, const TArchiveStats& stats);

// One run's figures as a reader decodes them.
struct TArchiveRunFigures
{
    QString dateText; // as stored; readers compare Date and DateC as text
    QDateTime date;   // invalid when empty or zero
    int fileCount = 0;
    int processedCount = 0;
    qint64 processedSize = 0;
    int errorCount = 0;
    qint64 durationMs = 0; // 0 unless exactly 9 valid hex digits
};

struct TArchiveRecord
{
    QString archiveId;
    QString folder;
    QString jobName;
    int category = 0;
    int format = 0;
    QString mediaName;
    int mediaType = 0;
    TArchiveRunFigures last;
    TArchiveRunFigures lastFull; // the "C" keys
    bool lastRunWasFull() const { return !last.dateText.isEmpty() && last.dateText == lastFull.dateText; }
};

// Every archive of the map in file order; ids without a folder or without
// their section are skipped.
QList<TArchiveRecord> ReadArchiveIndex(const QString& indexPath);

// Removes the id from the map and its section ("Eintrag löschen"); the
// version store is left as it is.
IniStatus DeleteArchiveIndexEntry(const QString& indexPath, const QString& archiveId);

} // namespace cv
