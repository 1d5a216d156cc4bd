#pragma once

#include "manager/model/migration.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace cv {
class TFoundation;
}

namespace cv::manager {

inline constexpr QLatin1StringView ShowLogSwitch{"/SHOWLOG"};

struct TStartupState
{
    TMigration migration = TMigration::AlreadyDone;
    QString dataPath;       // Windows form, trailing "\"
    QString jobFolder;      // Windows form, trailing "\"
    QString jobFolderError; // set when the job folder could not be created
    bool firstRun = false;
    bool showLog = false;   // parameter 1 was "/SHOWLOG"
    bool playSounds = true; // Options\PlaySounds
    QChar windowsDrive = u'C';
};

// The program's start-up steps, in their order: migration, then
// `subscribeNotices`, the job folder with the default exclusion list, the
// job monitor, file types and program path, the first-run test and the
// command line (arguments without the program name). `core` is open.
TStartupState RunStartup(TFoundation& core, const QStringList& arguments,
                         const std::function<void()>& subscribeNotices);

} // namespace cv::manager
