/*
 * Runs the program's start-up steps in a fixed order and gathers their results in one
 * TStartupState. Settings are migrated before subscribeNotices is called. The default exclusion
 * list is written only when createJobFolder succeeds; otherwise its error text stays in
 * jobFolderError.
 */
#include "manager/model/startup.h"

#include "jobmodel/exclusions.h"
#include "jobmodel/optiondefaults.h"
#include "manager/model/firstrun.h"
#include "manager/model/jobmonitor.h"
#include "support/apppaths.h"
#include "support/foundation.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

TStartupState RunStartup(TFoundation& core, const QStringList& arguments,
                         const std::function<void()>& subscribeNotices)
{
    TStartupState state;
    state.migration = MigrateEarlierSettings(core);
    // An empty std::function is skipped rather than called.
    if (subscribeNotices)
        subscribeNotices();

    state.dataPath = dataPath(core);
    state.jobFolder = jobFolder(core);
    if (createJobFolder(core, &state.jobFolderError))
        WriteDefaultExclusions(state.jobFolder, false);

    RegisterAndStartJobMonitor(core);

    core.RegisterFileType(u"egg"_s, u"Corvane Backup-Wiederherstellungsindex"_s, QString(), false, 1);
    core.RegisterFileType(u"mrl"_s, u"Corvane Backup-Wiederherstellungslink"_s, QString(), false, 2);
    state.playSounds = core.ReadBool(u"Options"_s, u"PlaySounds"_s, DefaultPlaySounds);
    core.RegisterProgramPath();

    // "Vista or later" always holds here; drive C plays the system drive.
    state.windowsDrive = u'C';
    state.firstRun = IsFirstRun(core);
    state.showLog =
        !arguments.isEmpty() && arguments.first().compare(ShowLogSwitch, Qt::CaseInsensitive) == 0;
    return state;
}

} // namespace cv::manager
