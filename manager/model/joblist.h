#pragma once

#include "jobmodel/jobenums.h"
#include "jobmodel/jobfile.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTime>

#include <array>
#include <functional>

namespace cv {
class TMediaTable;
}

namespace cv::manager {

// What the backup plan and calendar read of one target of a job.
struct TJobTargetInfo
{
    bool enabled = false; // the target's Enabled, only when its media set is enabled
    int format = 1;       // the job's value, else the media set's
    int mode = 1;
    int extension = 0;
    int schedulePreset = 0;
    // Read only when the preset is above 0.
    bool startup = false;
    bool shutdown = false;
    bool onTime = false;
    // Read only when on time.
    QTime timeOfDay = QTime(12, 0);
    bool hourlyRepeat = false;
};

// One entry of the job list, read from a job file.
struct TJobItemInfo
{
    QString path; // as ListJobFiles gives it
    QString name;
    QString text3; // the name again
    int category = CategoryOther;
    QDateTime executed; // invalid: never run
    int fileCount = 0;
    int errorCount = 0;
    bool imported = false; // CheckImport: taken over from the earlier generation, not yet checked
    std::array<TJobTargetInfo, TargetCount> targets{};

    // Marked in the list: imported and unchecked, or the last run had errors.
    bool Marked() const { return imported || errorCount > 0; }
};

TJobItemInfo ReadJobItem(const QString& jobPath, const TMediaTable& media);

// Which jobs the list shows: category -1 is every category; the search text
// must be part of the name, letter case ignored.
struct TJobFilter
{
    int category = -1;
    QString search;
};
bool MatchesFilter(const TJobItemInfo& item, const TJobFilter& filter);

// The jobs of the folder that pass the filter, sorted by name.
QList<TJobItemInfo> FillJobList(const QString& jobFolder, const TMediaTable& media, const TJobFilter& filter);
// By name in the locale's order, letter case ignored.
void SortJobItems(QList<TJobItemInfo>& items, const QLocale& locale = QLocale());

// The two lines below a job's name.
struct TJobSubText
{
    QString first;
    QString second;
};
TJobSubText JobSubText(const TJobItemInfo& item, const QLocale& locale = QLocale());

// "Sind Sie sicher, dass Sie den Auftrag "<name>" endgültig löschen möchten?"
QString DeleteJobQuestion(const QString& jobName);
QString DeleteFailedText();
// Clears the read-only state and moves the job file with `moveToTrash`
// (Windows form), once more when it is still there. True when the file is
// gone. The notes file stays.
bool DeleteJob(const QString& jobPath, const std::function<bool(const QString&)>& moveToTrash);

// n + " Element(e)".
QString ElementCountText(int count);
QString EmptyListText();

} // namespace cv::manager
