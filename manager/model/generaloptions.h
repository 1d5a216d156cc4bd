#pragma once

#include "jobmodel/optiondefaults.h"

#include <QString>
#include <QStringList>

namespace cv {
class TFoundation;
}

namespace cv::manager {

// The notice that program settings were saved.
inline constexpr int SettingsSavedCode = 11;

// What the general options page edits in section "Options".
struct TGeneralOptions
{
    bool autorun = DefaultAutorun;
    bool playSounds = DefaultPlaySounds;
    bool highPrio = true;
    bool progressEx = true;
    QString hotKey1;
    QString hotKey2;
    int advisorInterval = 0; // minutes: 0, 15, 30, 45 or 60
    bool userGrouping = true;
    bool categoryGrouping = true;
    bool addFolderIcons = true;
    QString dataPath; // field texts, Windows form
    QString tempPath;
};

// The stored values with their defaults; DataPath and TempPath as the
// programs use them (one trailing "\").
TGeneralOptions ReadGeneralOptions(TFoundation& core);

// The hot-key choice: "A" ... "Z" and "-", each once.
QStringList HotKeyItems();
// Position of a stored key; a text that is no item gives the default's position.
int HotKeyIndex(const QString& stored, QLatin1StringView fallback);

// The interval choice: "(deaktiviert)", "Alle 15 Minuten" ... "Alle 60 Minuten".
QStringList AdvisorIntervalItems();
// Any stored number that is no item shows as "(deaktiviert)".
int AdvisorIntervalIndex(int minutes);
int AdvisorIntervalMinutes(int index);

// A folder field: an absolute path on a lettered drive of the drive table
// that exists or can be created (it is created). Empty when fine, else the
// German reason naming the field `caption`.
QString CheckFolderField(const QString& caption, const QString& text);

QString DataPathCaption();
QString TempPathCaption();

// Where the running program keeps its jobs after a save.
struct TSavedFolders
{
    QString dataPath;  // one trailing "\"
    QString jobFolder; // dataPath + "Config\"
};

// Checks both folders, then writes every value; the job folder of the new
// data folder is created with its default exclusion list. False with a
// German message in `error` when a folder is refused; then nothing is written.
bool SaveGeneralOptions(TFoundation& core, const TGeneralOptions& options, TSavedFolders* folders,
                        QString* error);

// The job monitor follows Autorun: on writes the autostart entry and starts
// the monitor (a missing one stays silent), off removes the entry.
void ApplyAutorun(TFoundation& core, bool autorun);

QString AutorunOffQuestion();

} // namespace cv::manager
