/*
 * Reads and saves the options shown on a job's overview page. SaveJobOptions keeps a fixed order:
 * first the questions for an already executed job, then the name check, then the queue check and
 * replace question for a rename, then the rename itself. Only after that are the four [General]
 * keys written at the job's final path. Each early exit returns an outcome that carries the
 * unchanged path.
 */
#include "manager/model/joboptions.h"

#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "manager/model/runjob.h"
#include "support/comnutil.h"
#include "support/messagedisplay.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

// Two paths naming one file (a case-only rename on a file system that
// ignores case).
bool sameFile(const QString& nativeA, const QString& nativeB)
{
    // Paths on the same device with the same inode name one file. A failed stat on either path
    // gives false.
    struct stat a
    {
    };
    struct stat b
    {
    };
    return ::stat(QFile::encodeName(nativeA).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(nativeB).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

TSaveOptionsOutcome outcome(TSaveOptionsResult result, const QString& path, const QString& message = {})
{
    TSaveOptionsOutcome out;
    out.result = result;
    out.jobPath = path;
    out.message = message;
    return out;
}

// Renames over an existing job after "Ja": the old job is moved aside first
// and put back when the rename fails, so no job is lost on the way.
IniStatus replaceByRename(const QString& oldPath, const QString& newPath)
{
    const QString target = TIniFile::toNative(newPath);
    const QString aside = target + u".~replace"_s;
    // Any existing aside file is removed first so the rename below can use that name.
    QFile::remove(aside);
    if (!QFile::rename(target, aside))
        return IniStatus{false, u"Der vorhandene Auftrag kann nicht ersetzt werden: "_s + target};
    // Recorded before the rename. When the renamed job has no notes, the notes file left at the
    // new path by the replaced job is deleted below, so it does not attach to the renamed job.
    const bool sourceHasNotes = QFileInfo::exists(TIniFile::toNative(NotesFilePath(oldPath)));
    const IniStatus renamed = RenameJobFile(oldPath, newPath);
    if (!renamed) {
        // When the rename fails, the replaced job is moved back under its own name.
        QFile::rename(aside, target);
        return renamed;
    }
    QFile::remove(aside);
    if (!sourceHasNotes)
        QFile::remove(TIniFile::toNative(NotesFilePath(newPath)));
    return {};
}

} // namespace

TJobOptions ReadJobOptions(const QString& jobPath)
{
    const TIniFile job(jobPath);
    TJobOptions o;
    o.name = JobNameFromPath(jobPath);
    // The category defaults to 10, the same value as in TJobOptions.
    o.category = job.ReadInteger(jobsec::General, jobkey::Category, 10);
    o.ignoreAdvisor = job.ReadBool(jobsec::General, jobkey::IgnoreAdvisor, false);
    o.ignoreExclusions = job.ReadBool(jobsec::General, jobkey::IgnoreExclusions, false);
    o.noFileReport = job.ReadBool(jobsec::General, jobkey::NoFileReport, false);
    return o;
}

QString RenameExecutedQuestion()
{
    return u"Dieser Auftrag wurde bereits unter einem anderen Namen ausgeführt und Daten im gleichnamigen "
           u"Archiv "
           u"gesichert.\r\n\r\nSind Sie sicher, dass Sie den Auftrag umbenennen möchten?"_s;
}

QString CategoryExecutedQuestion()
{
    return u"Dieser Auftrag wurde bereits unter einer anderen Kategorie ausgeführt und Daten entsprechend "
           u"archiviert.\r\n\r\nSind Sie sicher, dass Sie die Kategorie ändern möchten?"_s;
}

TSaveOptionsOutcome SaveJobOptions(TFoundation& core, const QString& jobPath, int categoryOnOpening,
                                   const TJobOptions& options, TMessageDisplay& messages)
{
    // The name is trimmed, so "Alt " counts as "Alt". renamed compares with case, so a change only
    // in letter case still renames.
    const QString name = options.name.trimmed();
    const QString currentName = JobNameFromPath(jobPath);
    const bool renamed = name != currentName;

    {
        // The reader is scoped to this block, which ends before the file may be renamed.
        const TIniFile job(jobPath);
        if (!job.ReadString(jobsec::General, jobkey::Executed).isEmpty()) {
            // Both questions are asked only when Executed has a value. A change only in letter
            // case skips the rename question.
            if (name.compare(currentName, Qt::CaseInsensitive) != 0 &&
                !messages.AskYesNo(RenameExecutedQuestion()))
                return outcome(TSaveOptionsResult::Stopped, jobPath);
            if (options.category != categoryOnOpening && !messages.AskYesNo(CategoryExecutedQuestion()))
                return outcome(TSaveOptionsResult::Stopped, jobPath);
        }
    }

    const QString newPath = FolderOfPath(jobPath) + name + JobFileExtension;
    // A backslash in the name is refused, as is any path that IsValidJobPath rejects.
    if (name.contains(u'\\') || !IsValidJobPath(newPath))
        return outcome(TSaveOptionsResult::InvalidName, jobPath);

    QString path = jobPath;
    if (renamed) {
        // Both the old and the new name are checked, so neither a queued job nor one being
        // replaced is renamed.
        if (IsJobQueued(core, jobPath) || IsJobQueued(core, newPath)) {
            messages.ShowMessageBox(AlreadyQueuedText());
            return outcome(TSaveOptionsResult::Queued, jobPath);
        }
        const QString nativeNew = TIniFile::toNative(newPath);
        // On Linux "alt" beside "Alt" is another job: it is replaced only on "Ja".
        const bool otherJobThere =
            QFileInfo::exists(nativeNew) && !sameFile(nativeNew, TIniFile::toNative(jobPath));
        if (otherJobThere && !messages.AskYesNo(ReplaceJobQuestion()))
            return outcome(TSaveOptionsResult::Stopped, jobPath);
        const IniStatus moved =
            otherJobThere ? replaceByRename(jobPath, newPath) : RenameJobFile(jobPath, newPath);
        if (!moved)
            return outcome(TSaveOptionsResult::Failed, jobPath, moved.message);
        path = newPath;
    }

    // path is the new path after a rename. The status from UpdateFile decides between Saved and
    // Failed.
    TIniFile job(path);
    job.WriteInteger(jobsec::General, jobkey::Category, options.category);
    job.WriteBool(jobsec::General, jobkey::IgnoreAdvisor, options.ignoreAdvisor);
    job.WriteBool(jobsec::General, jobkey::IgnoreExclusions, options.ignoreExclusions);
    job.WriteBool(jobsec::General, jobkey::NoFileReport, options.noFileReport);
    const IniStatus written = job.UpdateFile();
    TSaveOptionsOutcome out =
        outcome(written ? TSaveOptionsResult::Saved : TSaveOptionsResult::Failed, path, written.message);
    // renamed is reported even when writing the keys failed, because the file has already been
    // moved.
    out.renamed = renamed;
    return out;
}

} // namespace cv::manager
