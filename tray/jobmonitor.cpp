/*
 * Watches the enabled job targets and queues each one at its planned moment. reload() reads the
 * targets, computes each next moment and writes it into the job file. It then arms the clock for
 * the earliest of those moments, the next advisor run and, where needed, midnight. Alarms, clock
 * changes and resume go through handleDueMoments(): on-time moments are queued for the spooler,
 * and late ones become catch-up records for the executor. start() must come first, since it loads
 * the saved per-target state and the clock baselines; notices and job-folder changes then trigger
 * reload(), and a login-manager shutdown delay is held on days with shutdown targets.
 */
#include "tray/jobmonitor.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/launch.h"
#include "jobmodel/spooler.h"
#include "platform/noticelistener.h"
#include "support/apppaths.h"
#include "support/foundation.h"
#include "tray/catchuprecords.h"
#include "tray/executorstarter.h"
#include "tray/hotkeys.h"
#include "tray/loginmanager.h"
#include "tray/monitorclock.h"
#include "tray/ontime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QTimer>
#include <map>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTray, "corvane.tray")

namespace cv::tray {

namespace {

// Codes of the programs' notification the monitor reacts to.
constexpr int kSettingsSaved = 11;
// Notice codes compared in onNotice.
constexpr int kJobsChanged = 12;
constexpr int kManualShutdownRun = 31;
// Up to 5 s of difference between wall-clock and boot-clock progress counts as no jump, for
// example an alarm that fires a little late.
constexpr int kClockJumpToleranceMs = 5000;
// A moment already fired is not fired again after the clock was set back by
// up to this much; a larger step back (a clock that ran far ahead was
// corrected) plans from the new time, or the schedule would stand still.
constexpr qint64 kRefireGuardSecs = 24 * 3600;

// Reason text passed to the login manager when taking the shutdown delay.
const QString kShutdownWhy = u"Geplante Datensicherung beim Herunterfahren"_s;

// Each job file parsed once per pass.
class TJobFiles
{
public:
    // Parses a job file on its first request and returns the same object for later requests in the
    // pass. The map owns the objects, so the reference stays valid while this TJobFiles lives.
    const TIniFile& operator[](const QString& path)
    {
        auto& job = m_files[path];
        if (!job)
            job = std::make_unique<TIniFile>(path);
        return *job;
    }

private:
    std::map<QString, std::unique_ptr<TIniFile>> m_files;
};

// Builds a mask of TargetMaskLength zeros with '1' at the target's place. Targets count from 1, so
// target 2 sets the second character, and the target must lie within the mask length.
QString maskFor(int target)
{
    QString mask(TargetMaskLength, u'0');
    mask[target - 1] = u'1';
    return mask;
}

// Where the search for a target's next moment begins.
QDateTime searchFrom(const QDateTime& now, const QDateTime& lastFired)
{
    // Example: a moment fired at 10:00 and the clock is set back to 09:30. The search starts from
    // 10:00, so the 10:00 moment is not found and fired again. If the step back exceeds a day, or
    // nothing fired ahead of now, the search starts at now.
    if (lastFired.isValid() && lastFired > now && now.secsTo(lastFired) <= kRefireGuardSecs)
        return lastFired;
    return now;
}

} // namespace

TJobMonitor::TJobMonitor(TFoundation& settings, TMonitorClock& clock, TLoginManager& login,
                         TExecutorStarter& starter, QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(clock), m_login(login), m_starter(starter)
{
    // The listener, watcher and timer are Qt children of the monitor and are deleted with it.
    m_notices = new TNoticeListener(this);
    m_watcher = new QFileSystemWatcher(this);
    m_shutdownLimit = new QTimer(this);
    m_shutdownLimit->setSingleShot(true);
    connect(m_shutdownLimit, &QTimer::timeout, this, &TJobMonitor::releaseAfterShutdownRun);
    connect(m_notices, &TNoticeListener::Notice, this, &TJobMonitor::onNotice);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TJobMonitor::onJobFolderChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TJobMonitor::onJobFolderChanged);
    connect(&m_clock, &TMonitorClock::alarm, this, &TJobMonitor::onAlarm);
    connect(&m_clock, &TMonitorClock::wallClockChanged, this, &TJobMonitor::onWallClockChanged);
    connect(&m_login, &TLoginManager::prepareForSleep, this, &TJobMonitor::onPrepareForSleep);
    connect(&m_login, &TLoginManager::prepareForShutdown, this, &TJobMonitor::onPrepareForShutdown);
}

// Releases any shutdown delay still held when the monitor goes away.
TJobMonitor::~TJobMonitor()
{
    m_login.releaseShutdownDelay();
}

void TJobMonitor::start()
{
    // saveState() does nothing while this path is empty, so state is never saved before start().
    m_statePath = MonitorStatePath(TIniFile::toNative(dataPath(m_settings)));
    m_state = LoadMonitorState(m_statePath);
    // Baselines for the jump check in handleDueMoments, which compares wall-clock and boot-clock
    // progress since the last wake-up.
    m_lastWall = m_clock.now();
    m_lastBoot = m_clock.bootMs();
    m_options = ReadMonitorOptions(m_settings);
    // Catching up and the startup run come before reload(). They rely on the saved state and the
    // next dates stored in the job files, which reload() replaces with fresh moments. With autorun
    // off, reload() finds no targets and clears the per-target state.
    if (m_options.autorun) {
        catchUpStoredMoments();
        runStartupTargets();
        m_state.hotKeysNoted = NoteUnboundHotKeys(m_settings, m_state.hotKeysNoted, m_lastWall);
    }
    reload();
}

void TJobMonitor::catchUpStoredMoments()
{
    const QDateTime now = m_clock.now();
    QList<TCatchUpRecord> records;
    for (const TWatchedTarget& t : ReadWatchedTargets(m_settings)) {
        const QDateTime stored = DecodeHexTimeStamp(t.storedNext);
        const auto known = m_state.targets.constFind(t.key());
        // Skips targets with no stored moment, with a moment still ahead, or with no entry in the
        // saved state.
        if (!stored.isValid() || stored > now || known == m_state.targets.cend())
            continue;
        // Only a moment this monitor planned under the schedule that is
        // still set (a job made or a target enabled meanwhile has no such
        // record), and not one already handled.
        if (known->fingerprint != t.fingerprint || (known->lastFired.isValid() && stored <= known->lastFired))
            continue;
        // The target's last execution is read from its job section to go into the record.
        const TIniFile job(t.jobPath);
        records.append({t.jobName, t.target, stored,
                        DecodeHexTimeStamp(job.ReadString(TargetSection(t.target), jobkey::Executed))});
        // Marks the moment as fired, so a later start does not record it twice.
        m_state.targets[t.key()].lastFired = stored;
    }
    // All records are written first; the executor is then started once for all of them.
    for (const TCatchUpRecord& r : records)
        WriteCatchUpRecord(m_settings, r);
    if (!records.isEmpty()) {
        qCInfo(lcTray) << "missed executions recorded:" << records.size();
        m_starter.startExecutor(execswitch::CatchUp);
    }
}

void TJobMonitor::runStartupTargets()
{
    // Startup targets run once per boot. A second boot on the same day only records its id, since
    // startupDay already equals today.
    const QString boot = m_clock.bootId();
    const QDate today = m_clock.now().date();
    if (boot.isEmpty() || boot == m_state.startupBootId)
        return;
    m_state.startupBootId = boot;
    if (m_state.startupDay == today) {
        saveState();
        return;
    }
    bool queued = false;
    TJobFiles jobs;
    for (const TWatchedTarget& t : ReadWatchedTargets(m_settings)) {
        // TJobFiles parses each job file once, even when several of its targets are listed.
        if (TargetDayPlan(jobs[t.jobPath], t.target, today).startup && queueTarget(t))
            queued = true;
    }
    // startupDay is set only when something was queued. A later boot that day can therefore still
    // queue startup targets if none were queued before.
    if (queued) {
        m_state.startupDay = today;
        m_starter.startSpooler(eaNone);
    }
    saveState();
}

void TJobMonitor::reload()
{
    m_options = ReadMonitorOptions(m_settings);
    QList<TWatchedTarget> idle;
    const QList<TWatchedTarget> targets =
        m_options.autorun ? ReadWatchedTargets(m_settings, &idle) : QList<TWatchedTarget>();
    const QDateTime now = m_clock.now();

    QList<Entry> entries;
    QHash<QString, TMonitorState::Target> known;
    TJobFiles jobs;
    for (const TWatchedTarget& t : targets) {
        Entry e{t, QDateTime()};
        // An old entry is reused only with the same key and the same fingerprint, so a changed
        // schedule always gets a newly computed moment.
        const auto previous = std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const Entry& p) {
            return p.target.key() == t.key() && p.target.fingerprint == t.fingerprint;
        });
        // For a key not yet in the state, value() gives a default Target whose lastFired is
        // invalid, so the search starts at now.
        TMonitorState::Target state = m_state.targets.value(t.key());
        if (previous != m_entries.cend() && previous->due.isValid())
            e.due = previous->due; // still waited for, even when the clock was set back
        else
            e.due = NextOnTimeMoment(jobs[t.jobPath], t.target, searchFrom(now, state.lastFired));
        // Writes only when the encoded moment differs from the one stored.
        writeNextExecDate(e.target, e.due);
        state.fingerprint = t.fingerprint;
        known.insert(t.key(), state);
        entries.append(e);
    }
    // Targets reported as idle get their stored next date cleared.
    for (TWatchedTarget& t : idle)
        writeNextExecDate(t, QDateTime());
    m_entries = entries;
    // Only targets still watched keep their state; the rest are dropped.
    m_state.targets = known;

    // The advisor runs every advisorMinutes. A pending time is kept unless it lies more than one
    // interval from now. For example, after the interval drops from 60 to 10 minutes, the next
    // advisor run moves to now plus 10 minutes.
    if (m_options.advisorMinutes == 0 || !m_options.autorun)
        m_nextAdvisor = QDateTime();
    else if (!m_nextAdvisor.isValid() || m_nextAdvisor > now.addSecs(m_options.advisorMinutes * 60))
        m_nextAdvisor = now.addSecs(m_options.advisorMinutes * 60);

    // handleDueMoments compares the date with m_planDay to notice a new day.
    m_planDay = now.date();
    refreshShutdownDelay();
    watchJobFolder();
    // Stamps are taken after this pass's own writes, so onJobFolderChanged can tell those writes
    // from outside edits.
    m_jobStamps = stampJobFiles();
    saveState();
    arm();
    Q_EMIT changed();
}

QDateTime TJobMonitor::nextMomentFor(const TWatchedTarget& target, const QDateTime& after) const
{
    // Parses the job file anew on every call.
    return NextOnTimeMoment(TIniFile(target.jobPath), target.target, after);
}

QHash<QString, TJobMonitor::FileStamp> TJobMonitor::stampJobFiles() const
{
    QHash<QString, FileStamp> stamps;
    for (const QString& path : ListJobFiles(NativeJobFolder(m_settings)))
        stamps.insert(path, stampOf(path));
    return stamps;
}

// Identifies a file by inode, size and modification time in nanoseconds. A replaced file with the
// same size and time still differs by inode. A failed stat gives a default-built stamp.
TJobMonitor::FileStamp TJobMonitor::stampOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void TJobMonitor::writeNextExecDate(TWatchedTarget& target, const QDateTime& due)
{
    const QString text = due.isValid() ? EncodeHexTimeStamp(due) : QString();
    // Skipping an unchanged value avoids rewriting the file and waking the folder watcher.
    if (text == target.storedNext)
        return;
    target.storedNext = text;
    TIniFile job(target.jobPath);
    if (!job.SectionExists(TargetSection(target.target)))
        return; // the file is gone: never write a new one
    job.WriteString(TargetSection(target.target), jobkey::NextExecDate, text);
    if (!job.UpdateFile())
        qCWarning(lcTray) << "NextExecDate not written:" << target.jobPath;
    // Our own write is no reason to read the jobs again.
    m_jobStamps.insert(target.jobPath, stampOf(target.jobPath));
}

void TJobMonitor::wake(TWakeReason reason)
{
    // Counts wake-ups in total and per reason.
    ++m_wakeUps;
    ++m_wakeByReason[int(reason)];
}

void TJobMonitor::onAlarm()
{
    wake(TWakeReason::Alarm);
    handleDueMoments(false);
}

void TJobMonitor::onWallClockChanged()
{
    wake(TWakeReason::ClockChanged);
    handleDueMoments(false);
}

void TJobMonitor::onPrepareForSleep(bool start)
{
    // start=true means the system is going to sleep. Only the resume is handled, and it passes
    // resumed=true, so every moment found due becomes a catch-up record.
    if (start)
        return;
    wake(TWakeReason::Resumed);
    handleDueMoments(true);
}

void TJobMonitor::handleDueMoments(bool resumed)
{
    const QDateTime now = m_clock.now();
    const qint64 boot = m_clock.bootMs();
    // The wall clock against the boot-time clock: a jump forward means the
    // moments in between never came on time.
    const qint64 jumpMs = m_lastWall.msecsTo(now) - (boot - m_lastBoot);
    const bool jumpedForward = jumpMs > kClockJumpToleranceMs;
    if (std::abs(jumpMs) > kClockJumpToleranceMs)
        qCInfo(lcTray) << "wall clock jumped by" << jumpMs / 1000 << "s";
    m_lastWall = now;
    m_lastBoot = boot;
    // After a step back of more than a day, every entry plans again from now. Otherwise each entry
    // would keep waiting for a moment a day or more ahead.
    if (jumpMs < -kRefireGuardSecs * 1000) {
        for (Entry& e : m_entries) {
            e.due = nextMomentFor(e.target, now);
            writeNextExecDate(e.target, e.due);
        }
    }

    if (now.date() != m_planDay) {
        m_planDay = now.date();
        // The manual-run flag is per day; refreshShutdownDelay() then applies the new day's
        // shutdown plan.
        m_manualShutdownAnnounced = false; // a new day, a new shutdown plan
        refreshShutdownDelay();
    }

    QList<TCatchUpRecord> missed;
    bool queued = false;
    for (Entry& e : m_entries) {
        if (!e.due.isValid() || e.due > now)
            continue;
        // A moment is on time only if it is no more than OnTimeToleranceSecs late and no resume or
        // forward jump happened. Any other due moment becomes a catch-up record instead of a queue
        // entry.
        const bool onTime = !resumed && !jumpedForward && e.due.secsTo(now) <= OnTimeToleranceSecs;
        if (onTime) {
            if (queueTarget(e.target))
                queued = true;
        } else {
            const TIniFile job(e.target.jobPath);
            missed.append(
                {e.target.jobName, e.target.target, e.due,
                 DecodeHexTimeStamp(job.ReadString(TargetSection(e.target.target), jobkey::Executed))});
        }
        // lastFired is set in both cases, so neither reload() nor a later start hands this moment
        // out again.
        m_state.targets[e.target.key()].lastFired = e.due;
        // One record however many moments were passed: the next one lies after now.
        e.due = nextMomentFor(e.target, now);
        writeNextExecDate(e.target, e.due);
    }
    // The spooler is started once, however many targets were queued.
    if (queued)
        m_starter.startSpooler(eaNone);
    for (const TCatchUpRecord& r : std::as_const(missed))
        WriteCatchUpRecord(m_settings, r);
    if (!missed.isEmpty())
        m_starter.startExecutor(execswitch::CatchUp);

    // After a resume the advisor run is skipped, but its next time still moves one interval on.
    if (m_nextAdvisor.isValid() && m_nextAdvisor <= now) {
        if (!resumed)
            m_starter.startExecutor(execswitch::AdvisorQueue);
        m_nextAdvisor = now.addSecs(m_options.advisorMinutes * 60);
    }
    // State is saved when a target was queued or a missed moment was recorded.
    if (queued || !missed.isEmpty())
        saveState();
    arm();
    Q_EMIT changed();
}

bool TJobMonitor::queueTarget(const TWatchedTarget& target)
{
    // A valid spooler entry for the same job that includes this target blocks a second one. The
    // function then returns false, and the caller does not count it as queued.
    for (const TSpoolerEntry& e : ReadSpoolerEntries(m_settings)) {
        if (e.valid && e.jobName == target.jobName && e.takesPart(target.target))
            return false; // already waits in the queue
    }
    // Queues only this target's mask, marked as a schedule trigger and stamped with the current
    // time.
    return AddSpoolerEntry(m_settings, target.jobPath, ScheduleTrigger, maskFor(target.target),
                           m_clock.now());
}

int TJobMonitor::runAllNow()
{
    int count = 0;
    const QDateTime now = m_clock.now();
    // Media sets 1 to 5 go with targets 1 to 5. A job counts when any target whose set is enabled
    // is itself enabled, and it is then queued once with all targets.
    const std::array<bool, 5> sets = ReadEnabledMediaSets(m_settings);
    for (const QString& path : ListJobFiles(NativeJobFolder(m_settings))) {
        const TIniFile job(path);
        bool anyEnabled = false;
        for (int n = 1; n <= 5; ++n)
            anyEnabled = anyEnabled ||
                         (sets[std::size_t(n - 1)] && job.ReadBool(TargetSection(n), jobkey::Enabled, false));
        if (anyEnabled && AddSpoolerEntry(m_settings, path, stUser, AllTargetsMask, now))
            ++count;
    }
    if (count > 0)
        m_starter.startSpooler(eaNone);
    return count;
}

void TJobMonitor::refreshShutdownDelay()
{
    // While a shutdown run is going, the delay is left as it is until releaseAfterShutdownRun.
    if (m_shutdownRunning)
        return;
    if (m_manualShutdownAnnounced) {
        m_login.releaseShutdownDelay(); // the manual run carries the shutdown targets
        return;
    }
    // The delay is held when autorun is on and any shutdown-scheduled entry has a shutdown run in
    // today's plan; otherwise it is released.
    bool planned = false;
    const QDate today = m_clock.now().date();
    for (const Entry& e : std::as_const(m_entries)) {
        if (e.target.shutdownScheduled &&
            TargetDayPlan(TIniFile(e.target.jobPath), e.target.target, today).shutdown) {
            planned = true;
            break;
        }
    }
    if (planned && m_options.autorun)
        m_login.takeShutdownDelay(kShutdownWhy);
    else
        m_login.releaseShutdownDelay();
}

void TJobMonitor::queueShutdownTargets(int exitAction)
{
    bool queued = false;
    const QDate today = m_clock.now().date();
    for (const Entry& e : std::as_const(m_entries)) {
        if (e.target.shutdownScheduled &&
            TargetDayPlan(TIniFile(e.target.jobPath), e.target.target, today).shutdown &&
            queueTarget(e.target))
            queued = true;
    }
    // The spooler starts only with an exit action. With eaNone, from the manual run, the targets
    // just wait in the queue for that run's spooler.
    if (queued && exitAction != eaNone)
        m_starter.startSpooler(exitAction);
    // True only when a run was actually started. It stops refreshShutdownDelay from touching the
    // delay until the run ends or the limit timer fires.
    m_shutdownRunning = queued && exitAction != eaNone;
}

void TJobMonitor::onPrepareForShutdown(bool start)
{
    wake(TWakeReason::Shutdown);
    if (!start) {
        // The shutdown was called off.
        m_shutdownLimit->stop();
        m_shutdownRunning = false;
        m_manualShutdownAnnounced = false;
        refreshShutdownDelay();
        return;
    }
    if (!m_login.holdsShutdownDelay())
        return; // nothing planned, or a manual run already took them along
    queueShutdownTargets(eaShutdownDuringShutdown);
    // Nothing was queued, so the delay is released and the shutdown goes on.
    if (!m_shutdownRunning) {
        m_login.releaseShutdownDelay();
        return;
    }
    // logind ends the delay itself at its limit; give it up a little before.
    m_shutdownLimit->start(std::max(0, m_login.shutdownDelayLimitMs() - 250));
}

void TJobMonitor::releaseAfterShutdownRun()
{
    m_shutdownLimit->stop();
    m_shutdownRunning = false;
    m_login.releaseShutdownDelay();
}

void TJobMonitor::onNotice(int code, int value)
{
    Q_UNUSED(value);
    if (code == kManualShutdownRun) {
        // The manual run ends by shutting down: its spooler takes our
        // shutdown targets along, so the shutdown itself needs no run.
        wake(TWakeReason::Notice);
        queueShutdownTargets(eaNone);
        m_manualShutdownAnnounced = true;
        m_login.releaseShutdownDelay();
        return;
    }
    // A run's end releases the delay only while a shutdown run is going; other run ends are
    // ignored.
    if (code == ncRunEnded && m_shutdownRunning) {
        wake(TWakeReason::Notice);
        releaseAfterShutdownRun();
        return;
    }
    // These notices reread all options and targets.
    if (code == kSettingsSaved || code == kJobsChanged || code == ncCatchUpCancelled) {
        wake(TWakeReason::Notice);
        reload();
    }
}

void TJobMonitor::onJobFolderChanged()
{
    // Several change signals in one event-loop turn lead to a single check. It runs from a
    // zero-time timer after the current events.
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        wake(TWakeReason::JobFolder);
        if (stampJobFiles() == m_jobStamps)
            watchJobFolder(); // only our own writes: the replaced files need watching again
        else
            reload();
    });
}

void TJobMonitor::watchJobFolder()
{
    const QString folder = NativeJobFolder(m_settings);
    QStringList wanted;
    // Watches the folder itself for new or removed job files, and each watched job file for edits.
    if (QFileInfo(folder).isDir())
        wanted << QDir::cleanPath(folder);
    for (const Entry& e : std::as_const(m_entries)) {
        if (!wanted.contains(e.target.jobPath))
            wanted << e.target.jobPath;
    }
    const QStringList current = m_watcher->files() + m_watcher->directories();
    QStringList gone, added;
    // Only the difference is removed or added, so watches that stay wanted are left untouched.
    for (const QString& p : current)
        if (!wanted.contains(p))
            gone << p;
    for (const QString& p : std::as_const(wanted))
        if (!current.contains(p))
            added << p;
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

QDateTime TJobMonitor::nextPlannedRun() const
{
    // Earliest valid due moment; invalid when there is none.
    QDateTime next;
    for (const Entry& e : m_entries)
        if (e.due.isValid() && (!next.isValid() || e.due < next))
            next = e.due;
    return next;
}

QString TJobMonitor::nextPlannedJob() const
{
    const QDateTime next = nextPlannedRun();
    // On a tie, the first entry in list order gives the name.
    for (const Entry& e : m_entries)
        if (next.isValid() && e.due == next)
            return e.target.jobName;
    return QString();
}

void TJobMonitor::arm()
{
    QDateTime moment = nextPlannedRun();
    if (m_nextAdvisor.isValid() && (!moment.isValid() || m_nextAdvisor < moment))
        moment = m_nextAdvisor;
    // Past midnight the shutdown plan of the new day decides the inhibitor.
    const bool shutdownPlans = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                           [](const Entry& e) { return e.target.shutdownScheduled; });
    // With no target moment and no advisor time, the clock is then armed for midnight alone.
    // Without shutdown plans or a held delay, `moment` may stay invalid.
    if (shutdownPlans || m_login.holdsShutdownDelay()) {
        const QDateTime midnight(m_planDay.addDays(1), QTime(0, 0));
        if (!moment.isValid() || midnight < moment)
            moment = midnight;
    }
    m_armed = moment;
    m_clock.arm(moment);
}

void TJobMonitor::saveState()
{
    // Skipped before start() sets the path. A failed save is only logged.
    if (!m_statePath.isEmpty() && !SaveMonitorState(m_statePath, m_state))
        qCWarning(lcTray) << "state not saved:" << m_statePath;
}

} // namespace cv::tray
