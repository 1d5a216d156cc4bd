/*
 * Runs the queued backup jobs. SpoolerRun sets up progress, priority, the shutdown screen and the
 * version store. It then repeats ProcessQueuePass until a read of the settings finds no spooler
 * entries. At the end it saves the store, sends the report, plays the finish sound and carries out
 * the exit action. Each pass drops repeated job-and-mask entries, counts the targets that will run
 * and calls RunJob for each entry before deleting it. Shared state lives in TRunState:
 * targetsPlanned and targetsDone feed OverallPercent, and abortRequested is checked between steps
 * to stop early.
 */
#include "executor/spooler/spooler.h"

#include "executor/media/mediumhandler.h"
#include "executor/reports/runreport.h"
#include "executor/run/executor.h"
#include "executor/run/exitaction.h"
#include "executor/run/priority.h"
#include "executor/run/progress.h"
#include "executor/run/signalwatcher.h"
#include "executor/run/sound.h"
#include "executor/spooler/spoolerscreens.h"
#include "executor/target/leftovers.h"
#include "executor/target/targetrun.h"
#include "jobmodel/filecollection.h"
#include "jobmodel/folderwalk.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/launch.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/wait.h"
#include "records/versionstore.h"
#include "support/comnutil.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"
#include "support/quickdatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <exception>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

QDateTime now()
{
    return platform::Clock::current().now();
}

bool hasFields(const TSpoolerEntry& entry, int count)
{
    // Counts the '-'-separated fields of the value name; "a-b-c-d" has 4.
    return entry.valueName.split(u'-').size() == count;
}

// A job name that names a file outside the job folder is never run.
bool isPlainJobName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'\\') && !name.contains(u'/');
}

// An entry that names a plain job whose file is there (the pass reads it).
bool namesJobFile(const TSpoolerEntry& entry, const QString& jobFile)
{
    // The existence check comes last, so a malformed entry costs no file-system call.
    return IsWellFormedEntry(entry) && isPlainJobName(entry.jobName) && platform::isExistingFile(jobFile);
}

// Target t of `job` runs for this entry: mask, media set, the target's own
// switch, and the advisor rule.
bool targetTakesPart(const TRunState& state, const TIniFile& job, const QString& mask, int trigger, int target)
{
    // The mask holds one character per target, with target 1 at index 0. A mask of the wrong
    // length rules out every target.
    if (mask.size() != TargetMaskLength || mask.at(target - 1) != u'1')
        return false;
    if (!state.mediaTable[target].enabled)
        return false;
    const QString section = TargetSection(target);
    if (!job.ReadBool(section, jobkey::Enabled, false))
        return false;
    // An advisor-triggered entry skips a target whose section sets IgnoreAdvisor; other triggers
    // ignore that key.
    return !(trigger == stAdvisor && job.ReadBool(section, jobkey::IgnoreAdvisor, false));
}

// Every job runs a full backup next time: after the version store was
// lost, copies that an update run would leave alone have no records.
void forceFullRuns(const QString& jobFolder)
{
    // When the native path is empty, no job file is touched.
    const QString native = platform::toNativePath(jobFolder);
    if (native.isEmpty())
        return;
    const QStringList jobs = QDir(native).entryList({u"*.cvj"_s}, QDir::Files);
    for (const QString& name : jobs) {
        TIniFile job(QDir(native).filePath(name));
        // General gets ForceExecution, and so does each target section that is present. Target
        // sections missing from the file are not created.
        job.WriteBool(jobsec::General, jobkey::ForceExecution, true);
        for (int t = 1; t <= TargetCount; ++t) {
            if (job.SectionExists(TargetSection(t)))
                job.WriteBool(TargetSection(t), jobkey::ForceExecution, true);
        }
        // Each job's changes are written back before the next job file is opened.
        job.UpdateFile();
    }
}

// Opens the version store for this run's records. Damaged files are
// replaced by their .~bak copies; when nothing can be read, a new store
// is started. Either way every job saves all its files once, so that no
// copy lacks its record and no backup is refused.
bool openVersionStore(TExecutor& e, TQuickDatabase& store)
{
    store.RemoveLeftovers();
    if (store.Open()) {
        // The backup copies are one save older: records of that save may
        // be missing, so every job saves all its files once.
        if (store.RecoveredOnOpen()) {
            e.AddProtocolLine(TProtocolLevel::Error,
                              u"Protokolldaten waren beschädigt, die Sicherungskopie wird verwendet"_s);
            e.AddProtocolLine(TProtocolLevel::Error, u"Alle Aufträge werden vollständig gesichert"_s);
            forceFullRuns(e.State().jobFolder);
            store.Save();
        }
        store.BeginUpdate();
        return true;
    }
    // A missing name or a folder that cannot be created is not a damaged store, so no renewal is
    // tried. SpoolerRun reports the false result and stops the run.
    if (store.LastError() == TQuickDatabase::errNoName || store.LastError() == TQuickDatabase::errCreateDir)
        return false;
    e.AddProtocolLine(TProtocolLevel::Error, u"Beim Lesen der Protokolldaten ist ein Fehler aufgetreten ("_s
                                                 + QString::number(store.LastError()) + u')');
    e.AddLastSystemError();
    e.AddProtocolLine(TProtocolLevel::Error, u"Protokolldaten werden neu angelegt"_s);
    e.AddProtocolLine(TProtocolLevel::Error, u"Alle Aufträge werden vollständig gesichert"_s);
    forceFullRuns(e.State().jobFolder);
    // When renewal fails too, SpoolerRun gets false, reports the error and sets the abort flag.
    if (!store.Renew())
        return false;
    store.BeginUpdate();
    return true;
}

bool defaultStartJobMonitor()
{
    const QString path = ProgramFolder() + JobMonitorProgramName;
    // Only where a job monitor is installed beside us.
    if (!QFileInfo(path).isExecutable())
        return false;
    return LaunchProgram(path, QString());
}

} // namespace

bool IsWellFormedEntry(const TSpoolerEntry& entry)
{
    // A well-formed value name has four '-'-separated fields. The third must be exactly
    // TargetMaskLength long, and the fourth a non-empty run of ASCII digits, so a trigger field
    // "3" passes and "3a" does not.
    const QStringList fields = entry.valueName.split(u'-');
    if (fields.size() != 4 || fields.at(2).size() != TargetMaskLength)
        return false;
    const QString& trigger = fields.at(3);
    return !trigger.isEmpty() && std::all_of(trigger.cbegin(), trigger.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
}

int OverallPercent(int targetsPlanned, int& targetsDone, int targetPercent)
{
    // targetsDone is clamped through the reference, so after the call the caller's count is at
    // most the plan.
    if (targetsDone > targetsPlanned)
        targetsDone = targetsPlanned;
    // With no planned targets, -1 tells the caller to show nothing.
    if (targetsPlanned <= 0)
        return -1;
    const int p = qBound(0, targetPercent, 100);
    // Each target gets an equal integer share. With 3 planned the share is 33, so target 2 at 50 %
    // gives part 50*33/100 = 16 and a result of 16 + 33*1 = 49.
    const int share = 100 / targetsPlanned;
    const int part = p * share / 100;
    // part reaches 100 only with one planned target at 100 %, and that case returns -1, so no
    // update is made.
    if (part == 100)
        return -1;
    // Integer shares can add up to less than 100 (3 × 33 = 99). When targetsDone is at the plan,
    // part plus the done shares can pass 100, and qMin caps the result.
    return qMin(100, part + share * targetsDone);
}

void SetTotalProgress(TExecutor& executor, int targetPercent)
{
    TRunState& s = executor.State();
    const int overall = OverallPercent(s.targetsPlanned, s.targetsDone, targetPercent);
    if (overall < 0)
        return;
    executor.Progress().SetTotalProgress(overall);
    // Notifications go out only at multiples of 10, once per value and not in shutdown mode. While
    // lastNotifiedPercent holds its initial 0, an overall of 0 is not sent.
    if (!s.shutdownMode && overall % 10 == 0 && overall != s.lastNotifiedPercent) {
        s.lastNotifiedPercent = overall;
        executor.Notify(ncProgress, overall);
    }
}

TSpooler::TSpooler(TSpoolerServices services) : m_services(std::move(services))
{
    // Each missing service gets its default, so a caller can replace any one of them and leave the
    // rest.
    if (!m_services.runTarget)
        m_services.runTarget = &RunTarget;
    if (!m_services.runReport)
        m_services.runReport = MakeRunReportSender();
    if (!m_services.priority)
        m_services.priority = MakePriorityControl();
    if (!m_services.startJobMonitor)
        m_services.startJobMonitor = &defaultStartJobMonitor;
}

TSpooler::~TSpooler() = default;

void TSpooler::SpoolerRun(TExecutor& e)
{
    TRunState& s = e.State();
    TFoundation& settings = e.Settings();
    const TExecOptions& o = s.options;

    // The target runs report their own percentage; the overall one is ours.
    SetTargetProgressFunction(&SetTotalProgress);

    // 1-3
    e.SetPresence(TPresence::Spooler, true);
    // Taken before the run starts, so the finish-sound rule measures the whole run.
    const QDateTime spoolerStart = now();
    if (o.highPrio)
        m_services.priority->Raise();
    int exitAction = SpoolerExitAction(settings);
    // The shutdown mode silences the progress notifications and, after a stop, makes the end of
    // the run restart the job monitor.
    s.shutdownMode = IsShutdownExitAction(exitAction);

    // 4
    TShutdownScreen& screen = ShutdownScreen();
    const bool withShutdownScreen = s.shutdownMode && o.showShutdownScreen;
    if (withShutdownScreen) {
        // The shutdown screen takes the place of the extended progress display, so that option is
        // switched off in the run state for this run.
        s.options.progressEx = false;
        screen.MinimiseAllWindows();
        screen.ShowShutdownScreen();
    }

    // 5-8
    e.AddProtocolLine(TProtocolLevel::Other, u"Spooler Version: "_s + s.programVersion);
    e.AddProtocolLine(TProtocolLevel::History, u"Anstehende Aufträge werden ausgeführt"_s);
    s.runReport.append(u"Datensicherung gestartet: "_s + RunReportTimeText(now()));
    s.runReport.append(QString());
    if (!s.adminRights)
        e.AddProtocolLine(TProtocolLevel::Other, u"Eingeschränktes Benutzerkonto wird verwendet"_s);
    // Only the first character of the temp path, its drive letter in Windows form, goes to
    // FreeDiskSpace. No temp path gives -1, which is logged as 0.
    const qint64 tempFree = o.tempPath.isEmpty() ? -1 : FreeDiskSpace(o.tempPath.at(0));
    e.AddProtocolLine(TProtocolLevel::Other, u"Freier Speicherplatz für temporäre Speicheroperationen: "_s
                                                 + FormatSize(qMax<qint64>(0, tempFree)));

    // 9: a signal that came during the start-up must not be forgotten here.
    if (TSignalWatcher::LastSignal() == 0)
        s.abortRequested = false;
    e.Progress().ShowProgress();
    e.ProcessEvents();

    // 10-12
    const std::unique_ptr<TQuickDatabase> storeObject = NewVersionStore(e.ArchivesFolderNative());
    TQuickDatabase& store = *storeObject;
    bool storeOpen = false;
    bool storeSaveFailed = false;
    RemoveDataFolderLeftovers(e);
    // The first job's collection starts on its own thread here, so the walk runs while
    // openVersionStore reads the store.
    prefetchFirstJob(e);
    // On failure the abort flag skips the queue, and the entries stay in the settings because no
    // pass deletes them.
    if (!openVersionStore(e, store)) {
        const QString text =
            u"Beim Lesen der Protokolldaten ist ein Fehler aufgetreten ("_s + QString::number(store.LastError()) + u')';
        e.AddProtocolLine(TProtocolLevel::Error, text);
        e.AddLastSystemError();
        e.Messages().ShowMessageBox(text + u'.');
        s.abortRequested = true;
    }
    e.FlushProtocol();

    if (s.abortRequested) {
        e.AddProtocolLine(TProtocolLevel::Error, u"Ausführung anstehender Aufträge abgebrochen"_s);
    } else {
        // 13
        storeOpen = true;
        // The store is published in the run state for the target runs and for ProcessQueuePass's
        // intermediate saves. It is cleared again before Close.
        s.versionStore = &store;
        QList<TSpoolerEntry> working = ReadSpoolerEntries(settings);
        // Any OS major version other than 6 empties the working list. No pass runs, so the entries
        // stay in the settings.
        if (s.osMajorVersion != 6) {
            working.clear();
            e.AddProtocolLine(TProtocolLevel::Error,
                              u"Nicht unterstützte Betriebssystemversion: x"_s + QString::number(s.osMajorVersion));
            e.Notify(ncTargetFailed);
        }
        // Entries added while a pass runs are picked up by the next read. The loop ends when a
        // read finds none or a stop was requested.
        while (!working.isEmpty()) {
            ProcessQueuePass(e, working);
            RemovePoolFolders(e);
            e.ProcessEvents();
            if (s.abortRequested)
                break;
            working = ReadSpoolerEntries(settings);
            if (!working.isEmpty())
                e.Progress().SetTotalProgress(0);
        }
    }

    // 14-15
    m_prefetch.Cancel();
    s.runReport.append(QString());
    s.runReport.append(u"Datensicherung beendet: "_s + RunReportTimeText(now()));
    if (storeOpen) {
        // EndUpdate writes the run's records. A failure is reported only after the progress
        // display and the shutdown screen are gone.
        if (!store.EndUpdate())
            storeSaveFailed = true;
        s.versionStore = nullptr;
        store.Close();
    }

    // 16-17
    e.SetPresence(TPresence::Spooler, false);
    e.Progress().HideProgress();
    if (withShutdownScreen && screen.IsShutdownScreenShown())
        screen.FadeOutShutdownScreen();

    // 18-19
    if (storeSaveFailed) {
        const QString text = u"Beim Schreiben der Protokolldaten ist ein Fehler aufgetreten ("_s
            + QString::number(store.LastError()) + u')';
        e.AddProtocolLine(TProtocolLevel::Error, text);
        e.AddLastSystemError();
        e.Messages().ShowMessageBox(text + u'.');
        // A failed save counts as a stop, which skips the finish sound and the exit action below.
        s.abortRequested = true;
    }
    // The stored exit action is reset whether or not the run was stopped.
    ResetSpoolerExitAction(settings);

    // 20
    if (RunReportWanted(o.emailReportLevel, s.anyTargetFailed))
        m_services.runReport->SendRunReport(e);

    // 21
    if (o.finishSound >= 1 && !s.abortRequested && spoolerStart.secsTo(now()) / 60 >= o.finishSound) {
        // The sound plays only when the run took at least finishSound minutes. With 10, a run of 9
        // min 59 s stays silent, because secsTo/60 truncates to 9.
        SoundPlayer().PlaySound(FinishSoundName);
        platform::pumpWait(m_services.finishSoundPauseMs, &s.abortRequested);
    }

    // 22
    if (o.highPrio)
        m_services.priority->Restore();

    // 23: the inhibitors go first, or our own lock would block the action.
    if (!s.abortRequested) {
        e.EndBusy();
        // TakeRebootForced may replace the planned exit action with the value it returns.
        exitAction = TakeRebootForced(settings.StorePath(), settings.AppFirm(), exitAction);
        CarryOutExitAction(e, exitAction);
    }

    // 24: the shutdown this run interrupted had ended the job monitor too.
    if (s.abortRequested && s.shutdownMode) {
        m_services.startJobMonitor();
        if (IsExitActionDuringShutdown(exitAction))
            e.Messages().ShowMessageBox(
                u"Das System ist zu diesem Zeitpunkt eventuell instabil, da bereits der Vorgang des Herunterfahrens "
                u"eingeleitet wurde und wichtige Systemdienste, Gerätetreiber und andere Programme nicht mehr "
                u"verfügbar sein können."_s);
    }
}

void TSpooler::ProcessQueuePass(TExecutor& e, QList<TSpoolerEntry> working)
{
    TRunState& s = e.State();
    TFoundation& settings = e.Settings();

    // 2: a second entry for the same job and mask waits for the next pass.
    QSet<QString> seen;
    // Duplicates are removed only from this pass's list. DeleteSpoolerEntry is not called for
    // them, so the next ReadSpoolerEntries returns them.
    for (auto it = working.begin(); it != working.end();) {
        if (hasFields(*it, 4)) {
            const QString key = it->jobName + u'-' + it->targetMask;
            if (seen.contains(key)) {
                it = working.erase(it);
                continue;
            }
            seen.insert(key);
        }
        ++it;
    }

    // 3
    s.targetsPlanned = 0;
    s.targetsDone = 0;
    for (const TSpoolerEntry& entry : std::as_const(working)) {
        if (!IsWellFormedEntry(entry) || !isPlainJobName(entry.jobName))
            continue;
        const TIniFile job(JobFilePath(s.jobFolder, entry.jobName));
        for (int t = 1; t <= TargetCount; ++t) {
            if (targetTakesPart(s, job, entry.targetMask, entry.trigger, t))
                ++s.targetsPlanned;
        }
    }

    // 4
    const qsizetype count = working.size();
    // count is fixed before the loop, since the list does not change inside it.
    for (qsizetype i = 0; i < count; ++i) {
        // An entry that has not started stays queued when the run is stopped
        // (a signal may arrive while events run between entries).
        if (s.abortRequested)
            return;
        const TSpoolerEntry& entry = working.at(i);
        const QString jobFile = JobFilePath(s.jobFolder, entry.jobName);
        if (namesJobFile(entry, jobFile)) {
            // A job file that is a FIFO, a device or too large is never read;
            // a damaged one is named instead of running as an empty job.
            const QString defect = JobFileDefect(TIniFile(jobFile));
            if (defect.isEmpty())
                RunJob(e, jobFile, entry.targetMask, entry.trigger);
            else
                e.AddProtocolLine(TProtocolLevel::Error,
                                  u"Auftrag "_s + Quoted(entry.jobName) + u" übersprungen: "_s + defect);
        }
        // The entry is deleted after its job ran, and also when the job was skipped, so a bad
        // entry does not come back in the next pass. When the stop check above returns first, the
        // entry stays queued.
        DeleteSpoolerEntry(settings, entry.valueName);
        if (s.abortRequested)
            return;
        e.ProcessEvents();
        // Intermediate saves happen only after entries other than the first and the last, and only
        // when the store was modified. The store after the last entry is written by EndUpdate in
        // SpoolerRun.
        if (i > 0 && i < count - 1 && s.versionStore && s.versionStore->Modified())
            s.versionStore->Save();
        if (i < count - 1)
            e.Notify(ncEntryDone);
    }

    // 5
    if (!s.abortRequested && !s.progressWindowFailed) {
        // Fills both bars at the end of a complete pass; a stopped pass returns before this point.
        e.Progress().SetFileProgress(QString(), 1, 1);
        e.Progress().SetTotalProgress(100);
    }
}

QList<TListedFile> SelectionOf(const QList<TFileEntry>& collected)
{
    // Keeps the walk's folder order, which the target runs use to copy folder by folder.
    QList<TListedFile> selection;
    selection.reserve(collected.size());
    for (const TFileEntry& f : collected)
        selection.append(TListedFile{f.path, f.value, f.size, f.lastWriteNs});
    return selection;
}

void TSpooler::prefetchFirstJob(TExecutor& e)
{
    const QList<TSpoolerEntry> queued = ReadSpoolerEntries(e.Settings());
    if (queued.isEmpty())
        return;
    // Only the first queued entry is prefetched. Take in RunJob compares the job file and drops
    // the prefetch when another job comes first.
    const QString jobFile = JobFilePath(e.State().jobFolder, queued.first().jobName);
    // Only a job file the pass will read: a FIFO or a damaged file is not.
    if (namesJobFile(queued.first(), jobFile) && JobFileDefect(TIniFile(jobFile)).isEmpty())
        m_prefetch.Start(jobFile, now());
}

void TSpooler::RunJob(TExecutor& e, const QString& jobFile, const QString& targetMask, int trigger)
{
    TRunState& s = e.State();
    TProgressDisplay& progress = e.Progress();
    const QString jobName = JobNameFromPath(jobFile);

    // 1-2
    progress.SetJobText(jobName, u"wurde gestartet"_s);
    QList<int> targets;
    {
        const TIniFile job(jobFile);
        for (int t = 1; t <= TargetCount; ++t) {
            if (!targetTakesPart(s, job, targetMask, trigger, t))
                continue;
            // A declined question drops the target and lowers targetsPlanned, clamped at 0, so the
            // overall percent is spread over the targets that run.
            if (job.ReadBool(TargetSection(t), jobkey::UserPrompt, false)) {
                const QString question = u"Soll der Backup-Auftrag "_s + Quoted(jobName)
                    + u" jetzt eine Datensicherung auf dem Medium "_s + Quoted(s.mediaTable[t].caption)
                    + u" erstellen?"_s;
                if (!e.Messages().AskYesNoTimed(question, s.options.userPromptTimeOut)) {
                    s.targetsPlanned = qMax(0, s.targetsPlanned - 1);
                    continue;
                }
            }
            targets.append(t);
        }
    }

    // 3
    if (targets.isEmpty()) {
        // When no target remains, the function returns before the JobBegin and JobEnd lines are
        // written.
        e.Messages().ShowMessageBox(u"Für den Auftrag "_s + Quoted(jobName)
                                    + u" ist momentan kein gültiges Sicherungsziel angegeben."_s);
        return;
    }

    // 4-5
    progress.SetJobText(jobName, u"ermittelt Dateien"_s);
    e.AddProtocolLine(TProtocolLevel::JobBegin, jobName);
    e.AddProtocolLine(TProtocolLevel::Other,
                      u"Ausführung des Auftrages "_s + Quoted(jobName) + u" wird vorbereitet"_s);
    s.selectedFiles.clear();
    // Names that the walk could not take are logged as errors, whether they come from the prefetch
    // or from the walk here.
    const auto unexpressible = [&e](const QString& nativePath) {
        e.AddProtocolLine(TProtocolLevel::Error, u"Dateiname kann nicht übernommen werden:"_s + ProtocolFileMark
                                                     + EscapeNameForProtocol(nativePath));
    };
    // Events keep running during the walk; a stop request ends it.
    const auto keepAlive = [&e, &s] {
        e.ProcessEvents();
        if (s.abortRequested) {
            // Both cancels are called, so that the collection and any folder walk inside it stop.
            CancelFileCollection();
            CancelFolderWalks();
        }
    };
    // Collected ahead for the first job: the job then starts when its
    // collection did, so that the next run's scan time is not later than
    // the look at any file.
    std::optional<TPrefetchedCollection> prefetched = m_prefetch.Take(jobFile, keepAlive);
    // With a prefetch, the job start is the moment the prefetch began, before the version store
    // was read, not the current time.
    const QDateTime jobStart = prefetched ? prefetched->started : now();
    {
        TCollectResult collected;
        if (prefetched) {
            for (const QString& nativePath : std::as_const(prefetched->unexpressible))
                unexpressible(nativePath);
            collected = std::move(prefetched->result);
            // Reset right after the move, so the rest of the prefetched structure is freed before
            // the targets run.
            prefetched.reset();
        } else {
            TCollectHooks hooks;
            hooks.unexpressibleName = unexpressible;
            hooks.progress = [&keepAlive](qint64, const QString&) { keepAlive(); };
            // Without a prefetch the walk runs here, and keepAlive is called on each of its
            // progress reports.
            CollectFiles(jobFile, cmTargetRun, collected, QDateTime(), hooks);
        }
        // Comes in folder order: the targets copy folder by folder.
        s.selectedFiles = SelectionOf(collected.files);
    }

    // 6
    if (!s.abortRequested && !s.selectedFiles.isEmpty()) {
        // With one target the job text is set once; with several, each target sets a text that
        // names its medium.
        if (targets.size() == 1)
            progress.SetJobText(jobName, u"wird ausgeführt"_s);
        for (const int t : std::as_const(targets)) {
            const QString caption = s.mediaTable[t].caption;
            if (targets.size() > 1)
                progress.SetJobText(jobName, u"wird auf Medium '"_s + caption + u"' ausgeführt"_s);
            e.AddProtocolLine(TProtocolLevel::History, u"Auftrag "_s + Quoted(jobName) + u" wird auf Medium "_s
                                                           + Quoted(caption) + u" ausgeführt"_s);
            // The start line reaches the day file before the target run begins.
            e.FlushProtocol();
            e.ProcessEvents();

            bool ok = false;
            // An exception from a target run is caught, so that target counts as failed and the
            // loop goes on with the next target.
            try {
                ok = m_services.runTarget(e, jobFile, t, jobStart);
                // LastBackupTime is written only for a target that succeeded without a stop
                // request.
                if (ok && !s.abortRequested)
                    e.Settings().WriteString(InfoSection, u"LastBackupTime"_s, EncodeHexTimeStamp(now()));
            } catch (const std::exception& ex) {
                qWarning("cvexec: target run %d: %s", t, ex.what());
                e.AddLastSystemError();
                e.Notify(ncTargetFailed);
                ok = false;
            } catch (...) {
                e.AddLastSystemError();
                e.Notify(ncTargetFailed);
                ok = false;
            }

            const QString result = u"Auftrag "_s + Quoted(jobName) + u" wurde auf Medium "_s + Quoted(caption)
                + u' ' + (ok ? u"ausgeführt"_s : u"fehlerhaft oder unvollständig ausgeführt"_s);
            if (ok) {
                e.AddProtocolLine(TProtocolLevel::Other, result);
            } else {
                e.AddProtocolLine(TProtocolLevel::Error, result);
                s.anyTargetFailed = true;
            }
            s.runReport.append(result);
            e.ProcessEvents();
            e.FlushProtocol();
            // On a stop the loop ends without counting this target as done.
            if (s.abortRequested)
                break;
            // targetsDone advances after each finished target, failed or not, so the next target's
            // percent starts above the shares already done.
            ++s.targetsDone;
        }
        if (!s.abortRequested)
            e.AddProtocolLine(TProtocolLevel::System,
                              u"Backup-Auftrag "_s + Quoted(jobName) + u" wurde ausgeführt"_s);
    }

    // 7: a stopped collection is no job without elements.
    if (s.selectedFiles.isEmpty() && !s.abortRequested) {
        const QString text = u"Der Auftrag "_s + Quoted(jobName) + u" enthält keine aktiven Elemente"_s;
        e.AddProtocolLine(TProtocolLevel::Error, text);
        e.Messages().ShowMessageTimed(text + u'.', s.options.userPromptTimeOut);
    }

    // 8
    e.AddProtocolLine(TProtocolLevel::JobEnd, u"%"_s);
    e.FlushProtocol();
}

} // namespace cv
