#include "manager/pageregistry.h"

#include "manager/page.h"
#include "manager/pageabout.h"
#include "manager/pageeditjob.h"
#include "manager/pageencryption.h"
#include "manager/pageexclusions.h"
#include "manager/pagegeneral.h"
#include "manager/pagegeneralex.h"
#include "manager/pagejobfiles.h"
#include "manager/pagejobfiletypes.h"
#include "manager/pagejobfolders.h"
#include "manager/pagejoblist.h"
#include "manager/pagejoboverview.h"
#include "manager/pagemenu.h"
#include "manager/pagenewjob.h"
#include "manager/pageoptions.h"
#include "manager/pagerestore.h"
#include "manager/pagerestorereport.h"
#include "manager/pagerestoreselection.h"
#include "manager/pagerestorestart.h"
#include "manager/pagespaceoverview.h"
#include "manager/standinpage.h"

namespace cv::manager {

void TPageRegistry::Register(TPageId id, Factory make, bool takesDrops)
{
    m_entries.insert(id, TEntry{std::move(make), takesDrops});
}

bool TPageRegistry::TakesDrops(TPageId id) const
{
    const auto it = m_entries.constFind(id);
    return it != m_entries.cend() && it->takesDrops;
}

std::unique_ptr<TManagerPage> TPageRegistry::Make(TPageId id, TfCVUI5& form) const
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.cend())
        return nullptr;
    return it->make(form);
}

TPageRegistry TPageRegistry::Product()
{
    TPageRegistry registry;
    registry.Register(TPageId::Menu, [](TfCVUI5& f) { return std::make_unique<TPageMenu>(f); });
    registry.Register(TPageId::About, [](TfCVUI5& f) { return std::make_unique<TPageAbout>(f); });
    registry.Register(TPageId::JobList, [](TfCVUI5& f) { return std::make_unique<TPageJobList>(f); });
    registry.Register(TPageId::NewJob, [](TfCVUI5& f) { return std::make_unique<TPageNewJob>(f); });
    registry.Register(TPageId::EditJob, [](TfCVUI5& f) { return std::make_unique<TPageEditJob>(f); });
    // Until the protocol viewer is built, "/SHOWLOG" opens this stand-in.
    registry.Register(TPageId::Protocol,
                      [](TfCVUI5& f) { return std::make_unique<TStandInPage>(f, TPageId::Protocol); });
    registry.Register(TPageId::JobFiles, [](TfCVUI5& f) { return std::make_unique<TPageJobFiles>(f); }, true);
    registry.Register(TPageId::JobFileTypes, [](TfCVUI5& f) { return std::make_unique<TPageJobFileTypes>(f); });
    registry.Register(TPageId::JobFolders, [](TfCVUI5& f) { return std::make_unique<TPageJobFolders>(f); });
    registry.Register(TPageId::JobOverview, [](TfCVUI5& f) { return std::make_unique<TPageJobOverview>(f); });
    registry.Register(TPageId::SpaceOverview, [](TfCVUI5& f) { return std::make_unique<TPageSpaceOverview>(f); });
    registry.Register(TPageId::Options, [](TfCVUI5& f) { return std::make_unique<TPageOptions>(f); });
    registry.Register(TPageId::General, [](TfCVUI5& f) { return std::make_unique<TPageGeneral>(f); });
    registry.Register(TPageId::GeneralEx, [](TfCVUI5& f) { return std::make_unique<TPageGeneralEx>(f); });
    registry.Register(TPageId::Encryption, [](TfCVUI5& f) { return std::make_unique<TPageEncryption>(f); });
    registry.Register(
        TPageId::Exclusions, [](TfCVUI5& f) { return std::make_unique<TPageExclusions>(f); }, true);
    registry.Register(
        TPageId::Restore, [](TfCVUI5& f) { return std::make_unique<TPageRestore>(f); }, true);
    registry.Register(TPageId::RestoreSelection,
                      [](TfCVUI5& f) { return std::make_unique<TPageRestoreSelection>(f); });
    registry.Register(TPageId::RestoreStart,
                      [](TfCVUI5& f) { return std::make_unique<TPageRestoreStart>(f); });
    registry.Register(TPageId::RestoreReport,
                      [](TfCVUI5& f) { return std::make_unique<TPageRestoreReport>(f); });
    return registry;
}

} // namespace cv::manager
