/*
 * Opens archive folders on local lettered drives and searches such drives for restore links.
 * TLocalMedium maps archive names and medium-relative places onto the drive's native paths, but
 * only after checking them as plain names or safe relative paths. Every file it hands out passes
 * one TBackupFileCheck, which refuses non-regular files and files reached through a link, and
 * caches one verdict per folder. SearchLocalDrive walks one folder, or the whole drive, for
 * "*.mrl" links and turns those whose header exists into sorted archive rows. It deletes its own
 * links whose header is gone.
 */
#include "restore/restoremedium.h"

#include "platform/drives.h"
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "restore/restorepaths.h"
#include "support/messagedisplay.h"
#include "support/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace cv {

TRestoreMedium::~TRestoreMedium() = default;

namespace {

using platform::DriveTable;

// A file of the backup is read only when it is a regular file reached
// without a link below the medium's root: a copy replaced by a link would
// bring back (and verify as good) a file from outside the backup, and a FIFO
// or device would hang or never end. The file itself is checked with lstat;
// its folder's real path once per folder, as a restore reads thousands of
// files from few folders.
class TBackupFileCheck
{
public:
    explicit TBackupFileCheck(QString rootNative) : m_root(std::move(rootNative)) {}

    // Empty when the file may be read (then `found` is set) or is simply
    // missing.
    QString Reason(const QString& native, std::optional<TMediumFile::TFound>* found)
    {
        // lstat does not follow a link at the file itself, so a link put in place of a copy fails
        // S_ISREG below; if lstat fails, for example because the file is missing, the result is
        // empty and `found` stays unset, which callers read as missing.
        struct stat st{};
        if (::lstat(QFile::encodeName(native).constData(), &st) != 0)
            return {};
        if (!S_ISREG(st.st_mode))
            return u"Archivelement ist keine reguläre Datei"_s;
        // The folder is the text before the last "/": "/mnt/d/a/x.txt" gives "/mnt/d/a". A file
        // directly in "/" gives an empty folder, which folderState resolves as "/".
        switch (folderState(native.left(native.lastIndexOf(u'/')))) {
        case TFolder::Direct:
            *found = TMediumFile::TFound{qint64(st.st_size),
                                         qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000};
            return {};
        case TFolder::BehindLink:
            return u"Archivelement liegt hinter einer Verknüpfung"_s;
        case TFolder::Unreadable:
            break;
        }
        return u"Archivelement nicht lesbar"_s;
    }

private:
    enum class TFolder { Direct, BehindLink, Unreadable };

    static QString realPath(const QString& native)
    {
        // With a null buffer realpath allocates its result, which must be freed; a failure gives a
        // null QString, and the caller counts that as unreadable.
        char* real = ::realpath(QFile::encodeName(native).constData(), nullptr);
        const QString path = real ? QFile::decodeName(real) : QString();
        std::free(real);
        return path;
    }

    TFolder folderState(const QString& folder)
    {
        // One verdict per folder: a restore that reads thousands of files from a few folders
        // resolves each folder only once.
        if (const auto known = m_folders.constFind(folder); known != m_folders.cend())
            return known.value();
        // The root is resolved on the first uncached folder; while it still fails (null), it is
        // tried again for the next new folder.
        if (m_realRoot.isNull())
            m_realRoot = realPath(m_root);
        const QString real = realPath(folder.isEmpty() ? u"/"_s : folder);
        TFolder state = TFolder::Unreadable;
        if (!m_realRoot.isEmpty() && !real.isEmpty()) {
            // The folder's text after the root, stripped of separators, is appended to the root's
            // real path. The folder counts as Direct only when its own real path equals that
            // result. For example, with root "/mnt/d" resolving to "/media/d", the folder
            // "/mnt/d/a/b" expects "/media/d/a/b"; a link at "a" that points elsewhere resolves
            // differently and gives BehindLink.
            QString rest = folder.mid(m_root.size());
            while (rest.startsWith(u'/'))
                rest.remove(0, 1);
            while (rest.endsWith(u'/'))
                rest.chop(1);
            QString expected = m_realRoot;
            if (!rest.isEmpty())
                expected += (expected.endsWith(u'/') ? u""_s : u"/"_s) + rest;
            state = real == expected ? TFolder::Direct : TFolder::BehindLink;
        }
        // Unreadable verdicts are cached as well, so a folder is never resolved twice for one
        // medium.
        m_folders.insert(folder, state);
        return state;
    }

    QString m_root;     // native root of the drive
    QString m_realRoot; // its real path, resolved on first use
    QHash<QString, TFolder> m_folders;
};

class TLocalMedium final : public TRestoreMedium
{
public:
    // The check is rooted at the drive's root "X:\", not at the archive folder, so a link anywhere
    // on the path below the drive root is caught.
    TLocalMedium(QChar letter, QString folderRest)
        : m_letter(letter), m_rest(std::move(folderRest)), m_check(platform::toNativePath(m_letter + u":\\"_s))
    {
    }
    QChar Letter() const override { return m_letter; }
    TMediumFile ArchiveFile(const QString& name) override
    {
        // Names containing separators, ":", NUL, "." or ".." are refused before any path is built;
        // the empty TMediumFile then reads as missing.
        if (!IsPlainFileName(name))
            return {};
        return checked(platform::toNativePath(m_letter + u":\\"_s + m_rest + name));
    }
    TMediumFile MediumFile(const QString& place, int) override
    {
        if (!IsSafeRelativePath(place))
            return {};
        // Catalogue places may use "/"; they are turned into "\" so that toNativePath sees one
        // Windows form.
        QString p = place;
        p.replace(u'/', u'\\');
        return checked(platform::toNativePath(m_letter + u":\\"_s + p));
    }

private:
    TMediumFile checked(const QString& native) const
    {
        TMediumFile file{native, {}};
        // toNativePath can give empty; then no check runs and the file reports as missing, with
        // neither a message nor a read error.
        if (!native.isEmpty())
            file.readError = m_check.Reason(native, &file.found);
        return file;
    }

    QChar m_letter;
    QString m_rest; // the folder after "X:\", with its trailing "\"
    // Mutable because checked() is const while the check fills its folder cache.
    mutable TBackupFileCheck m_check;
};

} // namespace

bool DriveReady(QChar letter)
{
    // Ready means that the drive table knows the letter, that the letter has a native root, and
    // that the root is a readable directory.
    const auto drive = DriveTable::current().drive(letter);
    return drive && !drive->nativeRoot.isEmpty() && QFileInfo(drive->nativeRoot).isDir() &&
           QFileInfo(drive->nativeRoot).isReadable();
}

QString DriveNotReadyText(QChar letter)
{
    return u"Der Datenträger im Laufwerk "_s + letter.toUpper() + u": ist nicht bereit."_s;
}

std::unique_ptr<TRestoreMedium> OpenLocalMedium(const QString& archiveFolder, QChar* notReadyLetter)
{
    // Only the form "X:\..." is accepted. Anything shorter or shaped differently reports its first
    // character, or "?" when it is empty, as the drive that is not ready.
    if (archiveFolder.size() < 3 || archiveFolder.at(1) != u':' || archiveFolder.at(2) != u'\\') {
        if (notReadyLetter)
            *notReadyLetter = archiveFolder.isEmpty() ? QChar(u'?') : archiveFolder.at(0);
        return nullptr;
    }
    const QChar letter = archiveFolder.at(0).toUpper();
    if (!DriveReady(letter)) {
        if (notReadyLetter)
            *notReadyLetter = archiveFolder.at(0).toUpper();
        return nullptr;
    }
    // The rest after "X:\" gets exactly one trailing "\": "D:\Backup" gives "Backup\", and "D:\"
    // gives an empty rest, so archive files are then read from the root.
    QString rest = archiveFolder.mid(3);
    if (!rest.isEmpty() && !rest.endsWith(u'\\'))
        rest += u'\\';
    return std::make_unique<TLocalMedium>(letter, rest);
}

namespace {

// Roots of the other lettered drives and the kernel's pseudo file systems
// are never walked.
bool skipFolder(const QString& native, const QStringList& otherRoots)
{
    // Only exact matches count: these roots themselves are skipped, and because they are never
    // entered, nothing below them is reached.
    static const QStringList pseudo = {u"/proc"_s, u"/sys"_s, u"/dev"_s, u"/run"_s};
    return pseudo.contains(native) || otherRoots.contains(native);
}

void collectLinks(const QString& folderNative, bool recurse, const QStringList& otherRoots,
                  const std::function<bool()>& keepGoing, QStringList* links, bool* cancelled)
{
    // Depth-first walk with an explicit stack (takeLast), so a deep tree does not deepen the call
    // stack.
    QList<QString> pending{folderNative};
    while (!pending.isEmpty()) {
        // keepGoing is asked once for each folder taken from the stack; a cancel keeps the links
        // found so far.
        if (keepGoing && !keepGoing()) {
            *cancelled = true;
            return;
        }
        const QDir dir(pending.takeLast());
        // System lists FIFOs and devices too: a link is read only when it is
        // a regular file of a link's size.
        for (const QFileInfo& f : dir.entryInfoList({u"*.mrl"_s}, QDir::Files | QDir::Hidden | QDir::System))
            if (!f.isSymLink() && f.isFile() && f.size() <= SmallTextFileLimit)
                links->append(f.filePath());
        // Without recurse only the start folder's own links are read.
        if (!recurse)
            continue;
        for (const QFileInfo& d :
             dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // Linked folders are never entered, so the walk cannot loop or leave the drive through
            // a link; the roots of the other drives are pruned too, because they may lie below
            // this drive's root.
            if (d.isSymLink() || skipFolder(QDir::cleanPath(d.filePath()), otherRoots))
                continue;
            pending.append(d.filePath());
        }
    }
}

} // namespace

TMediumSearchResult SearchLocalDrive(QChar letter, const QString& folder,
                                     const std::function<bool()>& keepGoing)
{
    TMediumSearchResult result;
    letter = letter.toUpper();
    if (!DriveReady(letter)) {
        result.notReady = true;
        return result;
    }
    // Non-null, since DriveReady above found this letter in the table with a root.
    const auto drive = DriveTable::current().drive(letter);
    QStringList otherRoots;
    // Roots are cleaned so that they compare equal to QDir::cleanPath of the folders met during
    // the walk.
    for (const platform::Drive& d : DriveTable::current().drives())
        if (d.letter != letter && !d.nativeRoot.isEmpty())
            otherRoots.append(QDir::cleanPath(d.nativeRoot));

    QString start = drive->nativeRoot;
    const bool whole = folder.isEmpty();
    // With a folder, only that folder is scanned, without recursing; an unsafe or absent folder
    // gives an empty result, not notReady, so the caller shows "no links found".
    if (!whole) {
        if (!IsSafeRelativePath(folder))
            return result;
        start = platform::toNativePath(letter + u":\\"_s + folder);
        if (start.isEmpty() || !QFileInfo(start).isDir())
            return result;
    }
    QStringList links;
    collectLinks(start, whole, otherRoots, keepGoing, &links, &result.cancelled);
    // Sorted, so rows and deletions follow a fixed order whatever the directory listing order is.
    links.sort();

    for (const QString& link : std::as_const(links)) {
        const QString restorePath = ReadRestoreLink(link);
        // Restore paths starting with "@", the FTP letter, name no local header and are skipped,
        // as are links that cannot be read.
        if (restorePath.isEmpty() || restorePath.startsWith(u'@'))
            continue;
        // The recorded drive letter is replaced by the drive being searched, so a medium mounted
        // under another letter still finds its header: "E:\Sich\Job" searched on F becomes
        // "F:\Sich\Job\".
        QString folderOnDrive = restorePath;
        folderOnDrive[0] = letter;
        if (!folderOnDrive.endsWith(u'\\'))
            folderOnDrive += u'\\';
        // The trailing "\" is cut for the check, which rejects ".." and empty levels before any
        // header path is built from the link's content.
        if (!IsSafeAbsolutePath(folderOnDrive.chopped(1)))
            continue;
        const QString header = platform::toNativePath(folderOnDrive + RestoreHeaderName);
        if (!header.isEmpty() && QFileInfo::exists(header)) {
            // A header that exists but yields no row is skipped, and its link is kept.
            if (auto row = HeaderRow(header, letter))
                result.rows.append(*row);
            continue;
        }
        // Only our own links: the name must be the digest of its content.
        if (QFileInfo(link).fileName() == RestoreLinkName(restorePath) && QFile::remove(link))
            result.deletedLinks.append(link);
    }
    // Rows are sorted once, after all links have been read.
    SortArchiveRows(result.rows);
    return result;
}

TMediumSearchResult SearchLocalDriveWithMessages(QChar letter, const QString& folder,
                                                 TMessageDisplay& messages,
                                                 const std::function<bool()>& keepGoing)
{
    TMediumSearchResult result = SearchLocalDrive(letter, folder, keepGoing);
    ShowSearchOutcome(result, letter, messages);
    return result;
}

// notReady takes precedence; otherwise an empty result is reported, except after a cancel, where
// nothing is shown.
void ShowSearchOutcome(const TMediumSearchResult& result, QChar letter, TMessageDisplay& messages)
{
    if (result.notReady)
        messages.ShowMessageBox(DriveNotReadyText(letter));
    else if (result.rows.isEmpty() && !result.cancelled)
        messages.ShowMessageBox(
            u"Auf dem angegebenen Medium wurden keine gültigen Wiederherstellungsverweise gefunden."_s);
}

} // namespace cv
