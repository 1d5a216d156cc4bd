/*
 * Reads archives from optical drives, either a real drive with a mounted disc or a pseudo-drive
 * whose discs are numbered image files. TDiscContent reads one disc or image and extracts image
 * files as copies into a temp folder. TDiscMedium serves files through it and learns from the pool
 * index which disc holds each place. When a place lies on another disc, it asks the user to change
 * discs. Start must run before use; Release deletes copies, and destruction deletes the temp
 * folder.
 */
#include "restore/discrestoremedium.h"

#include "disc/isoreader.h"
#include "disc/pseudodrive.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "restore/restorepaths.h"
#include "support/messagedisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <optional>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

using platform::DriveTable;
using platform::DriveType;

// loadPoolIndex reads this from the disc in the drive after Start, which is the last disc of a
// set.
constexpr QLatin1StringView kPoolIndexName{"Restore.idx"};

std::optional<platform::Drive> opticalDrive(QChar letter)
{
    const auto drive = DriveTable::current().drive(letter);
    if (!drive || drive->type != DriveType::Optical)
        return std::nullopt;
    return drive;
}

QString imageOf(const platform::Drive& drive, int number)
{
    // The path comes from the drive's burn address and the disc number, so each disc of a
    // pseudo-drive is its own file.
    return disc::pseudoImagePath(disc::addressForDisc(drive.burnAddress, number));
}

// The highest disc number whose image exists in an unbroken run from 1;
// 0 when not even the first image is there.
int lastImageNumber(const platform::Drive& drive)
{
    if (!QFileInfo(imageOf(drive, 1)).isFile())
        return 0;
    int n = 1;
    // With images 1, 2 and 4 present, the loop stops at 2 because 3 is missing.
    while (QFileInfo(imageOf(drive, n + 1)).isFile())
        ++n;
    return n;
}

QString placeKey(QString place)
{
    place.replace(u'/', u'\\');
    // Folding case and slashes makes "Data/A.txt" and "data\a.txt" one key. Pool index lines and
    // lookups both pass through here, so they match.
    return place.toCaseFolded();
}

// What lies in a drive right now: a mounted disc's folder or an image.
class TDiscContent
{
public:
    // image: the number of the pseudo-drive's image; ignored otherwise.
    static std::unique_ptr<TDiscContent> Read(QChar letter, int image)
    {
        const auto drive = opticalDrive(letter);
        if (!drive)
            return nullptr;
        auto c = std::unique_ptr<TDiscContent>(new TDiscContent);
        // A pseudo-drive opens the numbered image; a real drive must report ready and is read
        // through its mounted root, which ends in "/" so mounted() can append a place.
        if (disc::isPseudoAddress(drive->burnAddress)) {
            c->m_image = disc::IsoReader::open(imageOf(*drive, image));
            if (!c->m_image)
                return nullptr;
        } else {
            if (!DriveReady(letter))
                return nullptr;
            c->m_root = drive->nativeRoot;
            if (!c->m_root.endsWith(u'/'))
                c->m_root += u'/';
        }
        return c;
    }

    bool IsImage() const { return m_image != nullptr; }

    // A readable local file for the place: on a mounted disc the file
    // itself, from an image a copy at `copy`.
    TMediumFile Get(const QString& place, const QString& copy) const
    {
        if (!m_image) {
            const QString native = mounted(place);
            // On a mounted disc, a missing place gives an empty path with no read error, and
            // nothing is copied.
            return {QFileInfo(native).isFile() ? native : QString(), {}};
        }
        // A place missing from the image gives an empty result without error, unlike a failed
        // extraction, which sets readError.
        if (!m_image->stat(place))
            return {};
        TMediumFile f;
        QString error;
        if (m_image->extract(place, copy, &error))
            f.native = copy;
        else
            f.readError = u"Lesefehler auf dem Datenträger: "_s + error;
        return f;
    }

    // Relative paths of the "*.mrl" files in a folder (or below it).
    QStringList Links(const QString& folder, bool recurse, const std::function<bool()>& keepGoing,
                      bool* cancelled) const
    {
        QStringList links;
        QStringList pending{folder};
        while (!pending.isEmpty()) {
            // When keepGoing is given, it is checked once per folder; the links found so far are
            // still returned, sorted.
            if (keepGoing && !keepGoing()) {
                *cancelled = true;
                break;
            }
            // takeLast makes the walk depth-first. Only image content is listed, so the caller
            // checks IsImage first.
            const QString dir = pending.takeLast();
            // The root has an empty prefix, so paths stay relative without a leading backslash,
            // e.g. "Backup\x.mrl".
            const QString prefix = dir.isEmpty() ? QString() : dir + u'\\';
            for (const disc::IsoReader::Entry& e : m_image->list(dir)) {
                // Names from the disc are untrusted: one level each.
                if (!IsPlainFileName(e.name))
                    continue;
                if (e.directory) {
                    if (recurse)
                        pending.append(prefix + e.name);
                } else if (e.name.endsWith(u".mrl"_s, Qt::CaseInsensitive)) {
                    links.append(prefix + e.name);
                }
            }
        }
        links.sort();
        return links;
    }

private:
    TDiscContent() = default;
    QString mounted(QString place) const
    {
        place.replace(u'\\', u'/');
        return m_root + place;
    }

    QString m_root; // mounted disc, with "/"
    std::unique_ptr<disc::IsoReader> m_image;
};

class TDiscMedium final : public TRestoreMedium
{
public:
    TDiscMedium(QChar letter, QString archiveRest, QString temp, TMessageDisplay& messages)
        : m_letter(letter), m_rest(std::move(archiveRest)), m_temp(std::move(temp)), m_messages(messages)
    {}
    ~TDiscMedium() override
    {
        // The image reader is released before its temp folder is deleted.
        m_content.reset();
        if (!m_temp.isEmpty())
            QDir(m_temp).removeRecursively();
    }

    QChar Letter() const override { return m_letter; }

    TMediumFile ArchiveFile(const QString& name) override
    {
        // Only a bare file name is accepted; it is looked up below the archive folder m_rest on
        // the disc now in the drive.
        if (!IsPlainFileName(name) || !m_content)
            return {};
        return m_content->Get(m_rest + name, nextCopy());
    }

    TMediumFile MediumFile(const QString& place, int) override
    {
        if (!IsSafeRelativePath(place))
            return {};
        // Once cancelled, every later request reports cancelled without asking again.
        if (m_cancelled) {
            TMediumFile f;
            f.cancelled = true;
            return f;
        }
        // Disc 0 means the place is not in the pool index, so it is read from whatever disc is in
        // the drive.
        const int disc = m_discOf.value(placeKey(place), 0);
        // Example: a place on disc 2 while disc 3 is in the drive asks for disc 2; a refusal
        // reports cancelled.
        if (disc != 0 && disc != m_currentDisc && !insert(disc)) {
            TMediumFile f;
            f.cancelled = true;
            return f;
        }
        if (!m_content)
            return {};
        return m_content->Get(place, nextCopy());
    }

    void Release(const TMediumFile& file) override
    {
        // Only copies below the temp folder are removed; files on a mounted disc are left alone.
        if (!file.native.isEmpty() && file.native.startsWith(m_temp))
            QFile::remove(file.native);
    }

    int ReadOrder(const QString& place) const override
    {
        const int disc = m_discOf.value(placeKey(place), 0);
        // Places on the disc in the drive, or on an unknown disc, come first with 0; others order
        // by disc number.
        return disc == 0 || disc == m_currentDisc ? 0 : disc;
    }

    // Reads the disc in the drive (a pseudo-drive: its last image) and its
    // header; asks for the last disc when this one is an earlier disc of a
    // set. False when that question was cancelled.
    bool Start()
    {
        const auto drive = opticalDrive(m_letter);
        // For a pseudo-drive, the last image is read first.
        m_image = drive ? lastImageNumber(*drive) : 0;
        m_content = TDiscContent::Read(m_letter, m_image);
        const std::optional<TRestoreHeader> h = currentHeader();
        if (!h)
            return true; // the session reports the missing or bad header
        m_jobName = h->jobName;
        m_archiveName = h->archiveName;
        m_date = h->date;
        // A positive multipart marks an earlier disc of a set, while the last disc carries a
        // negative one; kLastDisc (0) asks for that last disc.
        if (h->multipart > 0 && !insert(kLastDisc))
            return false;
        const std::optional<TRestoreHeader> last = currentHeader();
        // Example: the last of three discs has multipart -3, giving disc 3; a single disc with
        // multipart 0, or a missing header, counts as disc 1.
        m_currentDisc = last && last->multipart < 0 ? -last->multipart : 1;
        loadPoolIndex();
        return true;
    }

private:
    static constexpr int kLastDisc = 0;

    // The counter never repeats within one medium, so copies never overwrite each other.
    QString nextCopy() { return m_temp + QString::number(++m_copies) + u".~"_s; }

    std::optional<TRestoreHeader> currentHeader()
    {
        const TMediumFile f = ArchiveFile(RestoreHeaderName);
        if (f.native.isEmpty())
            return std::nullopt;
        auto h = ReadRestoreHeader(f.native);
        Release(f);
        return h;
    }

    // "<disc> TAB <source> > <place>" per line; the last disc lists every file.
    void loadPoolIndex()
    {
        // Cleared first, so a missing or unreadable index leaves every place at disc 0.
        m_discOf.clear();
        const TMediumFile f = ArchiveFile(kPoolIndexName);
        if (f.native.isEmpty())
            return;
        QFile file(f.native);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            // A UTF-8 byte order mark is dropped so that the first line's disc number still
            // parses.
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
            for (const QString& line : QString::fromUtf8(bytes).split(u"\r\n"_s, Qt::SkipEmptyParts)) {
                const qsizetype tab = line.indexOf(u'\t');
                const qsizetype gt = line.indexOf(u'>', tab + 1);
                bool ok = false;
                // Example: "2", a tab, a source, ">" and "Data\a.txt" maps key "data\a.txt" to
                // disc 2. Lines are skipped when they have nothing before the tab, a non-numeric
                // or non-positive disc, or no ">" after the tab.
                const int disc = tab > 0 ? line.left(tab).toInt(&ok) : 0;
                if (ok && disc > 0 && gt > tab)
                    m_discOf.insert(placeKey(line.mid(gt + 1)), disc);
            }
        }
        // Closed before Release, which deletes the copy.
        file.close();
        Release(f);
    }

    // One question per disc; after OK the drive is read again and the disc
    // checked. A wrong disc is said and asked for again; "Abbrechen" (or an
    // exhausted answer list) cancels for good.
    bool insert(int disc)
    {
        if (m_cancelled)
            return false;
        for (;;) {
            if (!m_messages.AskOkCancel(InsertDiscText(disc, m_jobName, m_letter))) {
                m_cancelled = true;
                return false;
            }
            const auto drive = opticalDrive(m_letter);
            if (drive && disc::isPseudoAddress(drive->burnAddress)) {
                // On a pseudo-drive, inserting a disc means choosing its image number; for the
                // last disc, that is the highest image of the unbroken run.
                m_image = disc == kLastDisc ? lastImageNumber(*drive) : disc;
            } else {
                // A real drive: the new disc is mounted elsewhere perhaps.
                platform::reloadDriveTable();
            }
            m_content = TDiscContent::Read(m_letter, m_image);
            // A drive that cannot be read is reported, and the question is asked again.
            if (!m_content) {
                m_messages.ShowMessageBox(DriveNotReadyText(m_letter));
                continue;
            }
            const std::optional<TRestoreHeader> h = currentHeader();
            // The disc must belong to the same backup, matched by archive name and date, and carry
            // the asked number: a negative multipart for the last disc, otherwise its absolute
            // value.
            const bool sameBackup = h && h->archiveName == m_archiveName && h->date == m_date;
            const bool rightDisc =
                sameBackup && (disc == kLastDisc ? h->multipart < 0 : qAbs(h->multipart) == disc);
            if (rightDisc) {
                m_currentDisc = qAbs(h->multipart);
                return true;
            }
            // The wrong disc's content is dropped, so no file is read from it if the next question
            // is cancelled.
            m_content.reset();
            m_messages.ShowMessageBox(WrongDiscText(disc, m_jobName, m_letter));
        }
    }

    QChar m_letter;
    QString m_rest; // the archive folder below the disc's root, with "\"
    QString m_temp;
    TMessageDisplay& m_messages;
    std::unique_ptr<TDiscContent> m_content;
    int m_image = 0;       // pseudo-drives: the image in the drive
    int m_currentDisc = 0; // disc number of the set in the drive
    bool m_cancelled = false;
    int m_copies = 0;
    QString m_jobName;
    QString m_archiveName;
    QDateTime m_date;
    QHash<QString, int> m_discOf; // place (case-folded) -> disc
};

} // namespace

bool IsOpticalDrive(QChar letter)
{
    return opticalDrive(letter).has_value();
}

bool IsImageDrive(QChar letter)
{
    const auto drive = opticalDrive(letter);
    return drive && disc::isPseudoAddress(drive->burnAddress);
}

bool DiscReady(QChar letter)
{
    const auto drive = opticalDrive(letter);
    if (!drive)
        return false;
    if (disc::isPseudoAddress(drive->burnAddress))
        return lastImageNumber(*drive) > 0;
    return DriveReady(letter);
}

QString InsertDiscText(int disc, const QString& jobName, QChar letter)
{
    // disc 0, kLastDisc, asks for the last disc instead of a number.
    const QString which =
        disc > 0 ? u"den Datenträger #"_s + QString::number(disc) : u"den letzten Datenträger"_s;
    return u"Bitte legen Sie "_s + which + u" der Sicherung \""_s + jobName + u"\" in das Laufwerk "_s +
           letter.toUpper() + u": ein."_s;
}

QString WrongDiscText(int disc, const QString& jobName, QChar letter)
{
    const QString which = disc > 0 ? u"Datenträger #"_s + QString::number(disc) : u"der letzte Datenträger"_s;
    return u"Der Datenträger im Laufwerk "_s + letter.toUpper() + u": ist nicht "_s + which +
           u" der Sicherung \""_s + jobName + u"\"."_s;
}

std::unique_ptr<TRestoreMedium> OpenDiscMedium(const QString& archiveFolder, const TRestoreEnvironment& env,
                                               TMessageDisplay& messages, TDiscOpenFailure* failure,
                                               QChar* notReadyLetter)
{
    *failure = TDiscOpenFailure::None;
    // The letter written into the archive path, e.g. 'E' for "e:\Backup".
    const QChar recorded = archiveFolder.at(0).toUpper();
    QChar letter = recorded;
    if (!DiscReady(letter)) {
        // A disc may sit in another drive than the one that wrote it.
        for (const platform::Drive& d : DriveTable::current().drives()) {
            if (d.type == DriveType::Optical && d.letter >= u'C' && d.letter != recorded &&
                DiscReady(d.letter)) {
                letter = d.letter;
                break;
            }
        }
    }
    if (!DiscReady(letter)) {
        *failure = TDiscOpenFailure::NotReady;
        *notReadyLetter = recorded;
        return nullptr;
    }
    // Drops "E:\": "E:\Backup" becomes "Backup\", and a drive root gives an empty rest.
    QString rest = archiveFolder.mid(3);
    if (!rest.isEmpty() && !rest.endsWith(u'\\'))
        rest += u'\\';
    const QString temp = MakeRestoreTempFolder(env);
    auto medium = std::make_unique<TDiscMedium>(letter, rest, temp, messages);
    // A temp folder that cannot be made counts as NotReady; Start returns false only when the disc
    // question was cancelled.
    if (temp.isEmpty() || !medium->Start()) {
        *failure = temp.isEmpty() ? TDiscOpenFailure::NotReady : TDiscOpenFailure::Cancelled;
        *notReadyLetter = recorded;
        return nullptr;
    }
    return medium;
}

TMediumSearchResult SearchDiscImage(QChar letter, const QString& folder, const TRestoreEnvironment& env,
                                    const std::function<bool()>& keepGoing)
{
    TMediumSearchResult result;
    letter = letter.toUpper();
    const auto drive = opticalDrive(letter);
    // Only the last image of the run is searched; a real disc, or a drive without images, reports
    // notReady.
    const int image = drive ? lastImageNumber(*drive) : 0;
    const std::unique_ptr<TDiscContent> content = image > 0 ? TDiscContent::Read(letter, image) : nullptr;
    if (!content || !content->IsImage()) {
        result.notReady = true;
        return result;
    }
    QString start = folder;
    start.replace(u'/', u'\\');
    while (start.endsWith(u'\\'))
        start.chop(1);
    // A folder that fails IsSafeRelativePath gives an empty result that is not marked notReady.
    if (!start.isEmpty() && !IsSafeRelativePath(start))
        return result;
    const QString temp = MakeRestoreTempFolder(env);
    if (temp.isEmpty())
        return result;
    int copies = 0;
    // Only a search from the root recurses; a named folder is searched one level deep.
    const QStringList links = content->Links(start, start.isEmpty(), keepGoing, &result.cancelled);
    for (const QString& link : links) {
        const TMediumFile linkCopy = content->Get(link, temp + QString::number(++copies) + u".~"_s);
        const QString restorePath = linkCopy.native.isEmpty() ? QString() : ReadRestoreLink(linkCopy.native);
        // A link must hold a drive path such as "X:\Backup"; paths starting with "@" and shorter
        // text are skipped.
        if (restorePath.size() < 4 || restorePath.startsWith(u'@') || restorePath.at(1) != u':')
            continue;
        QString onDisc = restorePath.mid(3);
        if (!onDisc.endsWith(u'\\'))
            onDisc += u'\\';
        if (!IsSafeRelativePath(onDisc.chopped(1)))
            continue;
        const TMediumFile header =
            content->Get(onDisc + RestoreHeaderName, temp + QString::number(++copies) + u".~"_s);
        if (header.native.isEmpty())
            continue;
        if (auto row = HeaderRow(header.native, letter)) {
            // The path on the drive replaces the temp copy's path, since the copy is deleted
            // below.
            row->headerPath = letter + u":\\"_s + onDisc + RestoreHeaderName;
            bool known = false;
            // Rows are unique by folder; because links are sorted, the first link that names a
            // folder wins.
            for (const TArchiveRow& r : std::as_const(result.rows))
                known = known || r.folder == row->folder;
            if (!known)
                result.rows.append(*row);
        }
    }
    QDir(temp).removeRecursively();
    SortArchiveRows(result.rows);
    return result;
}

} // namespace cv
