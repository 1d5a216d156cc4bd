#pragma once

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QList>
#include <QString>

namespace cv::manager {

// Every page of the main window.
enum class TPageId {
    Menu,
    JobList,
    NewJob,
    EditJob,
    JobFiles,
    JobFileTypes,
    JobFolders,
    JobOverview,
    SpaceOverview,
    JobImport,
    TargetSchedule,
    TargetOptions,
    TargetOptions2,
    BackupPlan,
    BackupCalendar,
    Execute,
    Options,
    General,
    GeneralEx,
    Exclusions,
    Encryption,
    MediaSetupA,
    MediaSetupB,
    MediaType,
    Restore,
    RestoreSelection,
    RestoreStart,
    RestoreReport,
    Report,
    ReportDetails,
    History,
    Protocol,
    WorstCase,
    About,
};

inline size_t qHash(TPageId id, size_t seed = 0)
{
    return ::qHash(int(id), seed);
}

struct TPageInfo
{
    TPageId id;
    QLatin1StringView objectName; // "PageMenu", ...
    QString title;                // fixed part of the header title
    bool editor = false;          // Back asks before dropping unsaved changes
    bool settingsSubPage = false; // Back leads to the options page
};

const TPageInfo& PageInfo(TPageId id);
const QList<TPageInfo>& AllPages();

// Main menu: number (group * 10 + position), text, key, page.
struct TMenuCommand
{
    int number;
    QString text;
    QString keyText; // the letter shown and typed
    TPageId page;
};

const QList<TMenuCommand>& MenuCommands();
const TMenuCommand* FindMenuCommand(int number);
// The three group headings, group 1 ... 3.
QString MenuGroupHeading(int group);

} // namespace cv::manager
