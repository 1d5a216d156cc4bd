#include "executor/target/zipformats.h"

#include "archive/zipwriter.h"
#include "executor/media/mediumhandler.h"
#include "executor/run/executor.h"
#include "executor/target/executorsink.h"
#include "executor/target/targetnaming.h"
#include "executor/target/targetrun.h"
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "support/comnutil.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// `wholeTarget`: the archive is the target run's whole work, so its
// progress is the run's (the first half of it when an FTP upload follows).
TZipWriteSettings settingsOf(const TTargetContext& c, bool wholeTarget)
{
    TZipWriteSettings s;
    s.level = c.zipLevel;
    s.password = c.encrypted ? c.executor.State().options.encryptionPassword : QString();
    s.targetShare = wholeTarget ? (c.mediaSet.isFtp() ? 50 : 100) : 0;
    return s;
}

QStringList pathsOf(const QList<TListedFile>& files)
{
    QStringList paths;
    paths.reserve(files.size());
    for (const TListedFile& f : files)
        paths.append(f.path);
    return paths;
}

bool archiveExists(const QString& archivePath)
{
    const QString native = platform::toNativePath(archivePath);
    return !native.isEmpty() && QFileInfo(native).isFile();
}

// Writes one archive into its place, through the pool's admission when the
// medium asks for it; records its sources in the pool index. False when
// the archive did not get into its place after it was written.
bool writeArchive(TTargetContext& c, const QStringList& files, const QString& archivePath,
                  const TZipWriteSettings& settings, TZipWriteResult& result)
{
    TExecutor& e = c.executor;
    TRunState& s = e.State();
    const QString writePath = ArchiveWritePath(c, archivePath);
    TExecutorArchiveSink sink(e);
    result = WriteZipArchiveEx(sink, files, writePath, settings);
    if (s.abortRequested.load())
        return true;
    switch (PlaceArchive(c, writePath, archivePath)) {
    case TPlacement::Placed:
        break;
    case TPlacement::NotAdmitted:
        // The medium is full for good: the whole run stops.
        ForgetSavedFiles(s, files);
        c.errorFlag = true;
        s.abortRequested = true;
        return false;
    case TPlacement::Failed:
        s.errorCount += ForgetSavedFiles(s, files);
        result.ok = false;
        c.errorFlag = true;
        return false;
    }
    if (archiveExists(archivePath)) {
        for (const QString& file : files)
            RecordPoolEntry(c, file, archivePath);
    }
    return true;
}

} // namespace

QList<TListedFile> SelectForZip(const TTargetContext& c, const QList<TListedFile>& selectedFiles)
{
    const int type = c.mediaSet.mediaType;
    const bool direct = type == mtHardDisk || type == mtRemovable || type == mtNetwork;
    const bool repeatingName = c.extension != 1 && c.extension != 2 && c.extension != 6;
    if (c.mode == 2 || (c.mode == 1 && direct && repeatingName))
        return selectedFiles;
    QList<TListedFile> newer;
    for (const TListedFile& f : selectedFiles) {
        if (f.value > c.referenceSeconds)
            newer.append(f);
    }
    return newer;
}

QString ZipArchivePath(const QString& archiveBase, const QString& archiveName, bool encrypted)
{
    return archiveBase + u'\\' + archiveName + (encrypted ? u".zep"_s : u".zip"_s);
}

QString ZipTreeArchivePath(const QString& archiveBase, const QString& sourceFile, bool encrypted)
{
    return archiveBase + u'\\' + FolderWithoutDrive(sourceFile) + u"_content"_s
           + (encrypted ? u".zep"_s : u".zip"_s);
}

void WriteSingleZip(TTargetContext& c)
{
    TExecutor& e = c.executor;
    TRunState& s = e.State();
    const QList<TListedFile> selection = SelectForZip(c, s.selectedFiles);
    if (selection.isEmpty())
        return;
    const QString archivePath = ZipArchivePath(c.archiveBase, c.archiveName, c.encrypted);
    TZipWriteResult result;
    writeArchive(c, pathsOf(selection), archivePath, settingsOf(c, true), result);
    // A skipped file fails the run like a failed copy does, not only the
    // counts.
    if (!result.ok || result.failedFiles > 0)
        c.errorFlag = true;
    if (s.abortRequested.load())
        return;
    c.contentListPath = archivePath;
    // A header must not send the restore to an archive that was never written.
    if (archiveExists(archivePath))
        WriteRestoreHeader(c);
}

void WriteZipTree(TTargetContext& c)
{
    TExecutor& e = c.executor;
    TRunState& s = e.State();
    c.contentListPath = c.archiveBase + u"\\"_s + ContentListName;
    if (c.mode == 1 && !LoadContentList(c))
        return;
    const QList<TListedFile> selection = SelectForZip(c, s.selectedFiles);
    if (selection.isEmpty())
        return;

    // Groups by folder, the folders in order without regard to case (exact
    // case only breaks ties: two folders may differ in case alone).
    QList<QString> folders;
    QHash<QString, QStringList> groups;
    for (const TListedFile& f : selection) {
        const QString folder = FolderOfPath(f.path);
        auto it = groups.find(folder);
        if (it == groups.end()) {
            folders.append(folder);
            it = groups.insert(folder, {});
        }
        it->append(f.path);
    }
    std::stable_sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        const int ci = a.compare(b, Qt::CaseInsensitive);
        return ci != 0 ? ci < 0 : a < b;
    });

    const TUserFolders userFolders{s.profilePath, s.appDataPath, s.localAppDataPath};
    const TZipWriteSettings settings = settingsOf(c, false);
    for (qsizetype g = 0; g < folders.size(); ++g) {
        if (s.abortRequested.load())
            break;
        const QStringList& files = groups.value(folders.at(g));
        const QString archivePath = ZipTreeArchivePath(c.archiveBase, files.first(), c.encrypted);
        TZipWriteResult result;
        writeArchive(c, files, archivePath, settings, result);
        if (result.ok) {
            const QSet<QString> missing(result.missingFiles.begin(), result.missingFiles.end());
            const QString place = c.PlaceOf(archivePath);
            for (const QString& file : files) {
                if (!missing.contains(file))
                    c.content.AddEntry(ContentSourceOf(file, userFolders), place);
            }
        }
        if (!result.ok || result.failedFiles > 0)
            c.errorFlag = true;

        e.ProcessEvents();
        if (s.errorCount >= c.errorLimit && s.errorCount > 0) {
            e.AddProtocolLine(TProtocolLevel::History, u"Maximale Anzahl Fehler erreicht, Vorgang wird abgebrochen"_s);
            c.stopFlag = true;
        }
        if (s.abortRequested.load() || c.stopFlag)
            break;
        // FTP: the upload is the second half of the bar.
        ReportTargetProgress(e, int((g + 1) * 100 / (folders.size() * (c.mediaSet.isFtp() ? 2 : 1))));
    }
    if (c.stopFlag || s.abortRequested.load())
        return;
    if (!s.savedFiles.isEmpty()) {
        WriteRestoreHeader(c);
        if (!c.content.Save(c.contentListPath)) {
            // Folder archives without their list cannot be restored.
            e.AddLastSystemError();
            e.AddProtocolLine(TProtocolLevel::Error,
                              u"Inhaltsverzeichnis konnte nicht gespeichert werden: "_s + c.contentListPath);
            c.errorFlag = true;
        }
        c.content.Clear(); // as the copy trees: not held through the version recording
    }
}

void TZipArchiveWriter::Write(TTargetContext& c)
{
    if (c.format == 3 || c.format == 6)
        WriteZipTree(c);
    else
        WriteSingleZip(c);
}

} // namespace cv
