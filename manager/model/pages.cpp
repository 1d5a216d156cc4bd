/*
 * Holds the static tables behind the main window's navigation: one TPageInfo per page, and the
 * main-menu commands with their group headings. PageInfo finds a page by using its TPageId value
 * as an index into AllPages, so the page table must follow the enum order exactly. FindMenuCommand
 * looks up a command by its number, and MenuGroupHeading names the group given by that number's
 * tens digit. Both tables are function-local statics, built on first call and returned by
 * reference, so pointers and references into them stay valid after the call.
 */
#include "manager/model/pages.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace cv::manager {

// The rows must stay complete and in TPageId order, because PageInfo indexes this list by the enum
// value. An enum value inserted without a matching row here would shift every later lookup. The
// four options sub-pages are the only rows with settingsSubPage set, and each of them also has
// editor set.
const QList<TPageInfo>& AllPages()
{
    // Titles that go on with a job name or a media set caption are completed by their pages.
    static const QList<TPageInfo> pages = {
        {TPageId::Menu, "PageMenu"_L1, {}, false, false},
        {TPageId::JobList, "PageJobList"_L1, u"Meine Aufträge"_s, false, false},
        {TPageId::NewJob, "PageNewJob"_L1, u"Neuer Auftrag"_s, false, false},
        {TPageId::EditJob, "PageEditJob"_L1, u"Auftrag: "_s, false, false},
        {TPageId::JobFiles, "PageJobFiles"_L1, u"Dateien sichern: "_s, true, false},
        {TPageId::JobFileTypes, "PageJobFileTypes"_L1, u"Dateitypen sichern: "_s, true, false},
        {TPageId::JobFolders, "PageJobFolders"_L1, u"Ordner sichern: "_s, true, false},
        {TPageId::JobOverview, "PageJobOverview"_L1, u"Übersicht: "_s, true, false},
        {TPageId::SpaceOverview, "PageSpaceOverview"_L1, u"Speicherplatzbedarf: "_s, false, false},
        {TPageId::JobImport, "PageJobImport"_L1, u"Konfiguration importieren: "_s, false, false},
        {TPageId::TargetSchedule, "PageTargetSchedule"_L1, u"Zeitpunkt: "_s, true, false},
        {TPageId::TargetOptions, "PageTargetOptions"_L1, u"Optionen: "_s, true, false},
        {TPageId::TargetOptions2, "PageTargetOptions2"_L1, u"Weitere Auftragsoptionen: "_s, true, false},
        {TPageId::BackupPlan, "PageBackupPlan"_L1, u"Mein Backup-Plan"_s, false, false},
        {TPageId::BackupCalendar, "PageBackupCalendar"_L1, u"Mein Backup-Kalender"_s, false, false},
        {TPageId::Execute, "PageExecute"_L1, u"Aufträge ausführen"_s, false, false},
        {TPageId::Options, "PageOptions"_L1, u"Optionen"_s, false, false},
        {TPageId::General, "PageGeneral"_L1, u"Optionen"_s, true, true},
        {TPageId::GeneralEx, "PageGeneralEx"_L1, u"Optionen"_s, true, true},
        {TPageId::Exclusions, "PageExclusions"_L1, u"Optionen"_s, true, true},
        {TPageId::Encryption, "PageEncryption"_L1, u"Optionen"_s, true, true},
        {TPageId::MediaSetupA, "PageMediaSetupA"_L1, u"Backup-Medien"_s, true, false},
        {TPageId::MediaSetupB, "PageMediaSetupB"_L1, u"Backup-Medien"_s, true, false},
        {TPageId::MediaType, "PageMediaType"_L1, u"Backup-Medien"_s, true, false},
        {TPageId::Restore, "PageRestore"_L1, u"Wiederherstellen"_s, false, false},
        {TPageId::RestoreSelection, "PageRestoreSelection"_L1, u"Wiederherstellen"_s, false, false},
        {TPageId::RestoreStart, "PageRestoreStart"_L1, u"Wiederherstellen"_s, false, false},
        {TPageId::RestoreReport, "PageRestoreReport"_L1, u"Wiederherstellen"_s, false, false},
        {TPageId::Report, "PageReport"_L1, u"Report"_s, false, false},
        {TPageId::ReportDetails, "PageReportDetails"_L1, u"Report"_s, false, false},
        {TPageId::History, "PageHistory"_L1, u"Report"_s, false, false},
        {TPageId::Protocol, "PageProtocol"_L1, u"Protokoll"_s, false, false},
        {TPageId::WorstCase, "PageWorstCase"_L1, u"Notfallplan"_s, false, false},
        {TPageId::About, "PageAbout"_L1, u"Programminfo"_s, false, false},
    };
    return pages;
}

// For example, TPageId::JobFiles has the value 4, which gives the fifth row, "PageJobFiles". `id`
// must be one of the enumerated values.
const TPageInfo& PageInfo(TPageId id)
{
    // The list is in enum order.
    return AllPages()[int(id)];
}

// The number packs group and position: 21 "Wiederherstellen" is group 2, position 1, under the
// heading "Meine Backups".
const QList<TMenuCommand>& MenuCommands()
{
    static const QList<TMenuCommand> commands = {
        {11, u"Neuer Auftrag"_s, u"N"_s, TPageId::NewJob},
        {12, u"Übersicht"_s, u"Ü"_s, TPageId::JobList},
        {13, u"Ausführen"_s, u"A"_s, TPageId::Execute},
        {21, u"Wiederherstellen"_s, u"W"_s, TPageId::Restore},
        {22, u"Report"_s, u"R"_s, TPageId::Report},
        {23, u"Protokoll"_s, u"P"_s, TPageId::Protocol},
        {31, u"Optionen"_s, u"O"_s, TPageId::Options},
        {32, u"Notfallplan"_s, u"E"_s, TPageId::WorstCase},
        {33, u"Programminfo"_s, u"I"_s, TPageId::About},
    };
    return commands;
}

// This is a linear scan over the static list. The returned pointer stays valid after the call, and
// a number with no command, such as 14 or 0, gives nullptr.
const TMenuCommand* FindMenuCommand(int number)
{
    for (const TMenuCommand& c : MenuCommands())
        if (c.number == number)
            return &c;
    return nullptr;
}

// The groups match the tens digit of the command numbers. Any group other than 1 to 3 gives an
// empty string.
QString MenuGroupHeading(int group)
{
    switch (group) {
    case 1:
        return u"Meine Aufträge"_s;
    case 2:
        return u"Meine Backups"_s;
    case 3:
        return u"Extras"_s;
    default:
        return {};
    }
}

} // namespace cv::manager
