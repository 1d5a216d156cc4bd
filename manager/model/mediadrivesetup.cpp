/*
 * Reads and writes the drive choices of a media set, and binds a folder to a free drive letter.
 * ReadDriveSetup turns stored values into a TDriveSetup, where 0 or nullopt means nothing was
 * chosen. SaveDriveSetup asks its questions through MessageDisplay before it writes anything, and
 * it writes only the values that were chosen. CanBindFolder and BindFolder both use
 * BoundFolderType, so a media type without a folder type can neither offer a binding nor perform
 * one.
 */
#include "manager/model/mediadrivesetup.h"

#include "jobmodel/mediaset.h"
#include "manager/model/drivesuggest.h"
#include "platform/paths.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Only the first character counts, in upper case: "d:" gives D, while the read default "@" or a
// digit gives nullopt.
std::optional<QChar> storedLetter(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar l = text.at(0).toUpper();
    if (l < u'A' || l > u'Z')
        return std::nullopt;
    return l;
}

int inRange(int value, int last)
{
    // Values outside 1 ... last become 0, which TDriveSetup treats as none: with last 6, both 7
    // and -1 give 0.
    return value >= 1 && value <= last ? value : 0;
}

} // namespace

int DefaultDriveFormat(int mediaType)
{
    switch (mediaType) {
    case mtOptical:
        return 3;
    case mtRemovable:
        return 1;
    default:
        return 2;
    }
}

TDriveSetup ReadDriveSetup(TFoundation& core, int number, const TMediaSet& set,
                           const QList<platform::Drive>& drives)
{
    const QString section = MediaSetSection(number);
    TDriveSetup s;
    // A "?" in the media set table means the letter was never chosen, so the stored key is not
    // read at all.
    s.letter = set.driveLetter == u'?'
                   ? SuggestDriveLetter(set.mediaType, drives)
                   : storedLetter(core.ReadString(section, mediaset::DriveLetter, u"@"_s));
    // A missing Format falls back to the media type's default, which then goes through the same 1
    // ... 6 check.
    s.format = inRange(core.ReadInteger(section, mediaset::Format, DefaultDriveFormat(set.mediaType)), 6);
    s.mode = inRange(core.ReadInteger(section, mediaset::Mode, 0), 3);
    return s;
}

QString SystemDriveQuestion()
{
    return u"Sind Sie sicher, dass Sie das Systemlaufwerk, auf dem bereits Windows installiert ist, als "
           "Backup-Medium verwenden möchten?\r\n\r\nBei Beschädigung des Systemlaufwerkes sind somit ggf. "
           "auch "
           "alle dort gespeicherten Backup-Archive unbrauchbar."_s;
}

QString MissingDriveQuestion()
{
    return u"Der ausgewählte Laufwerksbuchstabe scheint auf kein momentan aktives Laufwerk zu "
           u"verweisen.\r\n\r\n"
           "Sind Sie sicher, dass dieser Laufwerksbuchstabe korrekt ist?"_s;
}

bool SaveDriveSetup(TFoundation& core, int number, const TDriveSetup& setup,
                    const platform::DriveTable& drives)
{
    if (setup.letter == SystemDriveLetter && !MessageDisplay().AskYesNo(SystemDriveQuestion()))
        return false;
    // Having no letter at all counts as not present, so an empty choice also leads to the
    // missing-drive question.
    const bool present = setup.letter && drives.drive(*setup.letter).has_value();
    if (!present && !MessageDisplay().AskYesNo(MissingDriveQuestion()))
        return false;
    const QString section = MediaSetSection(number);
    // SetupDone is true only when letter, format and mode are all chosen; a value left unchosen is
    // not written, so its stored value stays.
    core.WriteBool(section, mediaset::SetupDone, setup.letter && setup.format > 0 && setup.mode > 0);
    if (setup.letter)
        core.WriteString(section, mediaset::DriveLetter, QString(*setup.letter));
    if (setup.format > 0)
        core.WriteInteger(section, mediaset::Format, setup.format);
    if (setup.mode > 0)
        core.WriteInteger(section, mediaset::Mode, setup.mode);
    return true;
}

std::optional<platform::DriveType> BoundFolderType(int mediaType)
{
    switch (mediaType) {
    case mtHardDisk:
        return platform::DriveType::Fixed;
    case mtRemovable:
        return platform::DriveType::Removable;
    case mtNetwork:
        return platform::DriveType::Network;
    default:
        return std::nullopt;
    }
}

bool CanBindFolder(int mediaType, QChar letter, const platform::DriveTable& drives)
{
    return BoundFolderType(mediaType) && letter != SystemDriveLetter && letter >= u'A' && letter <= u'Z' &&
           !drives.drive(letter);
}

bool BindFolder(int mediaType, QChar letter, const QString& windowsFolder, QString* error)
{
    const std::optional<platform::DriveType> type = BoundFolderType(mediaType);
    const QString native = platform::toNativePath(windowsFolder);
    // The folder must convert to a non-empty native path that names an existing directory; the
    // absolute form of that path is what gets bound.
    if (!type || native.isEmpty() || !QFileInfo(native).isDir()) {
        if (error)
            *error = u"Der Ordner \"%1\" kann diesem Laufwerksbuchstaben nicht zugeordnet werden."_s.arg(
                windowsFolder);
        return false;
    }
    return platform::bindFolderToLetter(letter, QFileInfo(native).absoluteFilePath(), *type, error);
}

QString BindFolderCaption(QChar letter)
{
    return u"Bitte wählen Sie den Ordner aus, der als Laufwerk %1: dienen soll."_s.arg(letter);
}

} // namespace cv::manager
