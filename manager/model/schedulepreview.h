#pragma once

#include "jobmodel/inifile.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

namespace cv {
class TFoundation;
}

namespace cv::manager {

// What the schedule page edits for one target.
struct TScheduleSettings
{
    int preset = 0; // 0 ... 10
    bool startup = false;
    bool onTime = false;
    bool shutdown = false;
    bool repeat = false; // "stündlich wiederholen"
    QTime time = QTime(12, 0);

    bool anyEvent() const { return startup || onTime || shutdown; }
    // Preset above 0 with at least one event.
    bool automatic() const { return preset > 0 && anyEvent(); }
};

TScheduleSettings ReadScheduleSettings(const TIniFile& job, int target);

// The preset cells: "Manueller Start" ... "Jeden Sonntag", and their
// descriptions (preset 0 has none).
QString PresetCellName(int preset);
QString PresetDescription(int preset);
inline constexpr int PresetCount = 11;

// "Nächste Ausführung: ..." for the values on the screen, evaluated in
// memory at the current clock; empty when no event is set or nothing is due.
QString SchedulePreviewText(const TScheduleSettings& settings, int target, const QLocale& locale = QLocale());

// Options\Autorun: the job monitor starts jobs by their schedules.
bool AutorunOn(TFoundation& core);
QString AutorunOffText();
QString NoAutomaticText();

// The six keys as saving writes them: preset 0 when not automatic, repeat
// only with on-time.
void WriteScheduleSettings(TIniFile& job, int target, const TScheduleSettings& settings);

} // namespace cv::manager
