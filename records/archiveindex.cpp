/*
 * Keeps the archive index: an INI file whose map section links each archive id to a folder, with
 * one section per id holding the figures of the last run and of the last full run. Ids are the
 * wall-clock second in eight hex digits, kept unique within the process by a shared last-used
 * value. Lookups read the whole file. Changes go through TIniFile::Transact, whose callbacks here
 * return true only after editing the document.
 */
#include "records/archiveindex.h"

#include "jobmodel/hexcodes.h"
#include "platform/clock.h"
#include "platform/wait.h"
#include "support/regularfile.h"

#include <QFile>

#include <mutex>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

const QString kMap{ArchiveMapSection};

// Guards g_lastId, the highest id handed out or found taken, which all threads share.
std::mutex g_idMutex;
qint64 g_lastId = 0;

// Marks an id as used so that the next one comes from a later second.
void noteUsedId(qint64 id)
{
    std::lock_guard lock(g_idMutex);
    g_lastId = qMax(g_lastId, id);
}

QString idText(qint64 seconds)
{
    // Only the low 32 bits are kept, as eight upper-case hex digits: 255 gives "000000FF".
    return QString::number(quint64(seconds) & 0xFFFFFFFFULL, 16).toUpper().rightJustified(8, u'0');
}

void setKey(IniDocument& doc, const QString& section, QLatin1StringView key, const QString& value)
{
    doc.setValue(section, QString(key), value);
}

TArchiveRunFigures readFigures(const IniDocument& doc, const QString& id, QLatin1StringView suffix)
{
    const auto v = [&](const char* key) { return doc.value(id, QString(QLatin1StringView(key) + suffix)).trimmed(); };
    TArchiveRunFigures f;
    f.dateText = v("Date");
    f.date = DecodeHexTimeStamp(f.dateText);
    f.fileCount = v("FileCount").toInt();
    f.processedCount = v("ProcessedCount").toInt();
    f.processedSize = qint64(v("ProcessedSize").toULongLong(nullptr, 16));
    f.errorCount = v("ErrorCount").toInt();
    f.durationMs = DecodeHexDuration(v("ExecDuration")).value_or(0);
    return f;
}

// The file is only ever replaced whole (rename), so a plain read sees one
// consistent version.
IniDocument readIndex(const QString& indexPath)
{
    QByteArray bytes;
    // When the read fails the document is empty, so lookups find nothing.
    if (!ReadRegularFile(TIniFile::toNative(indexPath), IniFileLimit, bytes))
        return {};
    return IniDocument::parse(bytes);
}

} // namespace

QString NewArchiveId()
{
    for (;;) {
        const qint64 now = WallClockSeconds(platform::Clock::current().now());
        {
            std::lock_guard lock(g_idMutex);
            // Example: with last id 100, at second 100 this waits for 101; if the clock reads 97,
            // the gap of 3 hands out 101 at once; at 98 or 99 it waits.
            if (now > g_lastId) {
                g_lastId = now;
                return idText(now);
            }
            if (g_lastId - now > 2) {
                ++g_lastId;
                return idText(g_lastId);
            }
        }
        platform::pumpWait(20);
    }
}

QString GetArchiveId(const QString& indexPath, const QString& folder, QString* error)
{
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return QString();
    };
    // A folder that cannot be stored as an INI value, or an empty one, is refused with a message.
    if (!IniDocument::isValidValue(folder) || folder.isEmpty())
        return fail(u"Ungültiger Archivordner: "_s + folder);
    if (const IniStatus st = TIniFile::CreateFile(indexPath, ArchiveMapSection); !st)
        return fail(st.message);

    const auto lookup = [&](const IniDocument& doc) {
        for (const auto& [key, value] : doc.entries(kMap)) {
            if (value == folder)
                return key;
        }
        return QString();
    };
    // Fast path without a transaction: a folder that is already known keeps its id.
    if (const QString known = lookup(readIndex(indexPath)); !known.isEmpty())
        return known;
    for (;;) {
        const QString candidate = NewArchiveId();
        QString result;
        bool taken = false;
        const IniStatus st = TIniFile::Transact(indexPath, [&](IniDocument& doc, bool) {
            // Checked again inside the transaction because another process may have added the
            // folder since the first read; its id is returned and the callback returns false.
            result = lookup(doc);
            if (!result.isEmpty())
                return false;
            if (doc.hasKey(kMap, candidate)) {
                // The candidate already names another folder, e.g. one added by another process in
                // the same second.
                taken = true;
                return false;
            }
            doc.setValue(kMap, candidate, folder);
            result = candidate;
            return true;
        });
        if (!st)
            return fail(st.message);
        if (!taken)
            return result;
        // Raising g_lastId to the taken id makes the next candidate come from a later second.
        noteUsedId(candidate.toLongLong(nullptr, 16));
    }
}

IniStatus WriteArchiveIndexEntry(const QString& indexPath, const TArchiveStats& s)
{
    if (const IniStatus st = TIniFile::CreateFile(indexPath, ArchiveMapSection); !st)
        return st;
    if (!IniDocument::isValidSectionName(s.archiveId) || !IniDocument::isValidValue(s.jobName)
        || !IniDocument::isValidValue(s.mediaName))
        return {false, u"Ungültiger Indexeintrag"_s};

    const QString date = EncodeHexTimeStamp8(s.jobStart);
    const QString fileCount = QString::number(s.fileCount);
    const QString processedCount = QString::number(s.processedCount);
    // A negative size is stored as 0; 4096 bytes become "1000".
    const QString processedSize = QString::number(quint64(qMax<qint64>(0, s.processedSize)), 16).toUpper();
    const QString errorCount = QString::number(s.errorCount);
    const QString duration = EncodeHexDuration(s.durationMs);
    const QString& id = s.archiveId;

    return TIniFile::Transact(indexPath, [&](IniDocument& doc, bool) {
        setKey(doc, id, "Date"_L1, date);
        setKey(doc, id, "JobName"_L1, s.jobName);
        setKey(doc, id, "Category"_L1, QString::number(s.category));
        setKey(doc, id, "Format"_L1, QString::number(s.format));
        setKey(doc, id, "MediaName"_L1, s.mediaName);
        setKey(doc, id, "MediaType"_L1, QString::number(s.mediaType));
        setKey(doc, id, "FileCount"_L1, fileCount);
        setKey(doc, id, "ProcessedCount"_L1, processedCount);
        setKey(doc, id, "ProcessedSize"_L1, processedSize);
        setKey(doc, id, "ErrorCount"_L1, errorCount);
        setKey(doc, id, "ExecDuration"_L1, duration);
        // The C keys hold the figures read back as lastFull. They are replaced when backupMode is
        // 2 and filled on an archive's first entry, so they are never missing.
        if (s.backupMode == 2 || doc.value(id, u"DateC").isEmpty()) {
            setKey(doc, id, "DateC"_L1, date);
            setKey(doc, id, "FileCountC"_L1, fileCount);
            setKey(doc, id, "ProcessedCountC"_L1, processedCount);
            setKey(doc, id, "ProcessedSizeC"_L1, processedSize);
            setKey(doc, id, "ErrorCountC"_L1, errorCount);
            setKey(doc, id, "ExecDurationC"_L1, duration);
        }
        return true;
    });
}

QList<TArchiveRecord> ReadArchiveIndex(const QString& indexPath)
{
    QList<TArchiveRecord> out;
    const IniDocument doc = readIndex(indexPath);
    for (const auto& [id, folder] : doc.entries(kMap)) {
        // Skips map entries without a folder and ids that have no figures section yet, as right
        // after GetArchiveId.
        if (folder.isEmpty() || !doc.hasSection(id))
            continue;
        TArchiveRecord r;
        r.archiveId = id;
        r.folder = folder;
        r.jobName = doc.value(id, u"JobName");
        r.category = doc.value(id, u"Category").toInt();
        r.format = doc.value(id, u"Format").toInt();
        r.mediaName = doc.value(id, u"MediaName");
        r.mediaType = doc.value(id, u"MediaType").toInt();
        r.last = readFigures(doc, id, ""_L1);
        r.lastFull = readFigures(doc, id, "C"_L1);
        out.append(r);
    }
    return out;
}

IniStatus DeleteArchiveIndexEntry(const QString& indexPath, const QString& archiveId)
{
    return TIniFile::Transact(indexPath, [&](IniDocument& doc, bool exists) {
        if (!exists)
            return false;
        const bool a = doc.removeKey(kMap, archiveId);
        const bool b = doc.removeSection(archiveId);
        // True when either the map entry or the section was present, so an entry that is only half
        // there is still removed.
        return a || b;
    });
}

} // namespace cv
