#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

namespace cv {

class TFoundation;

// Run-mode switches of the executor.
namespace execswitch {
inline constexpr QLatin1StringView Spooler{"/11"};
inline constexpr QLatin1StringView AdvisorQueue{"/12"};
inline constexpr QLatin1StringView CatchUp{"/16"};
inline constexpr QLatin1StringView AdvisorQuery{"/17"};
inline constexpr QLatin1StringView TestMail{"/18"};
inline constexpr QLatin1StringView RestorePoint{"/19"};
inline constexpr QLatin1StringView ExecJob{"/EXECJOB"};
} // namespace execswitch

inline constexpr QLatin1StringView ExecutorProgramName{"cvexec"};
inline constexpr QLatin1StringView JobMonitorProgramName{"cvtray"};

// Starts a program detached and returns at once; the new process inherits
// the environment and the current folder. `file` is a native or a
// Windows-form path (or, for opening, a URL).
// - "*.desktop" launchers are started as the launcher's Exec line says
//   (parsed here, so no desktop tools are needed); `parameters` are added
//   as file arguments for %f/%F/%u/%U, else appended.
// - an executable file is run with `parameters`, split like a shell command
//   line (double quotes group words);
// - anything else (document, folder, URL) is opened with the user's
//   registered program through xdg-open, or "gio open" when that is
//   missing; `parameters` are ignored.
// True when the process could be started (not whether it did its work).
bool LaunchProgram(const QString& file, const QString& parameters = {});
bool LaunchProgram(const QString& file, const QStringList& arguments);

// Native folder of the running program, with trailing "/": where the
// executor and the job monitor are looked up.
QString ProgramFolder();
// Replaces ProgramFolder() for this process; empty restores it. For tests,
// which must not start the real executor that lies beside them.
void SetProgramFolderOverride(const QString& nativeFolder);

// Native path of the executor in the program folder.
QString ExecutorPath();

// Starts the executor with the parameter text (e.g. "/17 <token> -1").
bool LaunchExecutor(const QString& parameters);

// Stores the exit action (its low 7 bits) when it is greater than 5, then
// starts the executor with "/11". Whether the start worked is not checked
// by the callers: entries stay queued for the next spooler either way.
bool StartSpooler(TFoundation& settings, int exitAction);

// "/17 " + token + " " + category (-1 for all categories).
QString AdvisorQueryParameters(const QString& token, int category);

} // namespace cv
