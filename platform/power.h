#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace cv::platform {

// Power and session operations after a run.
enum class PowerAction { PowerOff, Reboot, LogOff, Hibernate, Suspend };
// "poweroff", "reboot", "logoff", "hibernate", "suspend"
QString powerActionName(PowerAction action);

// Keep-awake, refusal of the session end while busy, and the exit actions.
// On Linux through logind (system bus); with CORVANE_POWER=dryrun the layer
// only prints "POWER: <action>" to standard error. No call blocks a run:
// inhibitors are requested asynchronously and their failures are ignored.
class PowerControl
{
public:
    virtual ~PowerControl() = default;

    // Keeps the system awake (sleep and idle) and blocks shutdown until
    // releaseInhibitors. `why` is shown by the system's tools.
    virtual void acquireInhibitors(const QString& why) = 0;
    // Releases both; also a request whose answer is still on its way.
    virtual void releaseInhibitors() = 0;
    virtual bool inhibitorsRequested() const = 0;

    // Called on the main thread when the system announces that the session
    // or the computer is about to end.
    virtual void setSessionEndHandler(std::function<void()> handler) = 0;

    // The system allows the action (logind's Can... answers "yes").
    virtual bool canPerform(PowerAction action) = 0;
    // Asks for the action; true when the request was accepted.
    virtual bool perform(PowerAction action) = 0;
};

// Prints every operation as "POWER: <text>" through the writer.
class DryRunPowerControl final : public PowerControl
{
public:
    using Writer = std::function<void(const QByteArray&)>;
    explicit DryRunPowerControl(Writer writer);

    void acquireInhibitors(const QString& why) override;
    void releaseInhibitors() override;
    bool inhibitorsRequested() const override { return m_held; }
    void setSessionEndHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    bool canPerform(PowerAction action) override;
    bool perform(PowerAction action) override;

    // Stands for the system's announcement (tests).
    void simulateSessionEnd();

private:
    void print(const QString& text);
    Writer m_write;
    bool m_held = false;
    std::function<void()> m_handler;
};

// logind when CORVANE_POWER is not "dryrun", else the dry run on stderr.
std::unique_ptr<PowerControl> makePowerControl();

} // namespace cv::platform
