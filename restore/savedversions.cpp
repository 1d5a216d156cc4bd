#include "restore/savedversions.h"

#include "platform/paths.h"
#include "records/archiveindex.h"
#include "records/versionstore.h"
#include "restore/restoreenvironment.h"
#include "support/quickdatabase.h"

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
    const std::unique_ptr<TQuickDatabase> store = OpenVersionStoreForReading(dir);
    if (!store)
        return;
    // The store's lookup is by exact case, as the hash's. Its first entry of
    // this archive decides, as a lookup of the chain would.
    store->ForEach([&](const QString& key, const QString& chain) {
        for (const TVersionEntry& e : ParseVersionChain(chain)) {
            if (e.archiveId != id)
                continue;
            if (const std::optional<TVersionRecord> record = DecodeVersionRecord(e.record))
                m_records.insert(key, *record);
            break;
        }
    });
    store->Close(); // read-only: nothing is saved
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
