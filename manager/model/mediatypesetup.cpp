/*
 * Reads, defaults, checks and writes the media type settings of one set. ReadMediaTypeSetup maps
 * stored values that are out of range to 0, and SaveMediaTypeSetup skips every 0 value, so an
 * invalid stored value is left in place and not overwritten. SaveMediaTypeSetup shows its own
 * messages, and it checks the folder name before it asks about a type change.
 */
#include "manager/model/mediatypesetup.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/mediaset.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

QStringList MediaCaptionOffers()
{
    QStringList offers;
    // The offers start with one name per media type, in type order, so offer n-1 belongs to type
    // n; DefaultMediaTypeSetup relies on this.
    for (int type = mtHardDisk; type <= mtFtp; ++type)
        offers.append(MediaTypeName(type));
    offers << u"Festplatte intern"_s << u"Festplatte extern"_s << u"CD-Brenner"_s << u"DVD-Brenner"_s
           << u"BluRay-Brenner"_s << u"ZIP-Drive"_s << u"USB-Stick"_s << u"Flash-Card"_s << u"Flash-Drive"_s
           << u"Diskette"_s;
    return offers;
}

TMediaTypeSetup ReadMediaTypeSetup(TFoundation& core, int number, const TMediaSet& set)
{
    const QString section = MediaSetSection(number);
    TMediaTypeSetup s;
    // When no type is stored, set n defaults to type n.
    const int type = core.ReadInteger(section, mediaset::MediaType, number);
    s.mediaType = type >= mtHardDisk && type <= mtFtp ? type : 0;
    const int compression = core.ReadInteger(section, mediaset::Compression, 2);
    s.compression = compression >= 1 && compression <= 3 ? compression : 0;
    s.caption = core.ReadString(section, mediaset::Caption, set.caption);
    s.folder = core.ReadString(section, mediaset::Folder, u"Backups"_s);
    return s;
}

TMediaTypeSetup DefaultMediaTypeSetup(int number)
{
    // value() gives an empty caption for a number that has no offer, instead of failing.
    return {number, 2, MediaCaptionOffers().value(number - 1), u"Backups"_s};
}

QString MediaDefaultsQuestion()
{
    return u"Sind Sie sicher, dass Sie jetzt die Standardkonfiguration für diesen Medientyp wiederherstellen "
           "möchten?"_s;
}

bool IsValidFolderName(const QString& name)
{
    if (name.isEmpty())
        return false;
    bool dotsOnly = true;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || u"\\/:*?\"<>|"_s.contains(c))
            return false;
        // A name such as "..." stays dots-only and is refused, while ".a" passes.
        dotsOnly = dotsOnly && c == u'.';
    }
    return !dotsOnly;
}

TMediaTypeSave SaveMediaTypeSetup(TFoundation& core, int number, int openedType, const TMediaTypeSetup& setup)
{
    const QString folder = setup.folder.trimmed();
    if (folder.isEmpty()) {
        MessageDisplay().ShowMessageBox(
            u"Sie müssen einen Namen für den Backup-Speicherordner auf diesem Medium festlegen."_s);
        return TMediaTypeSave::FolderEmpty;
    }
    if (!IsValidFolderName(folder)) {
        MessageDisplay().ShowMessageBox(
            u"Der angegebene Ordnername enthält Zeichen, die nicht verarbeitet werden können."_s);
        return TMediaTypeSave::FolderInvalid;
    }
    const QString section = MediaSetSection(number);
    // The question comes up only for a set with a valid LastUsage whose type differs from the type
    // shown when the page was opened.
    if (DecodeHexTimeStamp(core.ReadString(section, mediaset::LastUsage, {})).isValid() &&
        setup.mediaType != openedType &&
        !MessageDisplay().AskYesNo(u"Auf diesem Backup-Medium wurden bereits Datensicherungen archiviert und "
                                   "entsprechend protokolliert.\r\n\r\nSind Sie sicher, dass Sie den zuvor "
                                   "definierten Medientyp jetzt ändern möchten?"_s))
        return TMediaTypeSave::Cancelled;
    if (setup.mediaType > 0)
        core.WriteInteger(section, mediaset::MediaType, setup.mediaType);
    if (setup.compression > 0)
        core.WriteInteger(section, mediaset::Compression, setup.compression);
    // A blank caption is not written, so the stored caption stays; a longer caption is cut to
    // MediaCaptionMaxLength characters.
    const QString caption = setup.caption.trimmed().left(MediaCaptionMaxLength);
    if (!caption.isEmpty())
        core.WriteString(section, mediaset::Caption, caption);
    // The trimmed folder name is what gets stored.
    core.WriteString(section, mediaset::Folder, folder);
    return TMediaTypeSave::Saved;
}

} // namespace cv::manager
