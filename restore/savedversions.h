#pragma once

#include "records/versionrecord.h"

#include <QString>
#include <memory>
#include <optional>

namespace cv {

struct TRestoreEnvironment;
class TQuickDatabase;

// What this computer's version store recorded (size, last-write time) for
// the files of one archive folder when they were saved. A medium from
// elsewhere has no records here; then nothing is known.
class TSavedVersions
{
public:
    TSavedVersions(const TRestoreEnvironment& env, const QString& archiveFolder);
    ~TSavedVersions();
    TSavedVersions(const TSavedVersions&) = delete;
    TSavedVersions& operator=(const TSavedVersions&) = delete;

    // By the source path as the saving computer knew it.
    std::optional<TVersionRecord> of(const QString& sourcePath);

private:
    void open();

    // Opened at the first question: only copy trees ask, and the store is
    // as large as the number of files this computer ever saved.
    QString m_indexPath;
    QString m_archivesFolder;
    QString m_archiveFolder;
    bool m_opened = false;
    QString m_id;
    std::unique_ptr<TQuickDatabase> m_store;
};

} // namespace cv
