/*
 * Keeps the state the backup programs share in the settings store: the spooler queue in section
 * Spooler, run-state flags and a heartbeat in Info, and advisor recommendations in Advisor.
 * AddSpoolerEntry writes one value per queued run, its name the unique id, queue time, target mask
 * and trigger joined by "-", its data the job name; ParseSpoolerEntry splits such a name back.
 * Apart from the id counter no state is kept here.
 */
#include "jobmodel/spooler.h"

#include "jobmodel/hexcodes.h"
#include "platform/clock.h"
#include "support/foundation.h"

#include <QCoreApplication>
#include <atomic>

namespace cv {

namespace {

// Atomic and pre-incremented, so threads of one process get distinct counts and the first call
// gets 1.
std::atomic<quint32> g_uniqueCounter{0};

QString hex2(int v)
{
    // Only the low byte is shown: 2025 - 2000 = 25 gives "19", hour 14 gives "0E".
    return QString::number(v & 0xFF, 16).toUpper().rightJustified(2, u'0');
}

QString hex8(quint32 v)
{
    return QString::number(v, 16).toUpper().rightJustified(8, u'0');
}

bool isValidMask(const QString& mask)
{
    if (mask.size() != TargetMaskLength)
        return false;
    for (const QChar c : mask) {
        if (c != u'0' && c != u'1')
            return false;
    }
    return true;
}

// Names of the section's values; a missing section gives an empty list.
QStringList valueNames(TFoundation& settings, const QString& section)
{
    QStringList names;
    settings.ReadSection(section, names);
    return names;
}

} // namespace

QString MakeUniqueId()
{
    const QDateTime now = cv::platform::Clock::current().now();
    const QDate d = now.date();
    const QTime t = now.time();
    const quint32 count = ++g_uniqueCounter;
    // The Windows product used its window handle here; the process id is
    // what tells concurrent processes apart on Linux.
    const auto pid = static_cast<quint32>(QCoreApplication::applicationPid());
    // Example: 2025-03-07 14:05:09, pid 4660, third call: "190307" + "0E0509" + "00001234" +
    // "00000003".
    return hex2(d.year() - 2000) + hex2(d.month()) + hex2(d.day()) + hex2(t.hour()) + hex2(t.minute()) +
           hex2(t.second()) + hex8(pid) + hex8(count);
}

QString JobNameFromPath(const QString& path)
{
    QString name = path;
    // Turning "/" into "\" lets one search find the last separator of either kind; with none,
    // lastIndexOf gives -1 and the whole text is kept.
    name.replace(u'/', u'\\');
    name = name.mid(name.lastIndexOf(u'\\') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A bare ".cvj" leaves an empty name, which AddSpoolerEntry refuses.
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString QueueTimeText(const QDateTime& time)
{
    return EncodeHexTimeStamp8(time);
}

bool AddSpoolerEntry(TFoundation& settings, const QString& jobFile, int trigger, const QString& targetMask,
                     const QDateTime& time)
{
    const QString jobName = JobNameFromPath(jobFile);
    // A negative trigger would add a fifth "-" field; the spooler would then
    // drop the entry without running it, after we had reported success.
    if (jobName.isEmpty() || trigger < 0 || !isValidMask(targetMask))
        return false;
    // Only advisor and user triggers are deduplicated; any other trigger queues the job again even
    // when it is waiting already.
    if ((trigger == stAdvisor || trigger == stUser) && IsJobQueued(settings, jobFile))
        return false;
    // The mask and the non-negative trigger hold no "-", so ParseSpoolerEntry finds four fields;
    // the data is the job name, not the path.
    const QString name =
        MakeUniqueId() + u'-' + QueueTimeText(time) + u'-' + targetMask + u'-' + QString::number(trigger);
    return settings.WriteString(SpoolerSection, name, jobName);
}

bool IsJobQueued(TFoundation& settings, const QString& jobFile)
{
    const QString jobName = JobNameFromPath(jobFile);
    const QStringList names = valueNames(settings, SpoolerSection);
    for (const QString& name : names) {
        if (settings.ReadString(SpoolerSection, name, QString()) == jobName)
            return true;
    }
    return false;
}

void ReadQueuedJobs(TFoundation& settings, QStringList& list)
{
    const QStringList names = valueNames(settings, SpoolerSection);
    for (const QString& name : names) {
        const QString job = settings.ReadString(SpoolerSection, name, QString());
        // Empty names are skipped and repeats kept once, so CountQueuedJobs counts jobs, not
        // entries: two entries for one job give 1.
        if (!job.isEmpty() && !list.contains(job))
            list.append(job);
    }
}

int CountQueuedJobs(TFoundation& settings)
{
    QStringList jobs;
    ReadQueuedJobs(settings, jobs);
    return int(jobs.size());
}

bool TSpoolerEntry::takesPart(int target) const
{
    // Out-of-range targets and short masks give false instead of an index error.
    return target >= 1 && target <= targetMask.size() && targetMask.at(target - 1) == u'1';
}

TSpoolerEntry ParseSpoolerEntry(const QString& valueName, const QString& jobName)
{
    TSpoolerEntry e;
    e.valueName = valueName;
    e.jobName = jobName;
    const QStringList fields = valueName.split(u'-');
    // A name not splitting into four fields keeps only valueName and jobName, with valid false.
    if (fields.size() != 4)
        return e;
    e.uniqueId = fields.at(0);
    e.queueTime = fields.at(1);
    e.targetMask = fields.at(2);
    bool ok = false;
    const int trigger = fields.at(3).toInt(&ok, 10);
    // A non-numeric trigger becomes 0 without making the entry invalid; valid checks the mask's
    // length only, not its characters.
    e.trigger = ok ? trigger : 0;
    e.valid = e.targetMask.size() == TargetMaskLength;
    return e;
}

QList<TSpoolerEntry> ReadSpoolerEntries(TFoundation& settings)
{
    QList<TSpoolerEntry> entries;
    const QStringList names = valueNames(settings, SpoolerSection);
    for (const QString& name : names)
        entries.append(ParseSpoolerEntry(name, settings.ReadString(SpoolerSection, name, QString())));
    return entries;
}

void DeleteSpoolerEntry(TFoundation& settings, const QString& valueName)
{
    settings.DeleteValue(SpoolerSection, valueName);
}

void ClearSpoolerList(TFoundation& settings)
{
    settings.EraseSection(SpoolerSection);
}

bool SpoolerPresent(TFoundation& settings)
{
    return settings.ReadBool(InfoSection, info::SpoolerPresent, false);
}

void SetSpoolerPresent(TFoundation& settings, bool present)
{
    settings.WriteBool(InfoSection, info::SpoolerPresent, present);
}

bool AdvisorPresent(TFoundation& settings)
{
    return settings.ReadBool(InfoSection, info::AdvisorPresent, false);
}

void SetAdvisorPresent(TFoundation& settings, bool present)
{
    settings.WriteBool(InfoSection, info::AdvisorPresent, present);
}

QDateTime LastActivity(TFoundation& settings)
{
    return DecodeHexTimeStamp(settings.ReadString(InfoSection, info::LastActivity, QString()));
}

void WriteLastActivity(TFoundation& settings, const QDateTime& now)
{
    settings.WriteString(InfoSection, info::LastActivity, EncodeHexTimeStamp(now));
}

void ClearLastActivity(TFoundation& settings)
{
    settings.WriteString(InfoSection, info::LastActivity, QString());
}

// Example: heartbeat 10:00:00; now 10:01:59 gives 119 seconds, not stale; 10:02:00 gives 120,
// stale; a clock set back to 09:00:00 gives 3600, stale too.
bool PresenceFlagsStale(TFoundation& settings, const QDateTime& now)
{
    const QDateTime last = LastActivity(settings);
    // Without a valid heartbeat the flags are never judged stale.
    if (!last.isValid())
        return false;
    // Wall-clock seconds on both sides, as the stamp holds them.
    return qAbs(WallClockSeconds(now) - WallClockSeconds(last)) >= StaleAfterMinutes * 60;
}

bool ClearStalePresenceFlags(TFoundation& settings, const QDateTime& now)
{
    if (!PresenceFlagsStale(settings, now))
        return false;
    SetSpoolerPresent(settings, false);
    SetAdvisorPresent(settings, false);
    return true;
}

int SpoolerExitAction(TFoundation& settings)
{
    return settings.ReadInteger(InfoSection, info::SpoolerExitAction, eaNone);
}

void ResetSpoolerExitAction(TFoundation& settings)
{
    settings.WriteInteger(InfoSection, info::SpoolerExitAction, eaNone);
}

void ClearAdvisorAnswer(TFoundation& settings)
{
    // Removes the answers for every token, not just one asker's.
    settings.EraseSection(AdvisorSection);
}

void WriteAdvisorRecommendation(TFoundation& settings, const QString& jobName, const QString& token)
{
    // The job name is the value name, so writing a job again replaces its token.
    settings.WriteString(AdvisorSection, jobName, token);
}

QStringList RecommendedJobs(TFoundation& settings, const QString& token)
{
    QStringList jobs;
    // An empty token returns nothing, so empty values never match.
    if (token.isEmpty())
        return jobs;
    const QStringList names = valueNames(settings, AdvisorSection);
    for (const QString& name : names) {
        if (settings.ReadString(AdvisorSection, name, QString()) == token)
            jobs.append(name);
    }
    return jobs;
}

} // namespace cv
