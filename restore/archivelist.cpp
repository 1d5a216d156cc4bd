/*
 * Builds the rows of the archive choice from two sources: the archive index and restore headers
 * read from files. Index rows are filtered by job and media text, by whether their folder is
 * available and, optionally, by a set of ids. ListArchivesOfFile looks a file up in the version
 * store and lists the index rows of the archive ids in its chain. Rows sort newest first by date
 * text, and AgeGroupText groups dates for display.
 */
#include "restore/archivelist.h"

#include "jobmodel/hexcodes.h"
#include "platform/paths.h"
#include "records/archiveindex.h"
#include "records/restoremetadata.h"
#include "records/versionrecord.h"
#include "records/versionstore.h"
#include "restore/restorepaths.h"
#include "support/messagedisplay.h"
#include "support/quickdatabase.h"
#include "support/regularfile.h"

#include <QFileInfo>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv {

QString TArchiveRow::displayFolder() const
{
    QString f = folder;
    // Every trailing backslash goes: "D:\Backup\\" becomes "D:\Backup", and a drive root "C:\"
    // becomes "C:".
    while (f.endsWith(u'\\'))
        f.chop(1);
    return f;
}

bool TArchiveFilter::accepts(const TArchiveRow& row) const
{
    const auto passes = [&row](const QString& filter, const QString& value) {
        if (filter.isEmpty())
            return true;
        // Matching is case-sensitive. With filter "Daily", an index row named "Daily Backup"
        // passes, while "My Daily" passes only as a header row.
        return row.fromIndex() ? value.startsWith(filter) : value.contains(filter);
    };
    return passes(job, row.jobName) && passes(media, row.mediaName);
}

bool ArchiveFolderAvailable(int mediaType, const QString& windowsFolder)
{
    if (mediaType != 1 && mediaType != 3 && mediaType != 4)
        return true;
    // One trailing backslash is dropped before the IsSafeAbsolutePath check. A path that fails the
    // check, or that converts to an empty native path, is unavailable.
    if (!IsSafeAbsolutePath(windowsFolder.endsWith(u'\\') ? windowsFolder.chopped(1) : windowsFolder))
        return false;
    const QString native = platform::toNativePath(windowsFolder);
    return !native.isEmpty() && QFileInfo(native).isDir();
}

void SortArchiveRows(QList<TArchiveRow>& rows)
{
    // Uses descending string order. Rows with equal text keep their order, and an empty date text
    // sorts last.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TArchiveRow& a, const TArchiveRow& b) { return a.dateText > b.dateText; });
}

QList<TArchiveRow> ListIndexArchives(const QString& indexPath, const TArchiveFilter& filter,
                                     const QStringList& onlyIds)
{
    QList<TArchiveRow> rows;
    const QList<TArchiveRecord> records = ReadArchiveIndex(indexPath);
    for (const TArchiveRecord& r : records) {
        if (r.folder.isEmpty())
            continue;
        if (!onlyIds.isEmpty() && !onlyIds.contains(r.archiveId))
            continue;
        if (!ArchiveFolderAvailable(r.mediaType, r.folder))
            continue;
        TArchiveRow row;
        row.category = r.category == 0 ? 11 : r.category;
        row.jobName = r.jobName;
        row.mediaName = r.mediaName;
        row.mediaType = r.mediaType;
        row.format = r.format;
        row.dateText = r.last.dateText;
        row.date = r.last.date;
        row.folder = r.folder;
        row.archiveId = r.archiveId;
        // The filter runs on the built row because accepts depends on fromIndex, which needs
        // archiveId to be set.
        if (filter.accepts(row))
            rows.append(row);
    }
    SortArchiveRows(rows);
    return rows;
}

TFileArchivesStatus ListArchivesOfFile(const QString& archivesFolder, const QString& indexPath,
                                       const QString& filePath, TMessageDisplay& messages,
                                       QList<TArchiveRow>* rows, const TArchiveFilter& filter)
{
    rows->clear();
    if (filePath.isEmpty())
        return TFileArchivesStatus::EmptyPath;
    TVersionStoreRead read = TVersionStoreRead::Missing;
    // A path starting with "/" is taken as native already; any other path is converted from
    // Windows form.
    const auto store = OpenVersionStoreForReading(
        archivesFolder.startsWith(u'/') ? archivesFolder : platform::toNativePath(archivesFolder), &read);
    // Missing is not an error here: the store is null, value stays empty and NotFound follows.
    if (read == TVersionStoreRead::Unreadable)
        return TFileArchivesStatus::StoreUnreadable;
    // A store that was never written knows no file.
    const QString value = store ? store->Get(filePath) : QString();
    if (store)
        store->Close(); // read-only: nothing is saved
    if (value.isEmpty()) {
        messages.ShowMessageBox(u"Die angegebene Datei wurde nicht im Backup-Protokoll gefunden."_s);
        return TFileArchivesStatus::NotFound;
    }
    QStringList ids;
    // Entries with an empty id, as from "##" in the chain, are skipped.
    for (const TVersionEntry& e : ParseVersionChain(value))
        if (!e.archiveId.isEmpty())
            ids.append(e.archiveId);
    if (ids.isEmpty()) {
        messages.ShowMessageBox(u"Die angegebene Datei wurde nicht im Backup-Protokoll gefunden."_s);
        return TFileArchivesStatus::NotFound;
    }
    *rows = ListIndexArchives(indexPath, filter, ids);
    return TFileArchivesStatus::Ok;
}

std::optional<TArchiveRow> HeaderRow(const QString& headerPath, QChar foundOnDrive)
{
    // A FIFO or device under the header's name must not hold the search.
    const QFileInfo info(headerPath);
    if (!info.isFile() || info.isSymLink() || info.size() > IniFileLimit)
        return std::nullopt;
    const auto header = ReadRestoreHeader(headerPath);
    if (!header)
        return std::nullopt;
    TArchiveRow row;
    row.category = header->category == 0 ? 11 : header->category;
    row.jobName = header->jobName;
    row.mediaName = header->mediaName;
    row.mediaType = header->mediaType;
    row.format = header->format;
    row.date = header->date;
    // The header's date is re-encoded so that SortArchiveRows has text to order header rows by.
    row.dateText = header->date.isValid() ? EncodeHexTimeStamp(header->date) : QString();
    row.folder = header->restorePath;
    // Example: "E:\Backup\" found on drive 'f' becomes "F:\Backup\". A folder starting with "@",
    // or a null letter, leaves the folder unchanged.
    if (!row.folder.isEmpty() && !row.folder.startsWith(u'@') && !foundOnDrive.isNull())
        row.folder[0] = foundOnDrive.toUpper();
    row.headerPath = headerPath;
    return row;
}

QString AgeGroupText(const QDate& date, const QDate& today)
{
    if (!date.isValid() || date >= today)
        return u"Heute"_s;
    if (date == today.addDays(-1))
        return u"Gestern"_s;
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so on a Wednesday (3) monday is two days
    // back.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    if (date >= monday) {
        static const char16_t* const names[] = {u"Montag",  u"Dienstag", u"Mittwoch", u"Donnerstag",
                                                u"Freitag", u"Samstag",  u"Sonntag"};
        return QString::fromUtf16(names[date.dayOfWeek() - 1]);
    }
    if (date >= monday.addDays(-7))
        return u"Letzte Woche"_s;
    if (date >= monday.addDays(-14))
        return u"Vorletzte Woche"_s;
    // Counts calendar months, not days. Month 1 of this year against today's month 3 gives 2, and
    // month 12 of last year against month 1 gives 1.
    const int months = (today.year() - date.year()) * 12 + today.month() - date.month();
    if (months == 0)
        return u"Diesen Monat"_s;
    if (months == 1)
        return u"Letzten Monat"_s;
    if (months == 2)
        return u"Vorletzten Monat"_s;
    switch (today.year() - date.year()) {
    case 0:
        return u"Dieses Jahr"_s;
    case 1:
        return u"Letztes Jahr"_s;
    case 2:
        return u"Vorletztes Jahr"_s;
    default:
        return u"Älter"_s;
    }
}

bool DeleteIndexRow(const QString& indexPath, const TArchiveRow& row, TMessageDisplay& messages)
{
    // Header rows have no index entry; they are refused before the question is asked.
    if (!row.fromIndex())
        return false;
    if (!messages.AskYesNo(
            u"Sind Sie sicher, dass Sie dieses Backup-Archiv aus dem lokalen Wiederherstellungsindex löschen möchten?"_s))
        return false;
    return bool(DeleteArchiveIndexEntry(indexPath, row.archiveId));
}

} // namespace cv
