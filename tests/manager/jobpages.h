#pragma once

#include "manager/pageeditjob.h"
#include "manager/pagejoblist.h"
#include "manager/pagenewjob.h"
#include "testsupport/managerharness.h"

#include <memory>

namespace cvtest {

// Stand-ins for every page, with the real job list, new job and job pages.
inline cv::manager::TPageRegistry JobPagesRegistry()
{
    using namespace cv::manager;
    TPageRegistry registry = StandInRegistry();
    registry.Register(TPageId::JobList, [](TfCVUI5& f) { return std::make_unique<TPageJobList>(f); });
    registry.Register(TPageId::NewJob, [](TfCVUI5& f) { return std::make_unique<TPageNewJob>(f); });
    registry.Register(TPageId::EditJob, [](TfCVUI5& f) { return std::make_unique<TPageEditJob>(f); });
    return registry;
}

} // namespace cvtest
