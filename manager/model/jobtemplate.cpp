/*
 * Defines the sixteen job templates and turns one of them into job entries for the current system.
 * ApplyTemplate chooses by kind. User and data folder templates add one folder entry when that
 * folder exists. File type templates add the documents folder or, for a whole-drive search, each
 * folder holding a matching file. The Outlook template adds its app data folder and the folder of
 * a found outlook.pst. Drive searches run through walkDrive over DriveSearchFolders and stop once
 * the search's cancel flag or FolderWalksCancelled is set.
 */
#include "manager/model/jobtemplate.h"

#include "jobmodel/folderwalk.h"
#include "jobmodel/jobenums.h"
#include "jobmodel/jobfile.h"
#include "platform/fileattributes.h"
#include "platform/paths.h"
#include "platform/specialfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;
using cv::platform::SpecialFolder;

namespace cv::manager {

namespace {

QString userFolderText(const QString& name)
{
    return u"Diese Vorlage sichert ihre Dateien im Systemordner \""_s + name + u'"';
}

QString officeText(const QString& what)
{
    return u"Diese Vorlage sichert ihre Microsoft Office™ "_s + what;
}

QString computerText(const QString& what)
{
    return u"Diese Vorlage sichert alle "_s + what + u" auf Ihrem Computer"_s;
}

bool folderExists(const QString& windowsFolder)
{
    // An empty folder, or one with no native form, counts as missing, so a template whose folder
    // is unknown adds nothing.
    if (windowsFolder.isEmpty())
        return false;
    const QString native = platform::toNativePath(windowsFolder);
    return !native.isEmpty() && QFileInfo(native).isDir();
}

// The user folder of templates 1 ... 6; empty for the favourites, which
// Linux desktops do not keep as a folder.
QString userFolderOf(int number)
{
    // Template 5 falls to default; its empty folder then fails folderExists, so it never adds an
    // entry.
    switch (number) {
    case 1:
        return platform::specialFolder(SpecialFolder::Pictures);
    case 2:
        return platform::specialFolder(SpecialFolder::Documents);
    case 3:
        return platform::specialFolder(SpecialFolder::Music);
    case 4:
        return platform::specialFolder(SpecialFolder::Videos);
    case 6:
        return platform::specialFolder(SpecialFolder::Desktop);
    default:
        return {};
    }
}

QString withBackslash(QString folder)
{
    // An empty folder stays empty so that folderExists can still reject it.
    if (!folder.isEmpty() && !folder.endsWith(u'\\'))
        folder += u'\\';
    return folder;
}

bool cancelled(const TTemplateSearch& search)
{
    // cancel may be null; then only the global walk cancellation counts.
    return (search.cancel && search.cancel->load()) || FolderWalksCancelled();
}

bool hasExtension(const QString& path, const QStringList& extensions)
{
    // The dot must come after the last backslash, so "C:\a.b\file" has no extension. "C:\a\x.DOCX"
    // matches "docx" because case is ignored.
    const qsizetype slash = path.lastIndexOf(u'\\');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= slash)
        return false;
    const QStringView ext = QStringView(path).mid(dot + 1);
    for (const QString& e : extensions)
        if (ext.compare(e, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Walks every search folder of the drive; `onFile` returns false to stop.
// False when the search was cancelled.
bool walkDrive(const TTemplateSearch& search, const std::function<bool(const TWalkedFile&)>& onFile)
{
    TWalkOptions options;
    options.subfolders = true;
    options.pump = search.pump;
    // stopped separates a stop by the callback from a cancel. A stop also skips the remaining
    // folders, yet the walk still counts as finished.
    bool stopped = false;
    for (const QString& folder : DriveSearchFolders(search.drive)) {
        const TWalkEnd end = WalkFolder(folder, options, [&](const TWalkedFile& file) {
            if (cancelled(search))
                return false;
            if (!onFile(file)) {
                stopped = true;
                return false;
            }
            return true;
        });
        // Cancellation is checked after each folder's walk as well as inside the callback.
        if (cancelled(search) || end == TWalkEnd::Cancelled)
            return false;
        if (stopped)
            break;
    }
    return true;
}

TTemplateResult fileTypes(const TJobTemplate& t, const TTemplateSearch& search)
{
    TTemplateResult result;
    // The value is the extensions joined by commas plus ";2", for example "doc,docx;2" for Word.
    const QString value = t.extensions.join(u',') + u";2"_s;
    // Without wholeDrive, no walk runs; only the documents folder is used, and it counts as found
    // when it exists.
    if (!search.wholeDrive) {
        const QString documents = platform::specialFolder(SpecialFolder::Documents);
        if (folderExists(documents)) {
            result.entries.append({QString(jobsec::FileTypes), withBackslash(documents), value});
            result.found = true;
        }
        return result;
    }
    QSet<QString> written;
    QString lastWritten;
    const bool finished = walkDrive(search, [&](const TWalkedFile& file) {
        if (!hasExtension(file.path, t.extensions))
            return true;
        const QString& folder = file.folder;
        // A folder is skipped when it was already written, when its text starts with the last
        // written folder, or when it lies under a Default User or All Users profile. A subfolder
        // met right after its listed parent therefore adds no second entry.
        if (written.contains(folder) || (!lastWritten.isEmpty() && folder.startsWith(lastWritten, Qt::CaseInsensitive)) ||
            folder.contains(u"\\Default User\\"_s, Qt::CaseInsensitive) ||
            folder.contains(u"\\All Users\\"_s, Qt::CaseInsensitive))
            return true;
        written.insert(folder);
        lastWritten = folder;
        result.entries.append({QString(jobsec::FileTypes), folder, value});
        return true;
    });
    result.cancelled = !finished;
    // A cancelled walk keeps the entries found so far but reports found as false.
    result.found = finished && !result.entries.isEmpty();
    return result;
}

TTemplateResult outlook(const TTemplateSearch& search)
{
    TTemplateResult result;
    const QString appData = platform::specialFolder(SpecialFolder::RoamingAppData);
    const QString outlookFolder = appData.isEmpty() ? QString() : appData + u"Microsoft\\Outlook\\"_s;
    // The app data folder is added when it exists, but on its own it does not make found true.
    if (folderExists(outlookFolder))
        result.entries.append({QString(jobsec::Folder), outlookFolder, u";2"_s});
    QString pstFolder;
    const bool finished = walkDrive(search, [&](const TWalkedFile& file) {
        // The walk stops at the first path that ends in .pst and contains outlook.pst, for example
        // "...\Outlook.pst" or "...\myoutlook.pst". Returning false here ends the walk without
        // counting as a cancel.
        if (!file.path.endsWith(u".pst"_s, Qt::CaseInsensitive) ||
            !file.path.contains(u"outlook.pst"_s, Qt::CaseInsensitive))
            return true;
        pstFolder = file.folder;
        return false;
    });
    result.cancelled = !finished;
    // Skipped when the pst folder equals the app data entry already added.
    if (!pstFolder.isEmpty() && !result.entries.contains(TJobEntry{QString(jobsec::Folder), pstFolder, u";2"_s}))
        result.entries.append({QString(jobsec::Folder), pstFolder, u";2"_s});
    // HandleOutlook is set to 1 in every result, whether or not anything was found.
    result.entries.append({QString(jobsec::General), QString(jobkey::HandleOutlook), u"1"_s});
    result.found = finished && !pstFolder.isEmpty();
    return result;
}

} // namespace

const QList<TJobTemplate>& JobTemplates()
{
    using K = TTemplateKind;
    // Built once, on the first call. Each number equals its position plus one, which
    // FindJobTemplate relies on.
    static const QList<TJobTemplate> templates = {
        {1, u"Eigene Bilder"_s, userFolderText(u"Eigene Bilder"_s), 0, u"TEMPLATE_MYPICTURES"_s, K::UserFolder, {}},
        {2, u"Eigene Dokumente"_s, userFolderText(u"Eigene Dokumente"_s), 4, u"TEMPLATE_MYDOCS"_s, K::UserFolder,
         {}},
        {3, u"Eigene Musik"_s, userFolderText(u"Eigene Musik"_s), 1, u"TEMPLATE_MYMUSIC"_s, K::UserFolder, {}},
        {4, u"Eigene Videos"_s, userFolderText(u"Eigene Videos"_s), 2, u"TEMPLATE_MYVIDEOS"_s, K::UserFolder, {}},
        {5, u"Favoriten"_s, u"Diese Vorlage sichert die gespeicherten Favoriten des Internet Explorer"_s, 8,
         u"TEMPLATE_FAVORITES"_s, K::UserFolder, {}},
        {6, u"Desktop"_s, u"Diese Vorlage sichert alle auf Ihrem Desktop gespeicherten Dateien"_s, 4,
         u"TEMPLATE_DESKTOP"_s, K::UserFolder, {}},
        {7, u"Word-Dokumente"_s, officeText(u"Word-Dokumente"_s), 5, u"TEMPLATE_MSOWORD"_s, K::FileTypes,
         {u"doc"_s, u"docx"_s}},
        {8, u"Excel-Arbeitsblätter"_s, officeText(u"Excel-Arbeitsblätter"_s), 5, u"TEMPLATE_MSOEXCEL"_s,
         K::FileTypes, {u"xls"_s, u"xlsx"_s}},
        {9, u"Outlook-Dateien"_s, officeText(u"Outlook-Dateien"_s), 5, u"TEMPLATE_MSOOUTLOOK"_s, K::Outlook, {}},
        {10, u"Powerpoint-Präsentationen"_s, officeText(u"Powerpoint-Dateien"_s), 5, u"TEMPLATE_MSOPOWERPOINT"_s,
         K::FileTypes, {u"ppt"_s, u"pptx"_s}},
        {11, u"Publisher-Dokumente"_s, officeText(u"Publisher-Dokumente"_s), 5, u"TEMPLATE_MSOPUBLISHER"_s,
         K::FileTypes, {u"pub"_s, u"pubx"_s}},
        {12, u"Visio-Zeichnungen"_s, officeText(u"Visio-Zeichnungen"_s), 5, u"TEMPLATE_MSOVISIO"_s, K::FileTypes,
         {u"vsd"_s, u"vsdx"_s}},
        {13, u"PDF-Dokumente"_s, computerText(u"PDF-Dokumente"_s), 4, u"TEMPLATE_PDF"_s, K::FileTypes, {u"pdf"_s}},
        {14, u"MP3-Dateien"_s, computerText(u"MP3-Dateien"_s), 1, u"TEMPLATE_MP3"_s, K::FileTypes, {u"mp3"_s}},
        {15, u"MP3-Playlisten"_s, computerText(u"MP3-Playlisten"_s), 1, u"TEMPLATE_M3U"_s, K::FileTypes,
         {u"m3u"_s}},
        {16, u"Backup-Daten"_s, u"Diese Vorlage sichert die Corvane Backup Auftrags- und Protokolldateien"_s,
         CategoryOther, u"TEMPLATE_CORVANE"_s, K::DataFolder, {}},
    };
    return templates;
}

const TJobTemplate* FindJobTemplate(int number)
{
    const QList<TJobTemplate>& all = JobTemplates();
    // Numbers outside 1 to the list size give nullptr.
    return number >= 1 && number <= all.size() ? &all[number - 1] : nullptr;
}

bool TemplateAsksLocation(int number)
{
    // Numbers 7 to 15 are exactly the file type templates and the Outlook template, the ones that
    // search a location.
    return number >= 7 && number <= 15;
}

const QStringList& SystemTreesOnC()
{
    // Top-level Linux directory names that are skipped when the drive is C.
    static const QStringList trees = {
        u"bin"_s, u"boot"_s, u"dev"_s,  u"etc"_s,  u"lib"_s, u"lib32"_s, u"lib64"_s, u"libx32"_s, u"lost+found"_s,
        u"opt"_s, u"proc"_s, u"run"_s,  u"sbin"_s, u"snap"_s, u"sys"_s,  u"tmp"_s,   u"usr"_s,   u"var"_s,
    };
    return trees;
}

QStringList DriveSearchFolders(QChar drive)
{
    // A lowercase letter is uppercased, so "d" gives "D:\". A root with no native form gives no
    // folders.
    const QString root = QString(drive.toUpper()) + u":\\"_s;
    const QString native = platform::toNativePath(root);
    if (native.isEmpty())
        return {};
    const bool systemDrive = drive.toUpper() == u'C';
    QStringList folders;
    // Hidden entries are listed here. The loop then skips the names in SystemTreesOnC, symlinks,
    // and folders that platform::isHidden reports for the Windows form.
    const QStringList names = QDir(native).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (systemDrive && SystemTreesOnC().contains(name))
            continue;
        const QString folder = root + name + u'\\';
        if (QFileInfo(QDir(native).filePath(name)).isSymLink() || platform::isHidden(folder))
            continue;
        folders.append(folder);
    }
    return folders;
}

TTemplateResult ApplyTemplate(const TJobTemplate& t, const TTemplateSearch& search)
{
    switch (t.kind) {
    case TTemplateKind::FileTypes:
        return fileTypes(t, search);
    case TTemplateKind::Outlook:
        return outlook(search);
    case TTemplateKind::DataFolder:
    case TTemplateKind::UserFolder: {
        TTemplateResult result;
        const QString folder =
            withBackslash(t.kind == TTemplateKind::DataFolder ? search.dataPath : userFolderOf(t.number));
        if (folderExists(folder)) {
            result.entries.append({QString(jobsec::Folder), folder, u";2"_s});
            result.found = true;
        }
        return result;
    }
    }
    // Reached only for a kind value outside the enumerators, and gives an empty result.
    return {};
}

} // namespace cv::manager
