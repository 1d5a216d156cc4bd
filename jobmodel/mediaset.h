#pragma once

#include <QLatin1StringView>
#include <QString>
#include <array>

namespace cv {

class TFoundation;

// Media types of a set (value MediaType).
enum TMediaType : int {
    mtHardDisk = 1,
    mtOptical = 2,
    mtRemovable = 3,
    mtNetwork = 4,
    mtFtp = 5,
};

inline constexpr int MediaSetCount = 5;

// Settings value names of a media set section.
namespace mediaset {
inline constexpr QLatin1StringView SetupDone{"SetupDone"};
inline constexpr QLatin1StringView MediaEnabled{"MediaEnabled"};
inline constexpr QLatin1StringView MediaType{"MediaType"};
inline constexpr QLatin1StringView Caption{"Caption"};
inline constexpr QLatin1StringView DriveLetter{"DriveLetter"};
inline constexpr QLatin1StringView Format{"Format"};
inline constexpr QLatin1StringView Mode{"Mode"};
inline constexpr QLatin1StringView Compression{"Compression"};
inline constexpr QLatin1StringView Folder{"Folder"};
inline constexpr QLatin1StringView FtpAdress{"FtpAdress"}; // sic: the stored name has one "d"
inline constexpr QLatin1StringView FtpUsername{"FtpUsername"};
inline constexpr QLatin1StringView FtpPassword{"FtpPassword"};
inline constexpr QLatin1StringView FtpPath{"FtpPath"};
inline constexpr QLatin1StringView FtpPassive{"FtpPassive"};
inline constexpr QLatin1StringView LastUsage{"LastUsage"};
} // namespace mediaset

// "MediaSet\1" ... "MediaSet\5".
QString MediaSetSection(int number);

// Display names. Unknown numbers give "?".
QString MediaTypeName(int mediaType);
// 4 ... 6 carry the suffix " - verschlüsselt".
QString FormatName(int format);
QString ModeName(int mode);
QString CompressionName(int compression);

// One media set as loaded. Also the defaults a job target falls back to
// (format, mode, compression) when its job file has no value of its own.
struct TMediaSet
{
    bool setupDone = false;
    bool enabled = false; // SetupDone and MediaEnabled
    // Kept as read: a number outside 1 ... 5 stays out of range (caption
    // "?") instead of being truncated to a byte that might name a real type.
    int mediaType = 0;
    QString caption;
    QChar driveLetter = u'?'; // "@" for FTP sets
    int format = 1;
    int mode = 1;
    int compression = 2;
    QString folder = QStringLiteral("Backups");
    QString ftpAddress;
    QString ftpUsername;
    // Held with its characters in reverse order, as both programs expect of
    // the table; use ftpPasswordPlain() before connecting.
    QString ftpPasswordReversed;
    QString ftpPath; // executor: "\" separators; management program: as stored
    bool ftpPassive = true;

    bool isFtp() const { return mediaType == mtFtp; }
    QString ftpPasswordPlain() const;
};

// Who loads the table decides the form of the FTP path.
enum class TMediaTableUser {
    Executor,   // every "/" in the FTP path becomes "\"
    Management, // the path is kept as stored
};

// The five media sets, index 1 ... 5.
class TMediaTable
{
public:
    // (Re)loads all five sets. FTP fields of a set that is not of type 5
    // keep what they held before, as the management program relies on
    // after switching a set's type back and forth without saving.
    void Load(TFoundation& settings, TMediaTableUser user);

    // number 1 ... 5; anything else is a programming error (asserted) and
    // yields an empty, disabled set.
    const TMediaSet& operator[](int number) const;

private:
    std::array<TMediaSet, MediaSetCount> m_sets{};
};

// Loads one set into `set` (see TMediaTable::Load).
void LoadMediaSet(TFoundation& settings, int number, TMediaTableUser user, TMediaSet& set);

// Update mode on optical and FTP media works only with a name suffix that
// makes every archive name new (1 = date and time, 2 = counter). False when
// the combination is refused; the executor then stops the target with
// UpdateRuleFailedText.
bool IsTargetModeAccepted(int mediaType, int mode, int extension);
QString UpdateRuleFailedText();

} // namespace cv
