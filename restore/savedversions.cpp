#include "restore/savedversions.h"

#include "platform/paths.h"
#include "records/archiveindex.h"
#include "records/versionstore.h"
#include "restore/restoreenvironment.h"

namespace cv {

TSavedVersions::TSavedVersions(const TRestoreEnvironment& env, const QString& archiveFolder)
    : m_indexPath(env.indexPath()), m_archivesFolder(env.archivesFolder()), m_archiveFolder(archiveFolder)
{}

void TSavedVersions::open()
{
    m_opened = true;
    QString id;
    for (const TArchiveRecord& r : ReadArchiveIndex(m_indexPath))
        if (r.folder == m_archiveFolder)
            id = r.archiveId;
    const QString dir = platform::toNativePath(m_archivesFolder);
    if (id.isEmpty() || dir.isEmpty())
        return;
    // Streamed: the store is as large as the number of files this computer
    // ever saved. Of a key that repeats (only in files the store did not
    // write) the first line with a record of this archive counts.
    const TVersionStoreRead read = VisitVersionStore(dir, [&](const QString& key, const QString& chain) {
        // Most lines belong to other archives: no split for them.
        if (!chain.contains(id) || m_records.contains(key))
            return;
        const auto expected = m_expected.constFind(key);
        if (!m_expected.isEmpty() && expected == m_expected.cend())
            return;
        for (const TVersionEntry& e : ParseVersionChain(chain)) {
            if (e.archiveId != id)
                continue;
            if (const std::optional<TVersionRecord> record = DecodeVersionRecord(e.record))
                m_records.insert(m_expected.isEmpty() ? key : *expected, *record);
            break;
        }
    });
    m_expected = {};
    // A store that cannot be read is not known at all, as when it could not
    // be opened.
    if (read != TVersionStoreRead::Opened)
        m_records.clear();
}

std::optional<TVersionRecord> TSavedVersions::of(const QString& sourcePath)
{
    if (!m_opened)
        open();
    const auto it = m_records.constFind(sourcePath);
    if (it == m_records.cend())
        return std::nullopt;
    return *it;
}

} // namespace cv
