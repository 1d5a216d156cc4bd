#pragma once

#include "platform/power.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace cv {

class TExecutor;

// What the spooler does with the computer after its run (Info\SpoolerExitAction,
// values of jobmodel/spooler.h TSpoolerExitAction).

// 6, 7, 8, 11, 12, 13: the run is part of ending the session; the shutdown
// screen shows and a cancelled run restarts the job monitor.
bool IsShutdownExitAction(int action);
// 11, 12, 13: started while the system was already shutting down.
bool IsExitActionDuringShutdown(int action);
// The History line written before the operation; empty for "none".
QString ExitActionProtocolText(int action);
std::optional<platform::PowerAction> ExitActionOperation(int action);

// "Software\<firm>\Common" value that turns a shut-down into a restart
// (written by installers that need one).
inline constexpr QLatin1StringView RebootForcedValue{"ASRebootForced"};

// Reads and deletes ASRebootForced of the store at `storePath` (key
// "Software\<firm>\Common"); returns the exit action to carry out: 7 when the
// value is the text "1" and the action is 6, 7, 11 or 12, else `action`.
// The value is deleted whatever the action.
int TakeRebootForced(const QString& storePath, const QString& firm, int action);

// The protocol line (flushed at once: the operation may end the session
// before the executor's own end flushes) and then the operation through the
// power layer. Hibernate and standby only when the system allows them; the
// line is written either way.
void CarryOutExitAction(TExecutor& executor, int action);

} // namespace cv
