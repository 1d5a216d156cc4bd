/*
 * Keeps a table from page id to a factory and a flag saying whether the page accepts dropped
 * files. Register fills it, Has and TakesDrops answer queries, and Make builds a new page object
 * for a form on each call. Product returns the registry of every page the program ships, and only
 * the Report, JobFiles, Exclusions and Restore pages are flagged for drops.
 */
#include "manager/pageregistry.h"

#include "manager/page.h"
#include "manager/pageabout.h"
#include "manager/pagebackupcalendar.h"
#include "manager/pagebackupplan.h"
#include "manager/pagedrivesetup.h"
#include "manager/pageeditjob.h"
#include "manager/pageencryption.h"
#include "manager/pageexclusions.h"
#include "manager/pageexecute.h"
#include "manager/pageftpsetup.h"
#include "manager/pagegeneral.h"
#include "manager/pagegeneralex.h"
#include "manager/pagejobfiles.h"
#include "manager/pagejobfiletypes.h"
#include "manager/pagejobfolders.h"
#include "manager/pagejobimport.h"
#include "manager/pagejoblist.h"
#include "manager/pagejoboverview.h"
#include "manager/pagemediatype.h"
#include "manager/pagemenu.h"
#include "manager/pagenewjob.h"
#include "manager/pageoptions.h"
#include "manager/pagehistory.h"
#include "manager/pageprotocol.h"
#include "manager/pagereport.h"
#include "manager/pagereportdetails.h"
#include "manager/pagerestore.h"
#include "manager/pagerestorereport.h"
#include "manager/pagerestoreselection.h"
#include "manager/pagerestorestart.h"
#include "manager/pagespaceoverview.h"
#include "manager/pageworstcase.h"
#include "manager/pageschedule.h"
#include "manager/pagespaceoverview.h"
#include "manager/pagetargetoptions.h"
#include "manager/pagetargetoptions2.h"
#include "manager/standinpage.h"

namespace cv::manager {

void TPageRegistry::Register(TPageId id, Factory make, bool takesDrops)
{
    // QHash::insert replaces an existing entry, so registering an id twice keeps only the last
    // factory and flag.
    m_entries.insert(id, TEntry{std::move(make), takesDrops});
}

bool TPageRegistry::TakesDrops(TPageId id) const
{
    const auto it = m_entries.constFind(id);
    // An id that is not registered counts as not taking drops.
    return it != m_entries.cend() && it->takesDrops;
}

std::unique_ptr<TManagerPage> TPageRegistry::Make(TPageId id, TfCVUI5& form) const
{
    const auto it = m_entries.constFind(id);
    // An unregistered id yields nullptr rather than a page, so callers must check the result.
    if (it == m_entries.cend())
        return nullptr;
    // Calls the factory each time, so every call builds a new page object that the caller owns.
    return it->make(form);
}

// Registers 34 pages, each factory building its page type for the given form. Only Report,
// JobFiles, Exclusions and Restore pass true for taking drops; every other page uses the default
// false.
TPageRegistry TPageRegistry::Product()
{
    // Returned by value, so each call starts from an empty table and callers can add or replace
    // entries on their own copy.
    TPageRegistry registry;
    registry.Register(TPageId::Menu, [](TfCVUI5& f) { return std::make_unique<TPageMenu>(f); });
    registry.Register(TPageId::About, [](TfCVUI5& f) { return std::make_unique<TPageAbout>(f); });
    registry.Register(TPageId::JobList, [](TfCVUI5& f) { return std::make_unique<TPageJobList>(f); });
    registry.Register(TPageId::NewJob, [](TfCVUI5& f) { return std::make_unique<TPageNewJob>(f); });
    registry.Register(TPageId::EditJob, [](TfCVUI5& f) { return std::make_unique<TPageEditJob>(f); });
    registry.Register(TPageId::Protocol, [](TfCVUI5& f) { return std::make_unique<TPageProtocol>(f); });
    registry.Register(TPageId::Report, [](TfCVUI5& f) { return std::make_unique<TPageReport>(f); }, true);
    registry.Register(TPageId::History, [](TfCVUI5& f) { return std::make_unique<TPageHistory>(f); });
    registry.Register(TPageId::ReportDetails, [](TfCVUI5& f) { return std::make_unique<TPageReportDetails>(f); });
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
    registry.Register(TPageId::WorstCase, [](TfCVUI5& f) { return std::make_unique<TPageWorstCase>(f); });
    registry.Register(TPageId::JobImport, [](TfCVUI5& f) { return std::make_unique<TPageJobImport>(f); });
    registry.Register(TPageId::TargetSchedule,
                      [](TfCVUI5& f) { return std::make_unique<TPageTargetSchedule>(f); });
    registry.Register(TPageId::TargetOptions,
                      [](TfCVUI5& f) { return std::make_unique<TPageTargetOptions>(f); });
    registry.Register(TPageId::TargetOptions2,
                      [](TfCVUI5& f) { return std::make_unique<TPageTargetOptions2>(f); });
    registry.Register(TPageId::Execute, [](TfCVUI5& f) { return std::make_unique<TPageExecute>(f); });
    registry.Register(TPageId::MediaSetupA, [](TfCVUI5& f) { return std::make_unique<TPageDriveSetup>(f); });
    registry.Register(TPageId::MediaSetupB, [](TfCVUI5& f) { return std::make_unique<TPageFtpSetup>(f); });
    registry.Register(TPageId::MediaType, [](TfCVUI5& f) { return std::make_unique<TPageMediaType>(f); });
    registry.Register(
        TPageId::Restore, [](TfCVUI5& f) { return std::make_unique<TPageRestore>(f); }, true);
    registry.Register(TPageId::RestoreSelection,
                      [](TfCVUI5& f) { return std::make_unique<TPageRestoreSelection>(f); });
    registry.Register(TPageId::RestoreStart,
                      [](TfCVUI5& f) { return std::make_unique<TPageRestoreStart>(f); });
    registry.Register(TPageId::RestoreReport,
                      [](TfCVUI5& f) { return std::make_unique<TPageRestoreReport>(f); });
    registry.Register(TPageId::BackupPlan, [](TfCVUI5& f) { return std::make_unique<TPageBackupPlan>(f); });
    registry.Register(TPageId::BackupCalendar,
                      [](TfCVUI5& f) { return std::make_unique<TPageBackupCalendar>(f); });
    return registry;
}

} // namespace cv::manager
