/*
 * Reads from the settings and the job files what the monitor has to watch: the autorun and advisor
 * options, which media sets are enabled, and, for each job file and each of its five targets,
 * whether the target fires by itself. A target is watched only when it is enabled, its media set
 * is enabled and its schedule preset is nonzero. Targets that fail this test but still hold a
 * stored next moment go to the optional idle list. Each watched target carries a fingerprint of
 * its schedule keys, so a stored moment can be recognised as stale.
 */
#include "tray/watchedtarget.h"

#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/optiondefaults.h"
#include "jobmodel/spooler.h"
#include "support/apppaths.h"
#include "support/foundation.h"

using namespace Qt::StringLiterals;

namespace cv::tray {

namespace {
const QString kOptions = u"Options"_s;
const QString kAutorun = u"Autorun"_s;
const QString kAdvisorInterval = u"AdvisorInterval"_s;

QString fingerprintOf(const TIniFile& job, const QString& section)
{
    // The values of the enabled switch, preset, on-time switch, time value and repeat are joined
    // with '|', so a change to any one of them changes the string.
    QStringList parts;
    for (const QLatin1StringView key : {jobkey::Enabled, jobkey::SchedulePreset, jobkey::ScheduleOnTime,
                                        jobkey::ScheduleTimeValue, jobkey::ScheduleTimeRepeat})
        parts << job.ReadString(section, key);
    return parts.join(u'|');
}
} // namespace

TMonitorOptions ReadMonitorOptions(TFoundation& settings)
{
    TMonitorOptions options;
    options.autorun = settings.ReadBool(kOptions, kAutorun, DefaultAutorun);
    const int minutes = settings.ReadInteger(kOptions, kAdvisorInterval, DefaultAdvisorInterval);
    // Only 15, 30, 45 and 60 are accepted; any other value, such as 20, turns the advisor off.
    options.advisorMinutes = (minutes == 15 || minutes == 30 || minutes == 45 || minutes == 60) ? minutes : 0;
    return options;
}

std::array<bool, 5> ReadEnabledMediaSets(TFoundation& settings)
{
    std::array<bool, 5> enabled{};
    for (int n = 1; n <= 5; ++n) {
        TMediaSet set;
        // Each set is loaded as the management program's table sees it, and only its enabled flag
        // is kept.
        LoadMediaSet(settings, n, TMediaTableUser::Management, set);
        enabled[std::size_t(n - 1)] = set.enabled;
    }
    return enabled;
}

QString NativeJobFolder(TFoundation& settings)
{
    return TIniFile::toNative(jobFolder(settings));
}

QList<TWatchedTarget> ReadWatchedTargets(TFoundation& settings, QList<TWatchedTarget>* idle)
{
    QList<TWatchedTarget> watched;
    const std::array<bool, 5> sets = ReadEnabledMediaSets(settings);
    const QString folder = NativeJobFolder(settings);
    for (const QString& path : ListJobFiles(folder)) {
        const QString nativePath = TIniFile::toNative(path);
        const TIniFile job(nativePath);
        for (int n = 1; n <= 5; ++n) {
            const QString section = TargetSection(n);
            TWatchedTarget t;
            t.jobPath = nativePath;
            t.jobName = JobNameFromPath(nativePath);
            t.target = n;
            // Read before the automatic check, so idle targets carry their stored moment too.
            t.storedNext = job.ReadString(section, jobkey::NextExecDate);
            const bool automatic = job.ReadBool(section, jobkey::Enabled, false) &&
                                   sets[std::size_t(n - 1)] &&
                                   job.ReadInteger(section, jobkey::SchedulePreset, 0) != 0;
            if (!automatic) {
                // Only idle targets that still hold a moment are reported; without a list they are
                // simply skipped.
                if (idle && !t.storedNext.isEmpty())
                    idle->append(t);
                continue;
            }
            t.fingerprint = fingerprintOf(job, section);
            t.shutdownScheduled = job.ReadBool(section, jobkey::ScheduleShutdown, false);
            watched.append(t);
        }
    }
    return watched;
}

} // namespace cv::tray
