#pragma once

#include "manager/page.h"

namespace cv::manager {

// Program information: the program picture, "Build: " + version, and the
// maker's update service (lnUpdate).
class TPageAbout final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageAbout(TfCVUI5& form);

    static QString BuildText();
};

} // namespace cv::manager
