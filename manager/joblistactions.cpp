#include "manager/joblistactions.h"

#include "manager/mainform.h"
#include "manager/model/runjob.h"
#include "platform/clock.h"
#include "platform/noticelistener.h"
#include "platform/wait.h"
#include "support/messagedisplay.h"

namespace cv::manager {

bool RunJobFromWindow(TfCVUI5& form, const QString& jobPath)
{
    TQueuedDBusNotifier notifier;
    const TRunJobServices services{notifier, MessageDisplay(),
                                   [](int milliseconds) { platform::pumpWait(milliseconds); },
                                   [] { return platform::Clock::current().now(); }};
    return RunJobNow(form.Core(), jobPath, false, services);
}

} // namespace cv::manager
