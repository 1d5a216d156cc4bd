#pragma once

#include "manager/model/joblist.h"

#include <QString>
#include <array>

namespace cv {
class TMediaTable;
}

namespace cv::manager {

// One media set on a plan card.
struct TPlanTarget
{
    enum TColour { On, Off, SetDisabled };
    QString caption;
    TColour colour = Off;
    QString format;  // "Sicherungsformat:"
    QString mode;    // "Sicherungsmodus:"
    QString timing;  // "Zeitpunkt:"
    QString timing2; // the line below it
};

// One card of "Mein Backup-Plan".
struct TPlanCard
{
    QString jobPath;
    QString jobName;
    int category = 0;
    std::array<TPlanTarget, 5> targets{};
    QString number; // "- n -"
};

// `autorun`: Options\Autorun; `number` counts from 1 in job-list order.
TPlanCard BuildPlanCard(const TJobItemInfo& job, const TMediaTable& media, bool autorun, int number);

} // namespace cv::manager
