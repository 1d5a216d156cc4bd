#include "manager/pageregistry.h"

#include "manager/page.h"
#include "manager/pageabout.h"
#include "manager/pageencryption.h"
#include "manager/pageexclusions.h"
#include "manager/pagegeneral.h"
#include "manager/pagegeneralex.h"
#include "manager/pagemenu.h"
#include "manager/pageoptions.h"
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
    // Until the protocol viewer is built, "/SHOWLOG" opens this stand-in.
    registry.Register(TPageId::Protocol,
                      [](TfCVUI5& f) { return std::make_unique<TStandInPage>(f, TPageId::Protocol); });
    registry.Register(TPageId::Options, [](TfCVUI5& f) { return std::make_unique<TPageOptions>(f); });
    registry.Register(TPageId::General, [](TfCVUI5& f) { return std::make_unique<TPageGeneral>(f); });
    registry.Register(TPageId::GeneralEx, [](TfCVUI5& f) { return std::make_unique<TPageGeneralEx>(f); });
    registry.Register(TPageId::Encryption, [](TfCVUI5& f) { return std::make_unique<TPageEncryption>(f); });
    registry.Register(
        TPageId::Exclusions, [](TfCVUI5& f) { return std::make_unique<TPageExclusions>(f); }, true);
    return registry;
}

} // namespace cv::manager
