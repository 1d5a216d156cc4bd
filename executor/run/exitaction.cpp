/*
 * Maps a spooler exit action number to its History line and its power-layer operation, and carries
 * the action out. Each during-shutdown variant shares its text and operation with its plain
 * counterpart. TakeRebootForced reads a store flag that can turn shut-downs into a restart and
 * removes it. CarryOutExitAction writes and flushes the line, then asks the power layer to act.
 */
#include "executor/run/exitaction.h"

#include "executor/run/executor.h"
#include "jobmodel/spooler.h"
#include "support/settingsdb.h"

using namespace Qt::StringLiterals;

namespace cv {

bool IsShutdownExitAction(int action)
{
    switch (action) {
    case eaShutdown:
    case eaRestart:
    case eaLogOff:
    case eaShutdownDuringShutdown:
    case eaRestartDuringShutdown:
    case eaLogOffDuringShutdown:
        return true;
    default:
        return false;
    }
}

bool IsExitActionDuringShutdown(int action)
{
    // Holds only while the three during-shutdown values stay contiguous, 11 to 13.
    return action >= eaShutdownDuringShutdown && action <= eaLogOffDuringShutdown;
}

QString ExitActionProtocolText(int action)
{
    switch (action) {
    case eaShutdown:
    case eaShutdownDuringShutdown:
        return u"Computer wird heruntergefahren"_s;
    case eaRestart:
    case eaRestartDuringShutdown:
        return u"Computer wird neu gestartet"_s;
    case eaLogOff:
    case eaLogOffDuringShutdown:
        return u"Benutzerabmeldung wird durchgeführt"_s;
    case eaHibernate:
        return u"Ruhezustand wird aktiviert"_s;
    case eaStandby:
        return u"Standby wird aktiviert"_s;
    default:
        return {};
    }
}

std::optional<platform::PowerAction> ExitActionOperation(int action)
{
    using platform::PowerAction;
    switch (action) {
    case eaShutdown:
    case eaShutdownDuringShutdown:
        return PowerAction::PowerOff;
    case eaRestart:
    case eaRestartDuringShutdown:
        return PowerAction::Reboot;
    case eaLogOff:
    case eaLogOffDuringShutdown:
        return PowerAction::LogOff;
    case eaHibernate:
        return PowerAction::Hibernate;
    case eaStandby:
        return PowerAction::Suspend;
    default:
        return std::nullopt;
    }
}

int TakeRebootForced(const QString& storePath, const QString& firm, int action)
{
    SettingsDb db(storePath);
    const QString key = u"Software\\"_s + firm + u"\\Common"_s;
    const auto value = db.value(key, RebootForcedValue);
    // Only a Text value equal to "1" counts; a missing value, another type or other text leaves
    // the action unchanged.
    const bool forced = value && value->type == ValueType::Text && value->text() == u"1"_s;
    int result = action;
    // For example, 11 with the flag set becomes 7 (eaRestart); 8, 13, hibernate and standby pass
    // through unchanged.
    if (forced
        && (action == eaShutdown || action == eaRestart || action == eaShutdownDuringShutdown
            || action == eaRestartDuringShutdown))
        result = eaRestart;
    // Deleted whatever the result, so one set flag affects a single exit action.
    db.deleteValue(key, RebootForcedValue);
    return result;
}

void CarryOutExitAction(TExecutor& executor, int action)
{
    const QString text = ExitActionProtocolText(action);
    const auto operation = ExitActionOperation(action);
    // Actions without text or operation do nothing, not even the protocol line.
    if (text.isEmpty() || !operation)
        return;
    executor.AddProtocolLine(TProtocolLevel::History, text);
    executor.FlushProtocol();
    platform::PowerControl& power = executor.Power();
    // Only hibernate and suspend are checked first; power-off, reboot and log-off go straight to
    // perform.
    const bool needsPermission =
        *operation == platform::PowerAction::Hibernate || *operation == platform::PowerAction::Suspend;
    if (needsPermission && !power.canPerform(*operation))
        return;
    power.perform(*operation);
}

} // namespace cv
