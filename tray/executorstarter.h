#pragma once

#include <QString>

namespace cv {
class TFoundation;
}

namespace cv::tray {

// How the monitor starts the executor; tests count the starts.
class TExecutorStarter
{
public:
    virtual ~TExecutorStarter() = default;
    // "/11", with the exit action stored first when it is one.
    virtual void startSpooler(int exitAction) = 0;
    // "/12" or "/16".
    virtual void startExecutor(const QString& runSwitch) = 0;
};

// The executor of the program folder, through the job model's launcher.
class TLaunchingExecutorStarter final : public TExecutorStarter
{
public:
    explicit TLaunchingExecutorStarter(TFoundation& settings) : m_settings(settings) {}
    void startSpooler(int exitAction) override;
    void startExecutor(const QString& runSwitch) override;

private:
    TFoundation& m_settings;
};

} // namespace cv::tray
