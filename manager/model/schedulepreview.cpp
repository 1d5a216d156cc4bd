/*
 * Reads, writes and previews one target's schedule settings in a job file, and supplies the preset
 * names, descriptions and notices of the schedule page. ReadScheduleSettings and
 * WriteScheduleSettings use the same keys in the target's section. SchedulePreviewText writes the
 * values on the screen into a temporary job file and asks NextExecution for the next run, so the
 * preview follows the rules used for a saved job. AutorunOn reads the global Options\Autorun
 * switch.
 */
#include "manager/model/schedulepreview.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/jobenums.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/optiondefaults.h"
#include "jobmodel/schedule.h"
#include "support/foundation.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

QString weekday(int preset)
{
    static const QStringList days{u"Montag"_s,  u"Dienstag"_s, u"Mittwoch"_s, u"Donnerstag"_s,
                                  u"Freitag"_s, u"Samstag"_s,  u"Sonntag"_s};
    // Presets 4 to 10 are weekdays: preset 4 gives index 0, "Montag", and preset 10 gives
    // "Sonntag". Callers check that range first.
    return days.at(preset - 4);
}

} // namespace

TScheduleSettings ReadScheduleSettings(const TIniFile& job, int target)
{
    const QString s = TargetSection(target);
    TScheduleSettings r;
    r.preset = job.ReadInteger(s, jobkey::SchedulePreset, 0);
    // A stored preset outside 0 to 10 reads as 0, so later lookups by preset stay in range.
    if (r.preset < 0 || r.preset >= PresetCount)
        r.preset = 0;
    r.startup = job.ReadBool(s, jobkey::ScheduleStartup, false);
    r.onTime = job.ReadBool(s, jobkey::ScheduleOnTime, false);
    r.shutdown = job.ReadBool(s, jobkey::ScheduleShutdown, false);
    // Repeat counts only with on-time, matching what WriteScheduleSettings stores.
    r.repeat = r.onTime && job.ReadBool(s, jobkey::ScheduleTimeRepeat, false);
    const QTime t = DecodeHexTimeOfDay(job.ReadString(s, jobkey::ScheduleTimeValue, DefaultScheduleTime));
    // Seconds are dropped, so 14:30:45 becomes 14:30; a time that cannot be decoded becomes 12:00,
    // the struct's default.
    r.time = t.isValid() ? QTime(t.hour(), t.minute()) : QTime(12, 0);
    return r;
}

QString PresetCellName(int preset)
{
    // Presets 4 to 10 get "Jeden " before the preset name; the other presets show the name alone.
    return preset >= 4 && preset <= 10 ? u"Jeden "_s + SchedulePresetName(preset)
                                       : SchedulePresetName(preset);
}

QString PresetDescription(int preset)
{
    const QString start = u"Wählen Sie diese Option, wenn Datensicherungen auf diesem Medium "_s;
    switch (preset) {
    case 1:
        return start + u"täglich erstellt werden sollen."_s;
    case 2:
        return start + u"nur freitags erstellt werden sollen."_s;
    case 3:
        return start + u"am Monatsende erstellt werden sollen."_s;
    default:
        // Preset 0 and presets outside 1 to 10 have no description.
        return preset >= 4 && preset <= 10
                   ? start + u"jeden "_s + weekday(preset) + u" erstellt werden sollen."_s
                   : QString();
    }
}

void WriteScheduleSettings(TIniFile& job, int target, const TScheduleSettings& settings)
{
    const QString s = TargetSection(target);
    // The preset is stored only when automatic: preset 3 without any event is saved as 0. The
    // event flags are written as given.
    job.WriteInteger(s, jobkey::SchedulePreset, settings.automatic() ? settings.preset : 0);
    job.WriteBool(s, jobkey::ScheduleStartup, settings.startup);
    job.WriteBool(s, jobkey::ScheduleOnTime, settings.onTime);
    job.WriteBool(s, jobkey::ScheduleShutdown, settings.shutdown);
    job.WriteBool(s, jobkey::ScheduleTimeRepeat, settings.onTime && settings.repeat);
    job.WriteString(s, jobkey::ScheduleTimeValue,
                    EncodeHexTimeOfDay(QTime(settings.time.hour(), settings.time.minute())));
}

QString SchedulePreviewText(const TScheduleSettings& settings, int target, const QLocale& locale)
{
    if (!settings.anyEvent())
        return QString();
    // A private folder of this process: a fixed name in the shared temporary
    // folder could collide with another user's or be planted.
    QTemporaryDir folder;
    // Without a temporary folder the preview is empty, the same as when nothing is due.
    if (!folder.isValid())
        return QString();
    TNextExecution next;
    {
        TIniFile job(folder.filePath(u"preview.nsc"_s));
        // The temporary job holds only the enabled flag and the schedule keys of this one target.
        job.WriteBool(TargetSection(target), jobkey::Enabled, true);
        WriteScheduleSettings(job, target, settings);
        next = NextExecution(job, target);
        // The inner scope ends the job file before folder, whose destructor removes the temporary
        // folder.
        job.Clear();
    }
    return NextExecutionText(next, locale);
}

bool AutorunOn(TFoundation& core)
{
    // A missing key gives DefaultAutorun.
    return core.ReadBool(u"Options"_s, u"Autorun"_s, DefaultAutorun);
}

QString AutorunOffText()
{
    return u"Dieser Auftrag kann momentan nicht automatisch gestartet werden, da die Auftragsüberwachung zum "
           u"automatischen Ausführen von Backup-Aufträgen deaktiviert worden ist."_s;
}

QString NoAutomaticText()
{
    return u"Bei dieser Konfiguration erfolgt auf diesem Backup-Medium keine automatische Datensicherung "
           u"durch "
           u"diesen Auftrag."_s;
}

} // namespace cv::manager
