/*
 * Reads job files into job-list entries and supplies the list's texts and job deletion.
 * FillJobList lists the folder's job files and skips names that fail the search before opening
 * them. It reads each remaining file with ReadJobItem, applies the full filter and sorts by name.
 * ReadJobItem takes the [General] data and, through readTarget, the settings of each target
 * section, with defaults taken from the media table.
 */
#include "manager/model/joblist.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/fileattributes.h"
#include "support/comnutil.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Reading follows the nesting of the settings. With a preset of 0 or less, the schedule fields
// keep the struct defaults, and without onTime the time fields keep them too. enabled stays false
// when the media set is disabled, whatever the job holds.
TJobTargetInfo readTarget(const TIniFile& job, int target, const TMediaSet& set)
{
    const QString s = TargetSection(target);
    TJobTargetInfo t;
    if (set.enabled)
        t.enabled = job.ReadBool(s, jobkey::Enabled, false);
    t.format = job.ReadInteger(s, jobkey::Format, set.format);
    t.mode = job.ReadInteger(s, jobkey::Mode, set.mode);
    t.extension = job.ReadInteger(s, jobkey::Extension, 0);
    t.schedulePreset = job.ReadInteger(s, jobkey::SchedulePreset, 0);
    if (t.schedulePreset <= 0)
        return t;
    t.startup = job.ReadBool(s, jobkey::ScheduleStartup, false);
    t.shutdown = job.ReadBool(s, jobkey::ScheduleShutdown, false);
    t.onTime = job.ReadBool(s, jobkey::ScheduleOnTime, false);
    if (!t.onTime)
        return t;
    t.timeOfDay = DecodeHexTimeOfDay(job.ReadString(s, jobkey::ScheduleTimeValue, DefaultScheduleTime));
    t.hourlyRepeat = job.ReadBool(s, jobkey::ScheduleTimeRepeat, false);
    return t;
}

} // namespace

TJobItemInfo ReadJobItem(const QString& jobPath, const TMediaTable& media)
{
    const TIniFile job(jobPath);
    TJobItemInfo item;
    item.path = jobPath;
    item.name = JobNameFromPath(jobPath);
    item.text3 = item.name;
    item.category = job.ReadInteger(jobsec::General, jobkey::Category, CategoryOther);
    const TRunResult run = ReadRunResult(job, jobsec::General);
    item.executed = run.executed;
    item.fileCount = run.fileCount;
    item.errorCount = run.errorCount;
    item.imported = job.ReadBool(jobsec::General, jobkey::CheckImport, false);
    // media is indexed by target number, from 1 to TargetCount, while the array starts at 0.
    for (int n = 1; n <= TargetCount; ++n)
        item.targets[std::size_t(n - 1)] = readTarget(job, n, media[n]);
    return item;
}

bool MatchesFilter(const TJobItemInfo& item, const TJobFilter& filter)
{
    if (filter.category >= 0 && item.category != filter.category)
        return false;
    return filter.search.isEmpty() || item.name.contains(filter.search, Qt::CaseInsensitive);
}

void SortJobItems(QList<TJobItemInfo>& items, const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::stable_sort(items.begin(), items.end(), [&collator](const TJobItemInfo& a, const TJobItemInfo& b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

QList<TJobItemInfo> FillJobList(const QString& jobFolder, const TMediaTable& media, const TJobFilter& filter)
{
    QList<TJobItemInfo> items;
    const QStringList paths = ListJobFiles(jobFolder);
    for (const QString& path : paths) {
        // The name decides the search before the file is read.
        if (!filter.search.isEmpty() && !JobNameFromPath(path).contains(filter.search, Qt::CaseInsensitive))
            continue;
        TJobItemInfo item = ReadJobItem(path, media);
        // Repeats the name test and adds the category test; category -1 passes every job.
        if (MatchesFilter(item, filter))
            items.append(std::move(item));
    }
    SortJobItems(items);
    return items;
}

TJobSubText JobSubText(const TJobItemInfo& item, const QLocale& locale)
{
    // An imported job shows the import text even when it has a run date. A job that was never run
    // has an invalid executed value.
    if (item.imported)
        return {u"Importierte Konfiguration"_s, u"aus der Vorgängerversion"_s};
    if (!item.executed.isValid())
        return {u"Dieser Auftrag wurde"_s, u"noch nicht ausgeführt"_s};
    const QString when = locale.toString(item.executed.date(), QLocale::ShortFormat) + u' ' +
                         locale.toString(item.executed.time(), QLocale::ShortFormat);
    const QString count = FormatNumber(0, 0, item.fileCount, locale);
    // Exactly one file gives "Datei"; 0 or 2 and more give "Dateien".
    return {u"am "_s + when,
            count + u' ' + (item.fileCount == 1 ? u"Datei"_s : u"Dateien"_s) + u" gesichert"_s};
}

QString DeleteJobQuestion(const QString& jobName)
{
    return u"Sind Sie sicher, dass Sie den Auftrag \""_s + jobName + u"\" endgültig löschen möchten?"_s;
}

QString DeleteFailedText()
{
    return u"Der Auftrag konnte nicht in den Papierkorb verschoben werden und bleibt erhalten."_s;
}

// Success is judged by the file being absent, not by moveToTrash's return value. The move is tried
// at most twice, and only while the file still exists. A path with no native form counts as gone
// from the start, so nothing is moved and the result is true.
bool DeleteJob(const QString& jobPath, const std::function<bool(const QString&)>& moveToTrash)
{
    const QString native = TIniFile::toNative(jobPath);
    const auto gone = [&native] { return native.isEmpty() || !QFileInfo::exists(native); };
    // The read-only flag is cleared before any move attempt.
    platform::setReadOnly(jobPath, false);
    for (int attempt = 0; attempt < 2 && !gone(); ++attempt)
        moveToTrash(jobPath);
    return gone();
}

QString ElementCountText(int count)
{
    return QString::number(count) + u" Element(e)"_s;
}

QString EmptyListText()
{
    return u"Keine Elemente in dieser Ansicht."_s;
}

} // namespace cv::manager
