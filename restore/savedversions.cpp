#include "restore/savedversions.h"

#include "platform/paths.h"
#include "records/archiveindex.h"
#include "restore/restoreenvironment.h"
#include "support/quickdatabase.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace cv {

TSavedVersions::TSavedVersions(const TRestoreEnvironment& env, const QString& archiveFolder)
{
    for (const TArchiveRecord& r : ReadArchiveIndex(env.indexPath()))
        if (r.folder == archiveFolder)
            m_id = r.archiveId;
    const QString dir = platform::toNativePath(env.archivesFolder());
    if (m_id.isEmpty() || dir.isEmpty())
        return;
    m_store = std::make_unique<TQuickDatabase>(TQDBCollation::ExactCase);
    m_store->SetDatabaseDir(dir);
    m_store->SetDatabaseName(u"Storage"_s);
    // Opening creates missing files: only an existing store is read.
    if (!QFileInfo::exists(m_store->KeyFileName()) || !m_store->Open())
        m_store.reset();
}

TSavedVersions::~TSavedVersions()
{
    if (m_store)
        m_store->Close(); // read-only: nothing is saved
}

std::optional<TVersionRecord> TSavedVersions::of(const QString& sourcePath)
{
    if (!m_store)
        return std::nullopt;
    for (const TVersionEntry& e : ParseVersionChain(m_store->Get(sourcePath)))
        if (e.archiveId == m_id)
            return DecodeVersionRecord(e.record);
    return std::nullopt;
}

} // namespace cv
