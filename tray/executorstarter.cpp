/*
 * Passes spooler starts, together with the stored settings, and executor starts on to the job
 * model's launch functions.
 */
#include "tray/executorstarter.h"

#include "jobmodel/launch.h"

namespace cv::tray {

void TLaunchingExecutorStarter::startSpooler(int exitAction)
{
    StartSpooler(m_settings, exitAction);
}

void TLaunchingExecutorStarter::startExecutor(const QString& runSwitch)
{
    LaunchExecutor(runSwitch);
}

} // namespace cv::tray
