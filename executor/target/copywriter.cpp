#include "executor/target/copywriter.h"

#include "archive/safecopy.h"
#include "executor/media/mediumhandler.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/mirrorcleanup.h"
#include "executor/target/targetnaming.h"
#include "executor/target/targetrun.h"
#include "executor/target/zipformats.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "platform/clock.h"
#include "platform/fileattributes.h"
#include "platform/filetimes.h"
#include "platform/paths.h"
#include "records/versionrecord.h"
#include "support/comnutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Folder created last in this target run (Windows form). Reset per run so a
// folder removed by an earlier run's clean-up is created again.
QString g_createdFolder;

// Windows form of a file's copy: the source path without its drive below
// the archive folder, under `name` (the source's or a short one).
QString targetOf(const TTargetContext& c, const QString& source, QStringView name, bool encrypted)
{
    QString target = c.archiveBase + u'\\' + FolderWithoutDrive(source);
    target.append(name);
    if (encrypted)
        target += u".pca"_s;
    return target;
}

bool statNative(const QString& nativePath, struct stat& st)
{
    return ::stat(QFile::encodeName(nativePath).constData(), &st) == 0;
}

void reportCopyFailure(TTargetContext& c, const TCopyOutcome& outcome, const QString& text)
{
    if (outcome.result == TCopyResult::Cancelled || c.executor.State().abortRequested.load())
        return;
    errno = outcome.error;
    c.executor.AddLastSystemError();
    c.executor.AddProtocolLine(TProtocolLevel::Error, text);
}

// The native folder of a file's copy, encoded; empty when the archive
// folder has no native form (the stat then finds nothing).
QByteArray copyFolderNative(const QString& archiveBaseNative, const QString& source)
{
    if (archiveBaseNative.isEmpty())
        return {};
    QString relative = FolderWithoutDrive(source);
    relative.replace(u'\\', u'/');
    return QFile::encodeName(archiveBaseNative + u'/' + relative);
}

// The modification times of the copies that an update run compares with
// their sources (nullopt: no copy), looked up on two threads for long
// lists: an update run that changes nothing spends most of its time here.
// Files newer than `referenceSeconds` are copied anyway and not looked up.
std::vector<std::optional<qint64>> copyTimes(const QList<TListedFile>& files, const QString& archiveBaseNative,
                                             bool encrypted, qint64 referenceSeconds)
{
    std::vector<std::optional<qint64>> times(size_t(files.size()));
    const auto lookUp = [&](qsizetype from, qsizetype to) {
        platform::FolderStat folderStat;
        QStringView folder;
        QByteArray folderNative, name;
        for (qsizetype i = from; i < to; ++i) {
            const TListedFile& file = files.at(i);
            if (file.value > referenceSeconds)
                continue;
            const qsizetype nameStart = file.path.lastIndexOf(u'\\') + 1;
            if (QStringView(file.path).left(nameStart) != folder) {
                folder = QStringView(file.path).left(nameStart);
                folderNative = copyFolderNative(archiveBaseNative, file.path);
            }
            const QStringView fileName = QStringView(file.path).mid(nameStart);
            platform::encodeNameInto(name, encrypted ? fileName.toString() + u".pca"_s : fileName);
            times[size_t(i)] = folderStat.modificationNs(folderNative, name);
        }
    };
    constexpr qsizetype kWorthAThread = 4096;
    const qsizetype half = files.size() >= kWorthAThread ? files.size() / 2 : files.size();
    std::thread second;
    if (half < files.size())
        second = std::thread(lookUp, half, files.size());
    lookUp(0, half);
    if (second.joinable())
        second.join();
    return times;
}

// The copy's own fstat of the source names size and time: no second stat.
void recordSavedFile(TTargetContext& c, const QString& source, const TCopyOutcome& copied)
{
    TRunState& s = c.executor.State();
    const bool known = copied.sourceSize >= 0;
    const qint64 size = known ? copied.sourceSize : 0;
    const quint64 fileTime = known ? FileTimeFromUnixNs(copied.sourceMtimeNs) : 0;
    s.savedFiles.append({source, fileTime, size});
    s.savedBytes += size;
}

// Throttled: processing events for each of 100,000 small files costs more
// than copying them.
void pumpEvents(TTargetContext& c, bool force = false)
{
    if (force || !c.eventPump.isValid() || c.eventPump.elapsed() >= 50) {
        c.executor.ProcessEvents();
        c.eventPump.restart();
    }
}

} // namespace

void ResetTargetFolderCache()
{
    g_createdFolder.clear();
}

bool EnsureTargetFolder(TTargetContext& c, const QString& sourceFile, const QString& targetFile)
{
    QString folder = FolderOfPath(targetFile);
    if (folder.startsWith(u"\\\\"_s))
        folder.remove(0, 2);
    if (folder == g_createdFolder)
        return true;
    c.executor.State().lastCreatedFolder = folder;
    const QString native = platform::toNativePath(folder);
    errno = 0;
    if (native.isEmpty() || !(QDir().mkpath(native) && QFileInfo(native).isDir())) {
        if (native.isEmpty())
            errno = ENOENT;
        c.executor.AddLastSystemError();
        c.executor.AddProtocolLine(TProtocolLevel::Error, u"Verzeichnis konnte nicht erstellt werden: "_s + folder);
        return false;
    }
    g_createdFolder = folder;
    const QString sourceFolder = FolderOfPath(sourceFile);
    if (sourceFolder.size() > 3) {
        // Only "hidden" is mirrored: a read-only folder on Linux would stop
        // the next copy into it, unlike the attribute it stands for.
        if (platform::isHidden(sourceFolder))
            platform::setHidden(folder, true);
        const QString ini = platform::toNativePath(sourceFolder + u"desktop.ini"_s);
        if (!ini.isEmpty() && QFileInfo(ini).isFile())
            CopyFileSafely(ini, native + u"desktop.ini"_s, nullptr);
    }
    return true;
}

bool CopyPlain(TTargetContext& c, const QString& source, const QString& target, TCopyOutcome* outcome)
{
    c.executor.State().lastProcessedFile = source;
    if (!EnsureTargetFolder(c, source, target))
        return false;
    const TCopyOutcome out = CopyFileSafely(platform::toNativePath(source), platform::toNativePath(target),
                                            &c.executor.State().abortRequested);
    if (outcome)
        *outcome = out;
    if (out.result == TCopyResult::Ok)
        return true;
    reportCopyFailure(c, out, u"Dateikopie konnte nicht erstellt werden:"_s + ProtocolFileMark + source);
    return false;
}

bool CopyEncrypted(TTargetContext& c, const QString& source, const QString& target, TCopyOutcome* outcome)
{
    TRunState& s = c.executor.State();
    s.lastProcessedFile = source;
    if (!EnsureTargetFolder(c, source, target))
        return false;
    const TCopyOutcome out = EncryptFileSafely(platform::toNativePath(source), platform::toNativePath(target),
                                               s.encipheredEngineKey, s.options.encryptionPassword,
                                               &s.abortRequested);
    if (outcome)
        *outcome = out;
    if (out.result == TCopyResult::Ok)
        return true;
    reportCopyFailure(c, out,
                      u"Verschlüsselte Dateikopie konnte nicht erstellt werden:"_s + ProtocolFileMark + source);
    return false;
}

void TCopyTreeWriter::Write(TTargetContext& c)
{
    TExecutor& e = c.executor;
    TRunState& s = e.State();
    const bool encrypted = c.format == 5;
    c.contentListPath = c.archiveBase + u"\\"_s + ContentListName;

    // Unchanged ".pca" copies would keep an old password while the header
    // names the new one: a changed password rewrites every copy.
    if (encrypted && c.mode != 2) {
        const auto header = ReadRestoreHeader(c.ArchiveFolderPhysical() + RestoreHeaderName);
        if (header && header->validation != PasswordValidation(s.options.encryptionPassword)) {
            c.rewriteAll = true;
            e.AddProtocolLine(TProtocolLevel::History,
                              u"Archivkennwort geändert, alle Dateien werden neu verschlüsselt"_s);
        }
    }

    const TUserFolders folders{s.profilePath, s.appDataPath, s.localAppDataPath};
    const bool directMedium = c.mediaSet.mediaType == mtHardDisk || c.mediaSet.mediaType == mtRemovable
                              || c.mediaSet.mediaType == mtNetwork;
    TMediumHandler* const medium = c.medium;
    const bool shortNames = medium && medium->ShortNames();
    // FTP: the upload is the second half of the bar.
    const qint64 scale = c.mediaSet.isFtp() ? 2 : 1;
    const QList<TListedFile> files = s.selectedFiles;
    const qint64 count = files.size();
    int lastPercent = -1;
    QElapsedTimer fileProgress;
    // The list comes folder by folder: folder parts are made once per
    // folder, each stat is relative to its folder, and a file costs its name
    // only.
    QString sourceFolder;          // Windows form, with "\"
    QByteArray sourceFolderNative; // encoded, with "/"
    QByteArray sourceName;
    platform::FolderStat sourceTimes;
    const QString archiveBaseNative = platform::toNativePath(c.archiveBase);
    const bool compareTimes = c.mode == 1 && directMedium && !c.rewriteAll;
    const std::vector<std::optional<qint64>> copiesSeen =
        compareTimes ? copyTimes(files, archiveBaseNative, encrypted, c.referenceSeconds)
                     : std::vector<std::optional<qint64>>();
    // The content lines are made at the end, and only when something was
    // saved: an update run without changes writes no list.
    std::vector<qint64> listedFiles;
    QHash<qint64, QString> shortNamed; // index -> the short name its copy got

    for (qint64 i = 0; i < count; ++i) {
        const TListedFile& file = files.at(i);
        const QString& source = file.path;
        if (!fileProgress.isValid() || fileProgress.elapsed() >= 20 || i + 1 == count) {
            e.Progress().SetFileProgress(source, i, count);
            fileProgress.restart();
        }
        const qsizetype nameStart = source.lastIndexOf(u'\\') + 1;
        if (QStringView(source).left(nameStart) != sourceFolder) {
            sourceFolder = source.left(nameStart);
            sourceFolderNative = QFile::encodeName(platform::toNativePath(sourceFolder));
        }
        QStringView name = QStringView(source).mid(nameStart);
        if (shortNames && c.targetFolder.size() + source.size() >= 240) {
            const qsizetype dot = name.lastIndexOf(u'.');
            const auto shortName =
                shortNamed.insert(i, QString::number(++c.shortNameCounter, 16).toUpper().rightJustified(4, u'0')
                                         + (dot >= 0 ? name.mid(dot).toString() : QString()));
            name = *shortName;
        }

        bool copy = c.mode == 2 || c.rewriteAll || file.value > c.referenceSeconds;
        if (!copy && compareTimes) {
            const std::optional<qint64> dst = copiesSeen[size_t(i)];
            if (!dst) {
                copy = true;
            } else {
                // The walk's facts; a list entry without them stats the source.
                std::optional<qint64> src;
                if (file.size >= 0) {
                    src = file.lastWriteNs;
                } else {
                    platform::encodeNameInto(sourceName, name);
                    src = sourceTimes.modificationNs(sourceFolderNative, sourceName);
                }
                if (src)
                    copy = qAbs(*src - *dst) >= 2000000000LL;
            }
        }
        const QString target = copy ? targetOf(c, source, name, encrypted) : QString();
        bool listed = true;
        if (copy && medium) {
            // Admitted before it enters the pool; a refused file is neither
            // copied nor listed.
            if (!medium->AcceptsPath(c, source, target)) {
                copy = listed = false;
            } else {
                struct stat src{};
                const qint64 size = file.size >= 0 ? file.size
                                    : statNative(platform::toNativePath(source), src) ? qint64(src.st_size)
                                                                                       : 0;
                if (!medium->Admit(c, size)) {
                    copy = listed = false;
                    c.stopFlag = true;
                }
            }
        }
        if (copy) {
            TCopyOutcome copied;
            const bool ok = encrypted ? CopyEncrypted(c, source, target, &copied)
                                      : CopyPlain(c, source, target, &copied);
            if (ok) {
                recordSavedFile(c, source, copied);
                RecordPoolEntry(c, source, target);
            } else {
                if (!s.abortRequested.load()) {
                    ++s.errorCount;
                    c.errorFlag = true;
                }
                // Listed only when an earlier copy is there to restore (a
                // pool holds this run's copies only: the medium may hold one).
                listed = !directMedium || QFileInfo::exists(platform::toNativePath(target));
            }
        }
        if (listed)
            listedFiles.push_back(i);

        pumpEvents(c);
        if (s.errorCount >= c.errorLimit && s.errorCount > 0) {
            e.AddProtocolLine(TProtocolLevel::History, u"Maximale Anzahl Fehler erreicht, Vorgang wird abgebrochen"_s);
            c.stopFlag = true;
        }
        if (s.abortRequested.load() || c.stopFlag)
            break;
        const int percent = int((i + 1) * 100 / (count * scale));
        // Few saved files: only even steps, so the display does not flicker.
        const bool show = percent == 100 / scale || s.savedFiles.size() >= 5 || percent % 2 == 0;
        if (show && percent != lastPercent) {
            ReportTargetProgress(e, percent);
            lastPercent = percent;
        }
    }
    if (c.stopFlag || s.abortRequested.load())
        return;

    if (!s.savedFiles.isEmpty()) {
        WriteRestoreHeader(c);
        if (c.mode == 1 && !LoadContentList(c))
            return;
        for (const qint64 i : listedFiles) {
            const QString& source = files.at(i).path;
            const auto shortName = shortNamed.constFind(i);
            const QStringView name = shortName != shortNamed.cend() ? QStringView(*shortName)
                                                                    : QStringView(source).mid(source.lastIndexOf(u'\\') + 1);
            c.content.AddEntry(ContentSourceOf(source, folders), c.PlaceOf(targetOf(c, source, name, encrypted)));
        }
        if (!c.content.Save(c.contentListPath)) {
            // A copy tree without its list cannot be restored.
            e.AddLastSystemError();
            e.AddProtocolLine(TProtocolLevel::Error,
                              u"Inhaltsverzeichnis konnte nicht gespeichert werden: "_s + c.contentListPath);
            c.errorFlag = true;
        }
        // A line per file is not kept through the version recording that
        // follows: with many files it would set the run's peak memory.
        c.content.Clear();
    }

    const int delay = s.options.mirrorCleanupDelay;
    if (!c.job.ReadBool(jobsec::General, jobkey::DisableAutoCleanup, false) && delay >= 0 && c.mode == 1
        && directMedium) {
        TMirrorCleanup cleanup;
        cleanup.contentListPath = c.contentListPath;
        cleanup.folders = folders;
        cleanup.delayDays = delay;
        cleanup.now = platform::Clock::current().now();
        cleanup.protocol = [&e](TProtocolLevel level, const QString& text) { e.AddProtocolLine(level, text); };
        RunMirrorCleanup(cleanup);
    }
}

std::unique_ptr<TArchiveWriter> MakeArchiveWriter(int format)
{
    if (format == 2 || format == 5)
        return std::make_unique<TCopyTreeWriter>();
    if (format == 1 || format == 3 || format == 4 || format == 6)
        return std::make_unique<TZipArchiveWriter>();
    return nullptr;
}

} // namespace cv
