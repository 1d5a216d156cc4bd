/*
 * LoadContentList reads the target's content list into the context; on failure it logs the system
 * error and sets the context's error flag. WriteRestoreHeader first writes the restore header into
 * the content list's folder, or into the physical archive folder's when no list path is set. It
 * then writes a restore link to the archive folder in the media set's folder.
 */
#include "executor/run/executor.h"
#include "executor/target/targetrun_context.h"
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "support/comnutil.h"

#include <QDir>

using namespace Qt::StringLiterals;

// The restore metadata a target run writes beside its backup: the content
// list it updates, the restore header and the restore link.
namespace cv {

bool LoadContentList(TTargetContext& c)
{
    if (c.content.Load(c.contentListPath))
        return true;
    TExecutor& e = c.executor;
    e.AddLastSystemError();
    e.AddProtocolLine(TProtocolLevel::Error,
                      u"Inhaltsverzeichnis konnte nicht gelesen werden: "_s + c.contentListPath);
    c.errorFlag = true;
    return false;
}

void WriteRestoreHeader(TTargetContext& c)
{
    TExecutor& e = c.executor;
    const TRunState& s = e.State();
    const QString folder =
        FolderOfPath(c.contentListPath.isEmpty() ? c.ArchiveFolderPhysical() : c.contentListPath);
    const QString native = platform::toNativePath(folder);
    // A folder that cannot be created ends the method before the header, so no link is written
    // either.
    if (native.isEmpty() || !QDir().mkpath(native)) {
        e.AddLastSystemError();
        e.AddProtocolLine(TProtocolLevel::Error, u"Fehler bei RestoreHeader-Pfaderstellung: "_s + folder);
        return;
    }
    TRestoreHeader h;
    h.date = c.jobStart;
    h.jobName = c.jobName;
    h.category = c.category;
    h.format = c.format;
    h.mediaName = c.mediaSet.caption;
    h.mediaType = c.mediaSet.mediaType;
    h.archiveName = c.archiveName;
    h.multipart = c.multipart;
    h.restorePath = c.archiveFolder;
    h.fileIndex = FileIndexName(c.format, c.archiveName);
    h.computerName = s.computerName;
    h.userName = s.userName;
    h.systemId = s.systemId;
    // The password check value is filled only for encrypted formats; otherwise it stays empty.
    h.validation = c.encrypted ? PasswordValidation(s.options.encryptionPassword) : QString();
    h.folders = {s.profilePath, s.appDataPath, s.localAppDataPath};
    // A failed header write is logged, but the link is still written.
    if (!WriteRestoreHeaderFile(native, h))
        e.AddProtocolLine(TProtocolLevel::Error, u"Fehler bei Erstellung des Restore-Headers"_s);

    QString base = c.mediaSet.folder;
    // Trimming both ends makes "\Backups\" and "Backups" give the same link folder, such as
    // "T:\Backups\"; an empty media set folder leaves just the root.
    while (base.endsWith(u'\\'))
        base.chop(1);
    while (base.startsWith(u'\\'))
        base.remove(0, 1);
    // In the media set's folder beside the backups; for FTP below the FTP
    // path, where the restore looks for it.
    const QString root = c.mediaBase.isEmpty() ? QString(c.mediaSet.driveLetter) + u":\\"_s : c.mediaBase;
    const QString linkFolder = root + (base.isEmpty() ? base : base + u'\\');
    const QString linkNative = platform::toNativePath(linkFolder);
    if (linkNative.isEmpty() || !QDir().mkpath(linkNative)) {
        e.AddLastSystemError();
        e.AddProtocolLine(TProtocolLevel::Error, u"Fehler bei RestoreLink-Pfaderstellung: "_s + linkFolder);
        return;
    }
    if (!WriteRestoreLink(linkFolder, c.archiveFolder))
        e.AddProtocolLine(TProtocolLevel::Error, u"Fehler bei Erstellung des Restore-Headers"_s);
}

} // namespace cv
