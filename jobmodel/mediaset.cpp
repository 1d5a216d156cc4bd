/*
 * Holds the media-set table and display names for media types, formats, modes and compression
 * levels. LoadMediaSet reads one "MediaSet\n" section of the settings into a TMediaSet, applying
 * defaults, and it reads the FTP fields only for FTP sets. TMediaTable::Load fills the sets 1 to
 * MediaSetCount in order, and operator[] gives access to them by their 1-based number.
 * IsTargetModeAccepted tells whether a media type allows a given mode and extension.
 */
#include "jobmodel/mediaset.h"

#include "support/foundation.h"

#include <QtGlobal>
#include <algorithm>

namespace cv {

namespace {

QString encryptedSuffix()
{
    return QStringLiteral(" - verschlüsselt");
}

} // namespace

QString MediaSetSection(int number)
{
    return QStringLiteral("MediaSet\\") + QString::number(number);
}

QString MediaTypeName(int mediaType)
{
    switch (mediaType) {
    case mtHardDisk:
        return QStringLiteral("Festplatte");
    case mtOptical:
        return QStringLiteral("CD/DVD/Blu-ray");
    case mtRemovable:
        return QStringLiteral("Mobiler Speicher");
    case mtNetwork:
        return QStringLiteral("Netzlaufwerk");
    case mtFtp:
        return QStringLiteral("FTP-Server");
    default:
        return QStringLiteral("?");
    }
}

QString FormatName(int format)
{
    if (format < 1 || format > 6)
        return QStringLiteral("?");
    static const char* const names[] = {"ZIP-Archiv", "Dateiordner", "ZIP-Tree"};
    // Formats 4 to 6 repeat the names of 1 to 3 with the encrypted suffix added: 5 gives (5-1)%3 =
    // 1, so "Dateiordner - verschlüsselt".
    QString name = QLatin1StringView(names[(format - 1) % 3]);
    if (format > 3)
        name += encryptedSuffix();
    return name;
}

QString ModeName(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("Aktualisierung");
    case 2:
        return QStringLiteral("Vollständig");
    case 3:
        return QStringLiteral("Inkrementell");
    default:
        return QStringLiteral("?");
    }
}

QString CompressionName(int compression)
{
    switch (compression) {
    case 1:
        return QStringLiteral("Leicht");
    case 2:
        return QStringLiteral("Ausgewogen");
    case 3:
        return QStringLiteral("Maximal");
    default:
        return QStringLiteral("?");
    }
}

QString UpdateRuleFailedText()
{
    return QStringLiteral("Ungültige Zielmedium-Update-Format-Extension");
}

QString TMediaSet::ftpPasswordPlain() const
{
    // LoadMediaSet stores the value it read in reversed order, so reversing it again gives back
    // the text exactly as ReadSecureValue returned it.
    QString plain = ftpPasswordReversed;
    std::reverse(plain.begin(), plain.end());
    return plain;
}

void LoadMediaSet(TFoundation& settings, int number, TMediaTableUser user, TMediaSet& set)
{
    const QString section = MediaSetSection(number);
    set.setupDone = settings.ReadBool(section, mediaset::SetupDone, false);
    // A set counts as enabled only when its setup is done as well, whatever MediaEnabled says.
    set.enabled = set.setupDone && settings.ReadBool(section, mediaset::MediaEnabled, false);
    // A missing media type defaults to the set's own number, and the default caption is then that
    // type's name.
    set.mediaType = settings.ReadInteger(section, mediaset::MediaType, number);
    set.caption = settings.ReadString(section, mediaset::Caption, MediaTypeName(set.mediaType));
    // ReadString never yields empty text, so there is always a first character.
    set.driveLetter = settings.ReadString(section, mediaset::DriveLetter, QStringLiteral("?")).at(0);
    set.format = settings.ReadInteger(section, mediaset::Format, 1);
    set.mode = settings.ReadInteger(section, mediaset::Mode, 1);
    set.compression = settings.ReadInteger(section, mediaset::Compression, 2);
    set.folder = settings.ReadString(section, mediaset::Folder, QStringLiteral("Backups"));

    // For sets that are not FTP, the FTP fields keep whatever values `set` held before the call.
    if (set.mediaType != mtFtp)
        return;
    // An FTP set has no drive, so "@" stands in its drive letter in every case.
    set.driveLetter = u'@';
    set.ftpAddress = settings.ReadSecureValue(section, mediaset::FtpAdress);
    set.ftpUsername = settings.ReadSecureValue(section, mediaset::FtpUsername);
    set.ftpPasswordReversed = settings.ReadSecureValue(section, mediaset::FtpPassword);
    std::reverse(set.ftpPasswordReversed.begin(), set.ftpPasswordReversed.end());
    set.ftpPath = settings.ReadSecureValue(section, mediaset::FtpPath);
    if (user == TMediaTableUser::Executor)
        set.ftpPath.replace(u'/', u'\\');
    set.ftpPassive = settings.ReadBool(section, mediaset::FtpPassive, true);
}

void TMediaTable::Load(TFoundation& settings, TMediaTableUser user)
{
    for (int n = 1; n <= MediaSetCount; ++n)
        LoadMediaSet(settings, n, user, m_sets[n - 1]);
}

const TMediaSet& TMediaTable::operator[](int number) const
{
    // Debug builds stop on a bad number, while release builds return a shared default-constructed
    // set.
    Q_ASSERT(number >= 1 && number <= MediaSetCount);
    static const TMediaSet none;
    if (number < 1 || number > MediaSetCount)
        return none;
    return m_sets[number - 1];
}

bool IsTargetModeAccepted(int mediaType, int mode, int extension)
{
    // For example, an optical set in mode 1 with extension 0 is refused, while in mode 2 any
    // extension passes, as does any other media type.
    if ((mediaType == mtOptical || mediaType == mtFtp) && mode == 1)
        return extension == 1 || extension == 2;
    return true;
}

} // namespace cv
