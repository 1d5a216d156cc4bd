#pragma once

#include "records/versionrecord.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace cv {

struct TRestoreEnvironment;

// What this computer's version store recorded (size, last-write time) for
// the files of one archive folder when they were saved. A medium from
// elsewhere has no records here; then nothing is known.
class TSavedVersions
{
public:
    TSavedVersions(const TRestoreEnvironment& env, const QString& archiveFolder);
    TSavedVersions(const TSavedVersions&) = delete;
    TSavedVersions& operator=(const TSavedVersions&) = delete;

    // Before the first question, each source path that will be asked for:
    // then only their records are kept, under these strings, which the
    // caller's entries share. Without it every record of the archive is.
    void Expect(const QString& sourcePath) { m_expected.insert(sourcePath); }
    // By the source path as the saving computer knew it.
    std::optional<TVersionRecord> of(const QString& sourcePath);

private:
    void open();

    // Read at the first question: only copy trees ask, and the store is as
    // large as the number of files this computer ever saved. Of it only the
    // records of this archive are kept.
    QString m_indexPath;
    QString m_archivesFolder;
    QString m_archiveFolder;
    bool m_opened = false;
    QHash<QString, TVersionRecord> m_records;
    QSet<QString> m_expected;
};

} // namespace cv
