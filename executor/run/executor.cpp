/*
 * Drives one run of the executor process. Run picks the mode from the first argument, then startUp
 * opens the settings store and fills the run state, dispatch hands control to the matching
 * routine, and the run ends orderly or, after an exception, abnormally. The spooler and advisor
 * presence flags in the settings store are shared with other processes: SetPresence stamps a
 * heartbeat before setting a flag, and the end paths clear only the flags this process held. A
 * refusal records an exit code and a reason, which Run returns and writes to standard error.
 * Helpers record archive index entries, file versions, summary lines and durations for the
 * routines.
 */
#include "executor/run/executor.h"

#include "executor/run/progress.h"
#include "executor/run/signalwatcher.h"
#include "executor/run/startsettings.h"
#include "jobmodel/exclusions.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/launch.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/specialfolders.h"
#include "platform/wait.h"
#include "records/archiveindex.h"
#include "records/versionrecord.h"
#include "support/crypts.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "support/quickdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <csignal>
#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// The eleven category names that startUp copies into the run state.
const QStringList kCategoryNames = {u"Bilder"_s,    u"Musik"_s,     u"Videos"_s,      u"Finanzen"_s,
                                    u"Dokumente"_s, u"Office"_s,    u"Projekte"_s,    u"Quellcodes"_s,
                                    u"Datenbanken"_s, u"Laufwerke"_s, u"Sonstige"_s};

// The spooler checks this against the one version it supports; every Linux
// system we build for counts as that version.
constexpr int kSupportedOsMajorVersion = 6;

// Only SIGINT and SIGTERM get a name; any other number shows as "Signal " followed by the number.
QString signalName(int signo)
{
    switch (signo) {
    case SIGINT:
        return u"SIGINT"_s;
    case SIGTERM:
        return u"SIGTERM"_s;
    default:
        return u"Signal "_s + QString::number(signo);
    }
}

// Writes the text as UTF-8 and flushes at once, so the output is not held in the stream's buffer.
void writeStderr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Removes every trailing backslash, so a folder ending in two backslashes loses both, and a path
// made only of backslashes becomes empty.
QString withoutTrailingBackslashes(QString path)
{
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path;
}

} // namespace

// Compares exactly against the switch constants; an argument that matches none gives rmNone, for
// which dispatch does nothing.
TRunMode RunModeFromArgument(const QString& argument)
{
    if (argument == execswitch::Spooler)
        return rmSpooler;
    if (argument == execswitch::AdvisorQueue)
        return rmAdvisorPass;
    if (argument == execswitch::CatchUp)
        return rmCatchUp;
    if (argument == execswitch::AdvisorQuery)
        return rmAdvisorQuery;
    if (argument == execswitch::TestMail)
        return rmTestMail;
    if (argument == execswitch::RestorePoint)
        return rmRestorePoint;
    if (argument == execswitch::ExecJob)
        return rmExecJob;
    return rmNone;
}

// Without a valid last-activity stamp, any set flag counts as stale, because a flag without a
// heartbeat is stale; with a stamp, PresenceFlagsStale decides. Both flags are always cleared
// together, and true tells the caller to announce a run end.
bool ClearStalePresence(TFoundation& settings, const QDateTime& now)
{
    const QDateTime last = LastActivity(settings);
    const bool flagged = SpoolerPresent(settings) || AdvisorPresent(settings);
    const bool stale = last.isValid() ? PresenceFlagsStale(settings, now) : flagged;
    if (!stale)
        return false;
    SetSpoolerPresent(settings, false);
    SetAdvisorPresent(settings, false);
    return true;
}

TExecutor::TExecutor(TExecutorServices services, TModeRoutines routines)
    : m_services(std::move(services)), m_routines(std::move(routines))
{
    // An empty settingsStore among the services means the default store.
    m_settings = m_services.settingsStore.isEmpty() ? std::make_unique<TFoundation>()
                                                    : std::make_unique<TFoundation>(m_services.settingsStore);
    ConfigureFoundation(*m_settings);
}

TExecutor::~TExecutor()
{
    // Run always ends itself; this only guards a caller that never ran it.
    releaseAll();
}

TMessageDisplay& TExecutor::Messages()
{
    // Falls back to the process-wide message display when no display service was given.
    return m_services.messages ? *m_services.messages : MessageDisplay();
}

void TExecutor::Notify(int code, int value)
{
    if (m_services.notifier)
        m_services.notifier->Notify(code, value);
}

void TExecutor::ProcessEvents()
{
    // Without an application object there is no event loop to pump.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

int TExecutor::Run(const QStringList& arguments)
{
    m_state.arguments = arguments;
    // The watcher gets the abort flag, and each signal also cancels the file cipher through the
    // connected lambda.
    m_signals = std::make_unique<TSignalWatcher>(&m_state.abortRequested);
    QObject::connect(m_signals.get(), &TSignalWatcher::signalled, m_signals.get(),
                     [](int) { CancelFileCipher(); });
    // An exception skips orderlyEnd, so finished stays false and abnormalEnd runs below.
    try {
        startUp();
        // Diagnostic: stays busy before the routine, e.g. to test signals.
        const int holdMs = qEnvironmentVariableIntValue("CORVANE_EXEC_HOLD");
        // The hold ends early once the abort flag is set.
        if (holdMs > 0)
            platform::pumpWait(holdMs, &m_state.abortRequested);
        // A store that cannot be read would run the mode on defaults and an
        // empty queue, as if all were well.
        if (!m_state.abortRequested.load() && !m_refusalExit)
            dispatch();
        // LastSignal is zero when no signal came, so the history line only appears after one.
        if (const int signo = TSignalWatcher::LastSignal())
            AddProtocolLine(TProtocolLevel::History, u"Ausführung durch "_s + signalName(signo) + u" beendet"_s);
        orderlyEnd();
    } catch (const std::exception& e) {
        qWarning("cvexec: %s", e.what());
    } catch (...) {
        qWarning("cvexec: unknown failure");
    }
    if (!m_state.finished)
        abnormalEnd();
    // The last try; lines that still cannot be written go to standard
    // error rather than nowhere.
    if (!FlushProtocol() && !m_protocol.IsEmpty() && !m_protocol.DayFile().isEmpty())
        std::fwrite(m_protocol.Pending().constData(), 1, size_t(m_protocol.Pending().size()), stderr);
    m_signals.reset();
    // An unfinished run exits with 1 whatever was refused; a finished run exits with the refusal
    // code.
    if (!m_state.finished)
        return 1;
    if (m_refusalExit) {
        const QByteArray line = (u"cvexec: "_s + m_refusal + u'\n').toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    return m_refusalExit;
}

void TExecutor::startUp()
{
    TRunState& s = m_state;
    TFoundation& settings = *m_settings;

    // 1-2
    s.finished = false;
    s.runMode = RunModeFromArgument(s.arguments.value(0));
    StoreError storeError;
    // A failed open only records a refusal; startUp goes on, and Run then skips dispatch.
    if (!settings.Open(&storeError))
        refuse(ExitStoreFailed, storeError.message);

    // 3
    s.options = ReadExecOptions(settings);
    s.encipheredEngineKey = FileCipherConstant();

    // 4
    if (ClearStalePresence(settings, platform::Clock::current().now()))
        Notify(ncRunEnded);

    // 5-6
    s.mediaTable.Load(settings, TMediaTableUser::Executor);
    // Paths in the run state keep the backslash form; toNativePath gives the local path wherever
    // files are touched.
    s.jobFolder = s.options.dataPath + u"Config\\"_s;
    // A machine that only ever ran the executor gets the standard list too;
    // an existing list, even an emptied one, stays as the user left it.
    if (QFileInfo(platform::toNativePath(s.jobFolder)).isDir())
        WriteDefaultExclusions(s.jobFolder, false);

    // 7: the windows are the services given to us. 8
    if (s.runMode == rmSpooler || s.runMode == rmAdvisorPass)
        Notify(ncRunStarts);

    // 10
    s.categoryNames = kCategoryNames;
    s.todayText = ProtocolDayText(platform::Clock::current().now().date());

    // 11: failures only show as a protocol that cannot be written.
    const QString dataNative = platform::toNativePath(s.options.dataPath);
    // A data path with no local form gets no log folders and no day file.
    if (!dataNative.isEmpty()) {
        QDir().mkpath(dataNative + u"Log/SysLog"_s);
        QDir().mkpath(dataNative + u"Log/Archives"_s);
        // One protocol file per day, named from todayText with the extension ".csl".
        m_protocol.SetDayFile(dataNative + u"Log/SysLog/"_s + s.todayText + u".csl"_s);
    }

    // 12
    s.userFolder.clear();
    if (s.options.userGrouping) {
        s.userFolder = UserFolderFromName(LoginName());
        if (s.userFolder.isEmpty())
            AddProtocolLine(TProtocolLevel::Error, u"Benutzernamen-Gruppierung kann nicht erstellt werden"_s);
    }

    // 14
    s.selectedFiles.clear();
    s.savedFiles.clear();
    s.cleanupFolders.clear();
    s.runReport.clear();
    // Every run starts from cleared lists and flags, so nothing from an earlier Run on this object
    // carries over.
    s.abortRequested = false;
    s.shutdownMode = false;
    s.anyTargetFailed = false;
    s.progressWindowFailed = false;
    s.burnInProgress = false;
    // While busy is set, QueryEndSession refuses a session end; EndBusy and releaseAll clear it.
    s.busy = true;

    // 15
    s.appDataPath = platform::specialFolder(platform::SpecialFolder::RoamingAppData);
    s.localAppDataPath = platform::specialFolder(platform::SpecialFolder::LocalAppData);
    s.profilePath = platform::specialFolder(platform::SpecialFolder::Profile);
    s.computerName = ComputerName();
    s.userName = LoginName();
    s.systemId = SystemId();
    s.programVersion = ProgramVersion();
    s.adminRights = settings.AdminRights();

    // 16
    s.osMajorVersion = kSupportedOsMajorVersion;

    // 17
    if (m_services.power) {
        // The inhibitors stay held until EndBusy or releaseAll releases them.
        m_services.power->setSessionEndHandler([this] { QueryEndSession(); });
        m_services.power->acquireInhibitors(u"Datensicherung läuft"_s);
    }

    // Only the exact value "1" writes the settings dump to standard error.
    if (qEnvironmentVariable("CORVANE_EXEC_DUMP") == u"1"_s)
        dumpSettings();
}

void TExecutor::dispatch()
{
    TRunState& s = m_state;
    TFoundation& settings = *m_settings;
    switch (s.runMode) {
    case rmNone:
        break;
    case rmSpooler:
        // A spooler starts only when neither flag is set. m_ranSpooler lets abnormalEnd clear the
        // spooler flag even when the routine set it without SetPresence.
        if (m_routines.spooler && !SpoolerPresent(settings) && !AdvisorPresent(settings)) {
            m_ranSpooler = true;
            m_routines.spooler->SpoolerRun(*this);
        }
        break;
    case rmAdvisorPass:
        // A queued advisor pass yields to an advisor already present; a query runs regardless.
        if (m_routines.advisor && !AdvisorPresent(settings))
            m_routines.advisor->AdvisorPass(*this);
        break;
    case rmAdvisorQuery:
        if (m_routines.advisor)
            m_routines.advisor->AdvisorPass(*this);
        break;
    case rmCatchUp:
        if (m_routines.catchUp)
            m_routines.catchUp->CatchUp(*this);
        break;
    case rmTestMail:
        if (m_routines.testMail)
            m_routines.testMail->SendTestMessage(*this);
        break;
    case rmRestorePoint:
        if (m_routines.restorePoint)
            m_routines.restorePoint->CreateRestorePoint(*this);
        break;
    // rmExecJob has no routine: it queues the named job and may start a spooler.
    case rmExecJob:
        queueJob();
        break;
    }
    // A routine that returned without giving its flags back would block
    // every later spooler; only flags this process set are touched.
    if (m_holdsSpooler)
        SetPresence(TPresence::Spooler, false);
    if (m_holdsAdvisor)
        SetPresence(TPresence::Advisor, false);
}

void TExecutor::queueJob()
{
    // All arguments after the switch form the name: "Weekly" and "Copy" give "Weekly Copy".
    const QString name = m_state.arguments.mid(1).join(u' ').trimmed();
    // A name with a path separator would leave the job folder, and the
    // queued entry would then name a different job.
    if (name.isEmpty() || name.contains(u'\\') || name.contains(u'/')) {
        refuse(ExitJobNotFound, u"Auftrag \""_s + name + u"\" nicht gefunden"_s);
        return;
    }
    const QString jobFile = m_state.jobFolder + name + u".cvj"_s;
    const QString native = platform::toNativePath(jobFile);
    // A job folder without a local form counts as "not found" too.
    if (native.isEmpty() || !QFileInfo(native).isFile()) {
        refuse(ExitJobNotFound, u"Auftrag \""_s + name + u"\" nicht gefunden"_s);
        return;
    }
    // A file that exists but has a defect is refused under the same exit code, with the defect
    // named in the reason.
    const QString defect = JobFileDefect(TIniFile(jobFile));
    if (!defect.isEmpty()) {
        refuse(ExitJobNotFound, u"Auftrag \""_s + name + u"\" nicht ausführbar: "_s + defect);
        return;
    }
    // An entry left queued by a spooler that died needs a spooler too.
    if (AddSpoolerEntry(*m_settings, jobFile, stUser, AllTargetsMask, platform::Clock::current().now())
        || (IsJobQueued(*m_settings, jobFile) && !SpoolerPresent(*m_settings)))
        StartSpooler(*m_settings, stUser);
}

void TExecutor::refuse(int exitCode, const QString& reason)
{
    // Only the last refusal is kept; Run prints its reason to standard error and returns its code.
    m_refusalExit = exitCode;
    m_refusal = reason;
    AddProtocolLine(TProtocolLevel::Error, reason);
}

void TExecutor::orderlyEnd()
{
    TRunState& s = m_state;
    TFoundation& settings = *m_settings;
    // 19
    releaseAll();
    // 20: only an executor whose spooler is not running ends the heartbeat;
    // an advisor pass of another process keeps it too.
    if (!SpoolerPresent(settings)) {
        if (!AdvisorPresent(settings))
            ClearLastActivity(settings);
        if (s.runMode == rmSpooler || s.runMode == rmAdvisorPass)
            Notify(ncRunEnded);
    }
    // 21
    s.finished = true;
}

void TExecutor::abnormalEnd()
{
    TRunState& s = m_state;
    TFoundation& settings = *m_settings;
    // SpoolerPresent of a live spooler in another process must survive our
    // failure: only the flag of a spooler that ran here is cleared.
    const bool heldSpooler = m_holdsSpooler || m_ranSpooler;
    const bool heldAdvisor = m_holdsAdvisor;
    if (s.runMode == rmSpooler || heldSpooler) {
        AddProtocolLine(TProtocolLevel::Error, u"Unbekannter Spooler-Fehler"_s);
        // The last created folder and the last processed file show in the protocol where the
        // spooler stopped.
        AddProtocolLine(TProtocolLevel::Other, u"LPP: "_s + s.lastCreatedFolder);
        AddProtocolLine(TProtocolLevel::Other, u"LPF: "_s + s.lastProcessedFile);
        // Flushed here, before the releases and store writes that follow.
        FlushProtocol();
    }
    // releaseAll resets the m_holds flags, which is why the two copies above are taken first.
    releaseAll();
    if (heldSpooler)
        SetSpoolerPresent(settings, false);
    if (heldAdvisor)
        SetAdvisorPresent(settings, false);
    // The activity stamp goes only when no flag is left, whichever process set it.
    if (!SpoolerPresent(settings) && !AdvisorPresent(settings))
        ClearLastActivity(settings);
    if (s.runMode == rmSpooler || heldSpooler || heldAdvisor)
        Notify(ncRunEnded);
}

void TExecutor::releaseAll()
{
    if (m_services.power)
        m_services.power->releaseInhibitors();
    if (m_heartbeat)
        m_heartbeat->Stop();
    // The flags themselves stay as they are here: the orderly end leaves
    // them to their routines, the abnormal end clears them itself.
    m_holdsSpooler = false;
    m_holdsAdvisor = false;
    m_state.busy = false;
}

void TExecutor::SetPresence(TPresence presence, bool present)
{
    TFoundation& settings = *m_settings;
    bool& held = presence == TPresence::Spooler ? m_holdsSpooler : m_holdsAdvisor;
    if (present) {
        if (!m_heartbeat)
            m_heartbeat = std::make_unique<THeartbeat>(settings.StorePath(), m_services.heartbeatIntervalMs);
        // The stamp goes in before the flag: a flag without a heartbeat
        // counts as stale.
        m_heartbeat->Start();
        if (presence == TPresence::Spooler)
            SetSpoolerPresent(settings, true);
        else
            SetAdvisorPresent(settings, true);
        held = true;
        return;
    }
    if (presence == TPresence::Spooler)
        SetSpoolerPresent(settings, false);
    else
        SetAdvisorPresent(settings, false);
    held = false;
    // The heartbeat runs while this process holds either flag; releasing the last one stops it.
    if (!m_holdsSpooler && !m_holdsAdvisor && m_heartbeat)
        m_heartbeat->Stop();
}

bool TExecutor::HoldsPresence(TPresence presence) const
{
    return presence == TPresence::Spooler ? m_holdsSpooler : m_holdsAdvisor;
}

void TExecutor::EndBusy()
{
    // From here on QueryEndSession allows a session end.
    m_state.busy = false;
    if (m_services.power)
        m_services.power->releaseInhibitors();
}

bool TExecutor::QueryEndSession()
{
    if (!m_state.busy)
        return true;
    // The refusal is protocolled and flushed at once, and false refuses the session end.
    AddProtocolLine(TProtocolLevel::History, u"Die EndSession-Anforderung des Systems wurde abgelehnt."_s);
    FlushProtocol();
    return false;
}

void TExecutor::dumpSettings() const
{
    const TRunState& s = m_state;
    const TExecOptions& o = s.options;
    const auto b = [](bool v) { return v ? u"1"_s : u"0"_s; };
    const QList<std::pair<QString, QString>> items = {
        {u"RunMode"_s, QString::number(s.runMode)},
        {u"HighPrio"_s, b(o.highPrio)},
        {u"ProgressEx"_s, b(o.progressEx)},
        {u"UserGrouping"_s, b(o.userGrouping)},
        {u"CategoryGrouping"_s, b(o.categoryGrouping)},
        {u"AddFolderIcons"_s, b(o.addFolderIcons)},
        {u"DataPath"_s, o.dataPath},
        {u"TempPath"_s, o.tempPath},
        {u"ShowShutdownScreen"_s, b(o.showShutdownScreen)},
        {u"FinishSound"_s, QString::number(o.finishSound)},
        {u"UserPromptTimeOut"_s, QString::number(o.userPromptTimeOut)},
        {u"MirrorCleanupDelay"_s, QString::number(o.mirrorCleanupDelay)},
        {u"EmailReportLevel"_s, QString::number(o.emailReportLevel)},
        {u"EraseRWConfirmed"_s, b(o.eraseRWConfirmed)},
        {u"MaxErrorFiles"_s, QString::number(o.maxErrorFiles)},
        // Never the password itself.
        {u"EncryptionPassword"_s, o.encryptionPassword.isEmpty() ? u"none"_s : u"set"_s},
        {u"JobFolder"_s, s.jobFolder},
        {u"TodayText"_s, s.todayText},
        {u"UserFolder"_s, s.userFolder},
        {u"ComputerName"_s, s.computerName},
        {u"UserName"_s, s.userName},
        {u"SystemId"_s, s.systemId},
        {u"ProgramVersion"_s, s.programVersion},
        {u"AdminRights"_s, b(s.adminRights)},
        {u"OsMajorVersion"_s, QString::number(s.osMajorVersion)},
    };
    QString text;
    for (const auto& [key, value] : items)
        text += u"SETTING: "_s + key + u'=' + SanitizeProtocolText(value) + u'\n';
    writeStderr(text);
}

QString TExecutor::ArchiveIndexPath() const
{
    // Keeps the backslash form of dataPath; ArchivesFolderNative is the local form, empty when
    // dataPath has none.
    return m_state.options.dataPath + u"Log\\Archives\\Index.dat"_s;
}

QString TExecutor::ArchivesFolderNative() const
{
    const QString native = platform::toNativePath(m_state.options.dataPath);
    return native.isEmpty() ? QString() : native + u"Log/Archives/"_s;
}

QString TExecutor::GetArchiveId(const QString& archiveFolder)
{
    return cv::GetArchiveId(ArchiveIndexPath(), archiveFolder);
}

bool TExecutor::WriteArchiveIndexEntry(const QString& archiveId, const QString& jobName, qint64 durationMs,
                                       int backupMode, int errorCount, int fileCount, int category, int format,
                                       int mediaSetNumber, const QDateTime& jobStart)
{
    TArchiveStats st;
    st.archiveId = archiveId;
    st.jobStart = jobStart;
    st.jobName = jobName;
    st.category = category;
    st.format = format;
    // Only media sets 1 to 5 are looked up; any other number leaves the media name and type at
    // their defaults.
    if (mediaSetNumber >= 1 && mediaSetNumber <= 5) {
        st.mediaName = m_state.mediaTable[mediaSetNumber].caption;
        st.mediaType = m_state.mediaTable[mediaSetNumber].mediaType;
    }
    st.fileCount = fileCount;
    // The processed count and size come from the run state, not from the arguments.
    st.processedCount = int(m_state.savedFiles.size());
    st.processedSize = m_state.savedBytes;
    st.errorCount = errorCount;
    st.durationMs = durationMs;
    st.backupMode = backupMode;
    return bool(cv::WriteArchiveIndexEntry(ArchiveIndexPath(), st));
}

void TExecutor::RecordFileVersions(const QString& archiveId, bool keepVersions)
{
    TQuickDatabase* store = m_state.versionStore;
    // Versions are stored only when asked for and the store is open; the protocol lines are
    // written either way.
    const bool storeOpen = keepVersions && store && store->IsOpen();
    // Events every 50 ms keep the windows alive; once per file would cost
    // more than the recording itself.
    QElapsedTimer pump;
    pump.start();
    // A line per saved file: at 100,000 files, room made line by line
    // would set the run's peak memory. The slack keeps the lines that
    // follow until the next flush from doubling the buffer.
    qsizetype lineBytes = 64 * 1024;
    for (const TSavedFile& f : std::as_const(m_state.savedFiles))
        lineBytes += ProtocolLineSize(f.sourcePath);
    // Reserves once for the sum of all line sizes plus 64 KiB of slack.
    m_protocol.Reserve(lineBytes);
    for (const TSavedFile& f : std::as_const(m_state.savedFiles)) {
        if (storeOpen)
            store->Put(f.sourcePath, SetVersionEntry(store->Get(f.sourcePath), archiveId,
                                                     EncodeVersionRecord(f.fileTime, f.size)));
        AddProtocolLine(TProtocolLevel::Duplication, f.sourcePath);
        if (pump.elapsed() >= 50) {
            ProcessEvents();
            pump.restart();
        }
    }
}

void TExecutor::WriteSummaryLines(int selectedCount, qint64 durationMs, const QString& archiveFolder)
{
    const QLocale locale;
    const auto number = [&](qint64 n) { return locale.toString(n); };
    const qint64 saved = m_state.savedFiles.size();
    const qint64 failed = m_state.errorCount;
    // Example: 3 files saved of 10 selected in 65,000 ms reads "3 von 10 überwachten Dateien
    // wurden verarbeitet, Gesamtdauer: 1 Minute(n), 5 Sekunde(n)".
    if (saved > 0 || failed > 0) {
        AddProtocolLine(TProtocolLevel::History, number(saved) + u" von "_s + number(selectedCount)
                                                     + u" überwachten Dateien wurden verarbeitet, Gesamtdauer: "_s
                                                     + FormatDuration(durationMs));
    } else {
        AddProtocolLine(TProtocolLevel::History, u"Kein überwachtes Element musste archiviert werden"_s);
    }
    if (failed > 0)
        AddProtocolLine(TProtocolLevel::History,
                        number(failed) + u" Datei(en) konnte(n) nicht verarbeitet werden"_s);
    // Only a run that saved files names the archive as updated.
    if (saved > 0)
        AddProtocolLine(TProtocolLevel::History,
                        u"Archiv \""_s + withoutTrailingBackslashes(archiveFolder) + u"\" wurde aktualisiert"_s);
}

QString TExecutor::FormatDuration(qint64 milliseconds)
{
    // Negative durations count as zero.
    const qint64 ms = qMax<qint64>(0, milliseconds);
    // Whole hours, not hours of the day: a run of 25 hours says so.
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    // Under one second only milliseconds are shown: 750 gives "750 Millisekunden".
    if (hours == 0 && minutes == 0 && seconds == 0)
        return QString::number(ms % 1000) + u" Millisekunden"_s;
    QString text = QString::number(seconds) + u" Sekunde(n)"_s;
    // Minutes show once there are hours or minutes: 3,600,000 ms gives "1 Stunde(n), 0 Minute(n),
    // 0 Sekunde(n)", 61,000 gives "1 Minute(n), 1 Sekunde(n)", and 5,000 gives "5 Sekunde(n)".
    if (hours != 0 || minutes != 0)
        text = QString::number(minutes) + u" Minute(n), "_s + text;
    if (hours != 0)
        text = QString::number(hours) + u" Stunde(n), "_s + text;
    return text;
}

} // namespace cv
