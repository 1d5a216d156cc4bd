/*
 * Runs one target of a job from start to end. run() resets the per-target counters, reads the
 * target's settings from the job file into a TTargetContext, and checks password, drive, mode,
 * medium and format. It waits for and sets up the medium, names the archive folder, removes
 * leftovers and lets the format's archive writer write. deliverAndFinish then adds folder icons,
 * delivers through the medium and records the run. Every path after the skip test leaves through
 * finish, which fills the outcome, releases the medium, runs the final batch command and writes
 * the job file.
 */
#include "executor/target/targetrun.h"

#include "executor/media/localmedia.h"
#include "executor/media/mediumhandler.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/batchcommands.h"
#include "executor/target/copywriter.h"
#include "executor/target/foldericons.h"
#include "executor/target/leftovers.h"
#include "executor/target/targetnaming.h"
#include "executor/target/targetrecords.h"
#include "executor/target/targetrun_context.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobenums.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "support/comnutil.h"
#include "support/foundation.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Set by SetTargetProgressFunction; while it is null, ReportTargetProgress reports to the
// executor's own progress.
TTargetProgressFn g_progress = nullptr;

// The folders a target's backup lies in, outermost first. A media folder
// that is the drive root gets no icon: the root is not ours to decorate.
TTargetFolders iconFolders(const TMediaSet& set, const QString& userFolder, const QString& categoryFolder,
                                 const TTargetContext& c)
{
    TTargetFolders folders =
        TargetFolderChain(QString(set.driveLetter) + u":\\"_s, set.folder, userFolder, categoryFolder);
    folders.category = c.category;
    folders.archiveFolder = c.archiveFolder;
    return folders;
}

// The common end of every target run.
class TargetRun
{
public:
    TargetRun(TExecutor& executor, const QString& jobFile, int target, const QDateTime& jobStart)
        : e(executor), s(executor.State()), m_jobFile(jobFile), m_target(target), m_jobStart(jobStart),
          m_job(jobFile)
    {
    }

    TTargetOutcome run();

private:
    TTargetOutcome fail(const QString& error)
    {
        if (!error.isEmpty())
            e.AddProtocolLine(TProtocolLevel::Error, error);
        return finish(false, false);
    }
    TTargetOutcome finish(bool success, bool stopFlag);
    bool refuseUnsupported(int mediaType, int format);
    TTargetOutcome deliverAndFinish(TTargetContext& c, const TTargetSettings& ts, const QString& categoryFolder);
    QString nameSuffix(TTargetContext& c);

    TExecutor& e;
    TRunState& s;
    QString m_jobFile;
    int m_target;
    QDateTime m_jobStart;
    QDateTime m_runStart;
    TIniFile m_job;
    std::unique_ptr<TMediumHandler> m_medium;
    std::unique_ptr<TTargetContext> m_context;
};

// The counts are read before the medium is released and the final command runs, so those later
// steps cannot change them.
TTargetOutcome TargetRun::finish(bool success, bool stopFlag)
{
    TTargetOutcome out;
    out.success = success;
    out.savedCount = int(s.savedFiles.size());
    out.savedBytes = s.savedBytes;
    out.errorCount = s.errorCount;
    // Only a failed run in shutdown mode that was not aborted by request stores a ShutdownError
    // stamp, the run's start time.
    if (!success && s.shutdownMode && !s.abortRequested.load())
        e.Settings().WriteString(u"Info"_s, u"ShutdownError"_s, EncodeHexTimeStamp(m_runStart));
    if (!success || stopFlag)
        e.Notify(ncTargetFailed);
    if (m_medium && m_context)
        m_medium->Release(*m_context);
    m_context.reset();
    m_medium.reset();
    // The final command runs on every exit through finish, failed ones included, and the job file
    // is written after it, so run-state and counter changes reach disk here.
    RunBatchCommand(e, m_job, jobkey::FinalCommand, false);
    RemovePoolFolders(e);
    if (IniStatus st = m_job.UpdateFile(); !st)
        e.AddProtocolLine(TProtocolLevel::Error, u"Auftragsdatei konnte nicht geschrieben werden: "_s + m_jobFile);
    e.FlushProtocol();
    return out;
}

bool TargetRun::refuseUnsupported(int mediaType, int format)
{
    // A medium or format no handler or writer knows is refused before
    // anything is written.
    m_medium = MakeMediumHandler(e, mediaType);
    if (!m_medium) {
        e.AddProtocolLine(TProtocolLevel::Error,
                          u"Zielmedium-Typ in dieser Version nicht unterstützt: "_s + MediaTypeName(mediaType));
        return true;
    }
    // This writer only tests the format and is dropped; run() makes the one that writes, while the
    // handler above stays in m_medium.
    if (!MakeArchiveWriter(format)) {
        e.AddProtocolLine(TProtocolLevel::Error,
                          u"Archivformat in dieser Version nicht unterstützt: "_s + FormatName(format));
        return true;
    }
    return false;
}

QString TargetRun::nameSuffix(TTargetContext& c)
{
    const QString section = TargetSection(m_target);
    if (c.extension == 2) {
        // The counter is raised and the job file written at once, so the new number stays even if
        // the run fails later; writeRunState gives it back when nothing was saved and it is at
        // least 2.
        const int counter = m_job.ReadInteger(section, jobkey::ExecCounter, 0) + 1;
        m_job.WriteInteger(section, jobkey::ExecCounter, counter);
        m_job.UpdateFile();
        return NameSuffix(2, m_jobStart, counter, 0);
    }
    const int generations = RotationGenerations(c.extension);
    if (generations == 0)
        return NameSuffix(c.extension, m_jobStart, 0, 0);
    // Each generation g is probed at targetFolder + jobName + suffix(g) + "\" + its file index
    // name; with #1 and #3 on the medium and #2 missing, " (#2)" is chosen.
    const int k = ChooseRotationGeneration(generations, [&](int g) {
        const QString base = c.targetFolder + c.jobName + NameSuffix(c.extension, m_jobStart, 0, g);
        const QString candidate = base + u'\\' + FileIndexName(c.format, c.jobName + NameSuffix(c.extension, m_jobStart, 0, g));
        return m_medium->EarlierBackupTime(c, candidate);
    });
    return NameSuffix(c.extension, m_jobStart, 0, k);
}

TTargetOutcome TargetRun::run()
{
    // 1
    m_runStart = platform::Clock::current().now();
    s.savedFiles.clear();
    s.savedBytes = 0;
    s.errorCount = 0;
    const qint64 atStart = s.selectedFiles.size();
    // Errors allowed, in per cent of the selected files and at least 1: 250 files at 10 give 25,
    // and 5 files at 10 give 0, so 1; a negative option counts as 0.
    const int errorLimit = int(qMax<qint64>(1, atStart * qMax(0, s.options.maxErrorFiles) / 100));
    ResetTargetFolderCache();

    // The spooler never runs a switched-off target; a caller that does
    // gets nothing written and no commands started.
    if (m_target >= 1 && m_target <= TargetCount
        && !ReadTargetSettings(m_job, m_target, s.mediaTable[m_target]).takesPart) {
        TTargetOutcome out;
        out.skipped = true;
        return out;
    }

    // 2
    RunBatchCommand(e, m_job, jobkey::StartCommand, true);

    // 3
    if (m_target < 1 || m_target > TargetCount)
        return fail(u"Ungültige Datenträgerzuordnung"_s);
    const TMediaSet& set = s.mediaTable[m_target];
    const TTargetSettings ts = ReadTargetSettings(m_job, m_target, set);
    m_context.reset(new TTargetContext{e, m_job});
    TTargetContext& c = *m_context;
    c.jobFile = m_jobFile;
    c.jobName = JobNameFromPath(m_jobFile);
    c.target = m_target;
    c.jobStart = m_jobStart;
    c.mediaSet = set;
    c.format = ts.format;
    c.mode = ts.mode;
    // Compression 1 maps to ZIP level 1, 2 to 5, and any other value to 9.
    c.zipLevel = ts.compression == 1 ? 1 : ts.compression == 2 ? 5 : 9;
    // Mode 3 always names by running counter, whatever extension is set.
    c.extension = ts.mode == 3 ? 2 : ts.extension;
    c.encrypted = ts.format >= 4 && ts.format <= 6;
    c.errorLimit = errorLimit;
    const QDateTime scanTime = ReadRunResult(m_job, TargetSection(m_target)).fileScanTime;
    c.referenceSeconds = WallClockSeconds(scanTime);

    // 4, 5
    if (c.encrypted && s.options.encryptionPassword.isEmpty())
        return fail(u"Kennwort für Datenverschlüsselung nicht vorhanden"_s);
    if (set.driveLetter == u'?')
        return fail(u"Ungültige Datenträgerzuordnung"_s);

    // 6
    if (ts.forceExecution || !scanTime.isValid() || c.referenceSeconds == 0) {
        // A forced run, a missing or invalid scan time, or zero reference seconds makes a full
        // backup: reference 0 and mode 2, except mode 3, which keeps its counter naming.
        e.AddProtocolLine(TProtocolLevel::History, u"Vollständige Datensicherung forciert"_s);
        c.referenceSeconds = 0;
        if (c.mode != 3)
            c.mode = 2;
    }

    // 7
    if (!IsTargetModeAccepted(set.mediaType, c.mode, c.extension))
        return fail(UpdateRuleFailedText());
    // Checked with the mode possibly changed above; refuseUnsupported logs its own error, so
    // finish is called directly.
    if (refuseUnsupported(set.mediaType, c.format))
        return finish(false, false);

    // 8
    QSet<QString> missing;
    for (const auto& [path, value] : m_job.ReadSectionValues(jobsec::Files)) {
        // An empty value or a nonzero number counts as on: "1" and "" are on, "0" and text that is
        // not a number are off.
        const bool on = value.trimmed().toInt() != 0 || value.trimmed().isEmpty();
        const QString native = platform::toNativePath(path);
        // An entry that is on but is not an existing regular file is logged and dropped from the
        // selection, without counting as an error.
        if (on && (native.isEmpty() || !QFileInfo(native).isFile())) {
            e.AddProtocolLine(TProtocolLevel::History, u"Beauftragte Datei nicht vorhanden:"_s + ProtocolFileMark + path);
            missing.insert(path);
        }
    }
    if (!missing.isEmpty())
        s.selectedFiles.removeIf([&](const TListedFile& f) { return missing.contains(f.path); });

    // 9
    e.AddProtocolLine(TProtocolLevel::Other,
                      ExecutionCodeText(set.mediaType, c.mode, c.format, c.extension, s.selectedFiles.size()));

    // 10
    c.category = m_job.ReadInteger(jobsec::General, jobkey::Category, 0);
    c.noFileReport = m_job.ReadBool(jobsec::General, jobkey::NoFileReport, false);

    // 11: relative folder, readiness, free space, target folder.
    QString categoryFolder;
    if (s.options.categoryGrouping) {
        // With grouping on, the category index must name an entry of categoryNames, or the target
        // fails.
        if (c.category < 0 || c.category >= s.categoryNames.size())
            return fail(u"Ungültige Kategorie: "_s + QString::number(c.category));
        categoryFolder = s.categoryNames.at(c.category);
    }
    c.relativeFolder =
        RelativeTargetFolder(set.folder, s.userFolder, categoryFolder, ts.forceAlternatePath, ts.alternatePath);
    c.medium = m_medium.get();
    m_medium->BeforeFirstWait(c);
    if (!WaitForMedium(c))
        return fail(u"Zielmedium \""_s + set.caption + u"\" nicht bereit"_s);
    // Free space or pool size, pool folder, the roots.
    if (!m_medium->SetUp(c))
        return finish(false, false);
    c.targetFolder = c.mediaBase + c.relativeFolder;

    // 12: no such mail program here; its data files fail one by one if locked.
    if (m_job.ReadBool(jobsec::General, jobkey::HandleOutlook, false))
        e.AddProtocolLine(TProtocolLevel::History,
                          u"Zugriff auf Microsoft Outlook-Datenbanken wurde erfolgreich geprüft"_s);

    // 13: copies keep the path without the drive, so two drives may collide.
    if (c.format == 2 || c.format == 5) {
        QSet<QChar> drives;
        for (const TListedFile& f : std::as_const(s.selectedFiles))
            drives.insert(f.path.isEmpty() ? QChar() : f.path.at(0));
        // With one drive letter no two paths can collide; for "C:\a\x.txt" and "D:\a\x.txt" both
        // rests are "\a\x.txt", and the second fails the target.
        if (drives.size() > 1) {
            QSet<QStringView> seen;
            for (const TListedFile& f : std::as_const(s.selectedFiles)) {
                const QStringView rest = QStringView(f.path).mid(f.path.indexOf(u':') + 1);
                if (seen.contains(rest))
                    return fail(u"Multiple Datei-Ressource:"_s + ProtocolFileMark + f.path);
                seen.insert(rest);
            }
        }
    }

    // 14
    c.archiveName = c.jobName + nameSuffix(c);
    c.archiveBase = c.targetFolder + c.archiveName;
    c.archiveFolder = c.finalRoot + c.PlaceOf(c.archiveBase) + u'\\';

    // Leftovers of killed runs are removed once the archive names are known and before the writer
    // starts.
    RemoveTargetLeftovers(c);

    // 16
    if (s.abortRequested.load())
        return finish(false, false);

    // 18
    std::unique_ptr<TArchiveWriter> writer = MakeArchiveWriter(c.format);
    // The same format already passed refuseUnsupported's test, so a writer is made here.
    writer->Write(c);
    if (s.abortRequested.load() || c.stopFlag) {
        // A stopped or aborted write records only the replaced copies; the run result and scan
        // time wait for the next run.
        RecordStoppedCopies(c);
        return finish(false, c.stopFlag);
    }

    return deliverAndFinish(c, ts, categoryFolder);
}

TTargetOutcome TargetRun::deliverAndFinish(TTargetContext& c, const TTargetSettings& ts, const QString& categoryFolder)
{
    const TMediaSet& set = c.mediaSet;
    // After writing: folder icons, for local media and the regular layout only.
    if (!ts.forceAlternatePath && set.mediaType != mtOptical && set.mediaType != mtFtp)
        AddTargetFolderIcons(e, iconFolders(set, s.userFolder, categoryFolder, c));

    // Upload, last burn.
    if (!m_medium->Deliver(c))
        return finish(false, c.stopFlag);
    // An abort during delivery skips the records, so the job file keeps its old scan time.
    if (s.abortRequested.load())
        return finish(false, c.stopFlag);

    // 20
    if (!RecordTargetRun(c, m_runStart))
        c.errorFlag = true;
    // The run succeeds only if no step set the context's error flag, a failed record included.
    return finish(!c.errorFlag, false);
}

} // namespace

void SetTargetProgressFunction(TTargetProgressFn function)
{
    g_progress = function;
}

void ReportTargetProgress(TExecutor& executor, int targetPercent)
{
    if (g_progress)
        g_progress(executor, targetPercent);
    else
        executor.Progress().SetTotalProgress(targetPercent);
}

TTargetOutcome RunTargetEx(TExecutor& executor, const QString& jobFile, int target, const QDateTime& jobStart)
{
    // A fresh TargetRun per call, so no medium, context or start time carries over from another
    // target.
    TargetRun run(executor, jobFile, target, jobStart);
    return run.run();
}

bool RunTarget(TExecutor& executor, const QString& jobFile, int target, const QDateTime& jobStart)
{
    return RunTargetEx(executor, jobFile, target, jobStart).success;
}

} // namespace cv
