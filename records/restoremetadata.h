#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace cv {

// The three files beside every backup that make it restorable on its own:
// the content list "Restore.dat", the restore header "Restore.egg" and the
// restore link "<md5>.mrl" in the media set's base folder. Writers and
// readers live here so the restore links them without the engine.
// Paths are in Windows form unless a name says native.

inline constexpr QLatin1StringView ContentListName{"Restore.dat"};
inline constexpr QLatin1StringView RestoreHeaderName{"Restore.egg"};
inline constexpr QLatin1StringView RestoreLinkExtension{".mrl"};
inline constexpr QLatin1StringView RestoreInfoSection{"Info"};

// The folders a content line's source may be written relative to. Each is
// in Windows form with one trailing "\".
struct TUserFolders
{
    QString profile;      // %USERPROFILE%
    QString appData;      // %APPDATA%
    QString localAppData; // %LOCALAPPDATA%
};

// Source path as written into a content line: the first matching prefix
// (application data, local application data, profile; exact case) becomes
// its placeholder.
QString ContentSourceOf(const QString& sourcePath, const TUserFolders& folders);
// The way back, in the order the clean-up uses: profile, then roaming, then
// local application data, each on the result of the previous one.
QString ExpandContentSource(const QString& contentSource, const TUserFolders& folders);

struct TContentLine
{
    QString source; // as written (placeholders kept)
    QString place;  // relative to the medium's root
};
// Splits at the first ">"; nullopt without one.
std::optional<TContentLine> SplitContentLine(const QString& line);

// The content list of one archive folder. Lines are gathered unsorted and
// put in order (without regard to case, exact case breaking ties) and made
// unique once, when read back or saved; identity is exact case, since two
// files may differ in case only.
class TContentList
{
public:
    // A missing file gives an empty list (true); false only when an existing
    // file cannot be read.
    bool Load(const QString& path);
    void AddLine(const QString& line) { m_lines.append(line); m_tidy = false; }
    void AddEntry(const QString& source, const QString& place);
    // Replaces the whole list (the clean-up after removing lines).
    void SetLines(QStringList lines) { m_lines = std::move(lines); m_tidy = false; }
    const QStringList& Lines() const;
    bool IsEmpty() const { return m_lines.isEmpty(); }
    // UTF-8 with byte-order mark, CR LF, through a temporary file and rename.
    bool Save(const QString& path) const;
    void Clear() { m_lines.clear(); m_tidy = true; }

    static QByteArray Encode(const QStringList& sortedLines);
    static QStringList Decode(const QByteArray& bytes);

private:
    void tidy() const;
    mutable QStringList m_lines;
    mutable bool m_tidy = true;
};

// The restore header "Restore.egg".
struct TRestoreHeader
{
    QDateTime date; // job start
    QString jobName;
    int category = 0;
    int format = 0;
    QString mediaName;
    int mediaType = 0;
    QString archiveName;
    int multipart = 0;
    QString restorePath; // archive folder
    QString fileIndex;
    QString computerName;
    QString userName;
    QString systemId;
    QString validation; // empty for plain formats
    TUserFolders folders;
    // As read back (the writer always writes the constants below).
    QString creatorId;
    int version = 0;
};

inline constexpr QLatin1StringView RestoreCreatorId{"KAVRENTCVV5"};
inline constexpr QLatin1StringView RestoreCreatorName{"KAVRENT Corvane Backup v5"};
inline constexpr int RestoreHeaderVersion = 4;

// MD5 of the password's UTF-8 form, 32 lower-case hex digits; empty for an
// empty password.
QString PasswordValidation(const QString& password);
// "Restore.dat" for the folder formats, archive name + ".zip"/".zep" for 1/4.
QString FileIndexName(int format, const QString& archiveName);

// UTF-16 LE with byte-order mark, keys in their fixed order.
QByteArray EncodeRestoreHeader(const TRestoreHeader& header);
// Replaces "Restore.egg" in `folder` (which must exist). False on any error.
bool WriteRestoreHeaderFile(const QString& folder, const TRestoreHeader& header);
// nullopt when the file is missing or holds no [Info] with a CreatorID.
std::optional<TRestoreHeader> ReadRestoreHeader(const QString& headerPath);

// "<md5 of the archive folder's UTF-8>.mrl", lower-case hex.
QString RestoreLinkName(const QString& archiveFolder);
QByteArray EncodeRestoreLink(const QString& archiveFolder);
// Writes the link into `baseFolder` (which must exist) unless it exists;
// marks it hidden (which never renames it). `created` tells whether it was
// new. False on a write error.
bool WriteRestoreLink(const QString& baseFolder, const QString& archiveFolder, bool* created = nullptr);
// The RestorePath of a link file; empty when unreadable.
QString ReadRestoreLink(const QString& linkPath);

} // namespace cv
