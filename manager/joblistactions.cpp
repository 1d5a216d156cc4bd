/*
 * Runs a job at once from the window: the form's notifier, the message display, a pumped wait and
 * the platform clock are bundled into run services and passed to RunJobNow.
 */
#include "manager/joblistactions.h"

#include "manager/mainform.h"
#include "manager/model/runjob.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/wait.h"
#include "support/messagedisplay.h"

namespace cv::manager {

bool RunJobFromWindow(TfCVUI5& form, const QString& jobPath)
{
    const TRunJobServices services{form.Notifier(), MessageDisplay(),
                                   [](int milliseconds) { platform::pumpWait(milliseconds); },
                                   [] { return platform::Clock::current().now(); }};
    return RunJobNow(form.Core(), jobPath, false, services);
}

} // namespace cv::manager
