/*
 * Builds the version store object with exact-case collation for a folder. The reading functions
 * check that its key file exists before opening or streaming it, so a reader never touches a store
 * that is not there. Each call creates its own object.
 */
#include "records/versionstore.h"

#include "support/quickdatabase.h"

#include <QFileInfo>

namespace cv {

std::unique_ptr<TQuickDatabase> NewVersionStore(const QString& nativeArchivesFolder)
{
    auto store = std::make_unique<TQuickDatabase>(TQDBCollation::ExactCase);
    store->SetDatabaseDir(nativeArchivesFolder);
    store->SetDatabaseName(QString(VersionStoreName));
    return store;
}

std::unique_ptr<TQuickDatabase> OpenVersionStoreForReading(const QString& nativeArchivesFolder,
                                                           TVersionStoreRead* status)
{
    // status may be null; report then does nothing.
    const auto report = [status](TVersionStoreRead s) {
        if (status)
            *status = s;
    };
    auto store = NewVersionStore(nativeArchivesFolder);
    // KeyFileName is asked of the object before Open; an empty folder counts as Missing without
    // looking at the disk.
    if (nativeArchivesFolder.isEmpty() || !QFileInfo::exists(store->KeyFileName())) {
        report(TVersionStoreRead::Missing);
        return nullptr;
    }
    if (!store->Open()) {
        report(TVersionStoreRead::Unreadable);
        return nullptr;
    }
    report(TVersionStoreRead::Opened);
    return store;
}

TVersionStoreRead VisitVersionStore(const QString& nativeArchivesFolder,
                                    const std::function<void(const QString& path, const QString& chain)>& visit)
{
    const std::unique_ptr<TQuickDatabase> store = NewVersionStore(nativeArchivesFolder);
    if (nativeArchivesFolder.isEmpty() || !QFileInfo::exists(store->KeyFileName()))
        return TVersionStoreRead::Missing;
    return store->VisitFiles(visit) ? TVersionStoreRead::Opened : TVersionStoreRead::Unreadable;
}

} // namespace cv
