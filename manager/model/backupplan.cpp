/*
 * Builds one card of the backup plan from a job, the media table and the autorun option. For each
 * of the five media sets it takes the caption (or "Medium n"), picks a colour from the set's and
 * the target's enabled flags, and fills the format, mode and timing texts; whenLine writes the
 * scheduled moments into the second timing line.
 */
#include "manager/model/backupplan.h"

#include "jobmodel/jobenums.h"
#include "jobmodel/mediaset.h"
#include "manager/model/schedulepreview.h"

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

QString whenLine(const TJobTargetInfo& t)
{
    QStringList parts;
    if (t.startup)
        parts.append(u"Windows-Start"_s);
    if (t.onTime)
        parts.append((t.hourlyRepeat ? u"ab "_s : QString()) + t.timeOfDay.toString(u"HH:mm"_s) + u" Uhr"_s);
    if (t.shutdown)
        parts.append(u"beim Herunterfahren"_s);
    return parts.join(u" / "_s);
}

} // namespace

TPlanCard BuildPlanCard(const TJobItemInfo& job, const TMediaTable& media, bool autorun, int number)
{
    TPlanCard card;
    card.jobPath = job.path;
    card.jobName = job.name;
    card.category = job.category;
    card.number = u"- "_s + QString::number(number) + u" -"_s;
    for (int n = 1; n <= 5; ++n) {
        // The media table is indexed by set number 1 ... 5, while the job's targets and the card's
        // targets are indexed from 0.
        const TJobTargetInfo& t = job.targets[std::size_t(n - 1)];
        TPlanTarget& out = card.targets[std::size_t(n - 1)];
        const TMediaSet& set = media[n];
        out.caption = set.caption.isEmpty() ? u"Medium "_s + QString::number(n) : set.caption;
        // A disabled media set wins over the target's flag, so even an enabled target is coloured
        // SetDisabled there.
        out.colour = !set.enabled ? TPlanTarget::SetDisabled : t.enabled ? TPlanTarget::On : TPlanTarget::Off;
        if (!t.enabled) {
            out.format = out.mode = out.timing = u"-"_s;
            continue;
        }
        out.format = FormatName(t.format);
        out.mode = ModeName(t.mode) + u" / "_s + ExtensionName(t.extension);
        // Without autorun, or with preset 0, the cell shows preset 0's name and says the user
        // starts the job.
        if (autorun && t.schedulePreset > 0) {
            out.timing = PresetCellName(t.schedulePreset);
            out.timing2 = whenLine(t);
        } else {
            out.timing = PresetCellName(0);
            out.timing2 = u"durch Anwender"_s;
        }
    }
    return card;
}

} // namespace cv::manager
