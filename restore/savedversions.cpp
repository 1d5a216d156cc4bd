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
    for (const TArchiveRecord& r : ReadArchiveIndex(m_indexPath))
        if (r.folder == m_archiveFolder)
            m_id = r.archiveId;
    const QString dir = platform::toNativePath(m_archivesFolder);
    if (m_id.isEmpty() || dir.isEmpty())
        return;
    m_store = OpenVersionStoreForReading(dir);
}

TSavedVersions::~TSavedVersions()
{
    if (m_store)
        m_store->Close(); // read-only: nothing is saved
}

std::optional<TVersionRecord> TSavedVersions::of(const QString& sourcePath)
{
    if (!m_opened)
        open();
    if (!m_store)
        return std::nullopt;
    for (const TVersionEntry& e : ParseVersionChain(m_store->Get(sourcePath)))
        if (e.archiveId == m_id)
            return DecodeVersionRecord(e.record);
    return std::nullopt;
}

} // namespace cv
