/*
 * Caches one opened ZIP reader per source folder for the length of one restore. A failed open is
 * cached too, with its error text, so a second Find for that folder returns the same error without
 * asking the medium again.
 */
#include "restore/folderarchives.h"

#include "archive/zipreader.h"
#include "restore/restoremedium.h"

using namespace Qt::StringLiterals;

namespace cv {

TFolderArchives::TFolderArchives(TRestoreMedium& medium) : m_medium(medium) {}

TFolderArchives::~TFolderArchives() = default;

TFolderArchives::TLookup TFolderArchives::Find(const QString& place)
{
    if (const auto it = m_open.constFind(place); it != m_open.cend())
        return {it.value().get(), m_errors.value(place), false};
    // The number is one more than the folders seen so far (1, 2, 3, ...), so every new folder gets
    // its own number. A cancelled question returns before anything is cached, so the next Find for
    // that place asks again.
    const TMediumFile file = m_medium.MediumFile(place, int(m_open.size()) + 1);
    if (file.cancelled)
        return {nullptr, {}, true};
    auto zip = std::make_shared<TZipReader>();
    const TZipStatus status = file.native.isEmpty() ? TZipStatus::Missing : zip->Open(file.native);
    QString error;
    if (status != TZipStatus::Ok) {
        zip.reset();
        // The FTP reply comes first, then the medium's read error. A file the medium reports as
        // absent, with no native path and no message, reads as "Archivelement nicht mehr
        // vorhanden".
        error = !file.message.isEmpty()         ? u"FTP-"_s + file.message
                : !file.readError.isEmpty()     ? file.readError
                : status == TZipStatus::Missing ? u"Archivelement nicht mehr vorhanden"_s
                                                : ZipStatusText(status);
    }
    m_open.insert(place, zip);
    m_errors.insert(place, error);
    return {zip.get(), error, false};
}

} // namespace cv
