/*
 * Searches the version store of saved files for the backup report. TReportSearch opens the store
 * read-only on its first search and caches its keys, the source paths, with upper-case copies.
 * Each search either matches keys by substring or, with a "JOB:" prefix, selects entries by their
 * archive's job name. It decodes each version entry and joins it with its archive's index record
 * into a TReportRow. A search stops at ReportRowLimit or when the progress callback refuses, and
 * the rows it returns are sorted newest archive date first. The remaining functions keep the
 * search history in the MRU section.
 */
#include "manager/model/reportsearch.h"

#include "records/archiveindex.h"
#include "records/versionrecord.h"
#include "records/versionstore.h"
#include "restore/archivelist.h"
#include "support/foundation.h"
#include "support/quickdatabase.h"

#include <QHash>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

constexpr int kMinimumLength = 4;
constexpr int kProgressEvery = 100;
const QString kHistorySection = u"MRU"_s;
const QString kHistoryValue = u"BackupReport"_s;

// An archive of the index as far as the rows need it; nullopt when its
// folder is not available (checked once per archive).
using TArchiveLookup = QHash<QString, std::optional<TArchiveRecord>>;

// Folder availability is checked once per archive here, so the entry loop only does a hash lookup.
// Archives without a reachable folder are stored as nullopt, and their entries are skipped. A
// duplicate archive ID keeps the later record.
TArchiveLookup readArchives(const QString& indexPath)
{
    TArchiveLookup archives;
    for (TArchiveRecord& r : ReadArchiveIndex(indexPath)) {
        const QString id = r.archiveId;
        if (ArchiveFolderAvailable(r.mediaType, r.folder))
            archives.insert(id, std::move(r));
        else
            archives.insert(id, std::nullopt);
    }
    return archives;
}

} // namespace

QString TReportRow::name() const
{
    // For example, "C:\Data\a.txt" gives the name "a.txt" and the folder "C:\Data". A path without
    // a backslash is all name and has no folder.
    const qsizetype slash = sourcePath.lastIndexOf(u'\\');
    return slash < 0 ? sourcePath : sourcePath.mid(slash + 1);
}

QString TReportRow::folder() const
{
    const qsizetype slash = sourcePath.lastIndexOf(u'\\');
    QString f = slash < 0 ? QString() : sourcePath.left(slash);
    // Trailing backslashes are removed, so a file in a drive root, such as "C:\a.txt", gives "C:".
    while (f.endsWith(u'\\'))
        f.chop(1);
    return f;
}

void SortReportRows(QList<TReportRow>& rows)
{
    // The sort is stable and descending by date text, so rows with equal date texts keep the
    // store's key order.
    std::stable_sort(rows.begin(), rows.end(), [](const TReportRow& a, const TReportRow& b) {
        return a.archiveDateText > b.archiveDateText;
    });
}

QString ReportLimitText()
{
    return u"Die Abfrage ergab mehr als 10.000 Übereinstimmungen.\r\nBitte präzisieren Sie den Suchbegriff."_s;
}

QString ReportBusyText()
{
    return u"Backup-Report wird erstellt..."_s;
}

TReportSearch::TReportSearch(QString nativeArchivesFolder, QString indexPath)
    : m_archivesFolder(std::move(nativeArchivesFolder)), m_indexPath(std::move(indexPath))
{}

TReportSearch::~TReportSearch()
{
    Reopen();
}

void TReportSearch::Reopen()
{
    // After Reopen, the next search opens the store again and rereads the keys, so keys added in
    // the meantime are seen.
    if (m_store)
        m_store->Close(); // read-only: nothing is saved
    m_store.reset();
    m_keys.clear();
    m_upperKeys.clear();
}

bool TReportSearch::IsOpen() const
{
    return m_store != nullptr;
}

bool TReportSearch::ensureOpen()
{
    if (m_store)
        return true;
    TVersionStoreRead status = TVersionStoreRead::Missing;
    m_store = OpenVersionStoreForReading(m_archivesFolder, &status);
    // A missing store counts as open with no keys. Any other failure reports Unreadable and leaves
    // m_store null, so the next search tries again.
    if (!m_store)
        return status == TVersionStoreRead::Missing; // nothing saved yet: no rows
    QList<TQDBKey> keys;
    m_store->GetKeys(keys);
    m_keys.reserve(keys.size());
    m_upperKeys.reserve(keys.size());
    for (const TQDBKey& k : std::as_const(keys)) {
        m_keys.append(k.key);
        m_upperKeys.append(k.key.toUpper());
    }
    return true;
}

TReportResult TReportSearch::Search(const QString& typed, const std::function<bool(int rows)>& progress)
{
    TReportResult result;
    result.text = typed.trimmed();
    // The length is checked before '*' is removed, so "a*b*" passes and searches for "AB".
    if (result.text.size() < kMinimumLength) {
        result.status = TReportStatus::TooShort;
        return result;
    }
    result.text.remove(u'*');
    if (!ensureOpen()) {
        result.status = TReportStatus::Unreadable;
        return result;
    }
    const QString upper = result.text.toUpper();
    // "job: Daily" gives the prefix "DAILY" and reads every key. "JOB:" alone gives an empty
    // prefix, which matches every job.
    const bool byJob = upper.startsWith(u"JOB:"_s);
    const QString jobPrefix = byJob ? upper.mid(4).trimmed() : QString();
    // The archive index is read again for every search.
    const TArchiveLookup archives = readArchives(m_indexPath);
    for (qsizetype k = 0; k < m_keys.size(); ++k) {
        if (!byJob && !m_upperKeys[k].contains(upper))
            continue;
        const QList<TVersionEntry> entries = ParseVersionChain(m_store->Get(m_keys[k]));
        for (const TVersionEntry& entry : entries) {
            const auto archive = archives.constFind(entry.archiveId);
            if (archive == archives.cend() || !archive->has_value())
                continue;
            const TArchiveRecord& a = **archive;
            if (byJob && !a.jobName.toUpper().startsWith(jobPrefix))
                continue;
            const std::optional<TVersionRecord> record = DecodeVersionRecord(entry.record);
            if (!record)
                continue;
            TReportRow row;
            row.sourcePath = m_keys[k];
            row.fileTime = record->fileTime;
            row.size = record->size;
            // The hex fields are the first two 16-character slices of the raw record.
            row.timeHex = entry.record.left(16);
            row.sizeHex = entry.record.mid(16, 16);
            row.modified = record->lastWriteLocal();
            row.archiveDateText = a.last.dateText;
            row.archiveDate = a.last.date;
            row.archiveId = a.archiveId;
            row.archiveFolder = a.folder;
            row.jobName = a.jobName;
            row.mediaName = a.mediaName;
            row.format = a.format;
            row.fileCount = a.last.fileCount;
            result.rows.append(std::move(row));
            const int count = int(result.rows.size());
            // Reaching the limit ends the search with the rows found so far, before progress is
            // consulted.
            if (count >= ReportRowLimit) {
                result.status = TReportStatus::Limit;
                SortReportRows(result.rows);
                return result;
            }
            // Progress is asked only at every 100th row. Returning false cancels the search and
            // keeps the rows found so far.
            if (count % kProgressEvery == 0 && progress && !progress(count)) {
                result.status = TReportStatus::Cancelled;
                SortReportRows(result.rows);
                return result;
            }
        }
    }
    SortReportRows(result.rows);
    return result;
}

QStringList ReadReportHistory(TFoundation& core)
{
    QStringList history;
    core.ReadStringList(kHistorySection, kHistoryValue, history);
    history.removeAll(QString());
    history.sort(Qt::CaseInsensitive);
    return history;
}

void WriteReportHistory(TFoundation& core, QStringList history)
{
    history.sort(Qt::CaseInsensitive);
    core.WriteStringList(kHistorySection, kHistoryValue, history);
}

bool AddToReportHistory(TFoundation& core, const QString& text)
{
    QStringList history = ReadReportHistory(core);
    // The duplicate check is case-sensitive, although the list is sorted case-insensitively, so
    // "Foo" and "foo" are both kept. False means nothing was added.
    if (text.isEmpty() || history.contains(text))
        return false;
    history.append(text);
    WriteReportHistory(core, history);
    return true;
}

} // namespace cv::manager
