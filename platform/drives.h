#pragma once

#include <QChar>
#include <QList>
#include <QMutex>
#include <QString>
#include <optional>

namespace cv::platform {

enum class DriveType { Unknown, Fixed, Removable, Network, Optical };

// One lettered drive. nativeRoot is empty for an optical writer whose disc
// content cannot be read as a folder (a libburn pseudo-drive, an empty tray).
struct Drive
{
    QChar letter;
    QString nativeRoot;
    DriveType type = DriveType::Unknown;
    QString displayName;
    QString fileSystem;
    QString burnAddress;         // libburn address of an optical drive
    qint64 emulatedCapacity = 0; // bytes, for stdio: pseudo-drives; 0 = none
    bool externalBus = false;    // attached by USB or FireWire
    bool boundFolder = false;    // a folder the user bound to the letter
};

// What the settings store keeps per letter. data is one of
//   "/mount/point"          a volume known by where it is mounted
//   "uuid:<fs uuid>"        a volume known by its file-system id
//   "device:/dev/sr0"       an optical drive
//   "folder:/home/a/Backup" a folder the user bound to the letter
struct DriveLetterRecord
{
    QChar letter;
    QString data;
    DriveType type = DriveType::Unknown;
    friend bool operator==(const DriveLetterRecord&, const DriveLetterRecord&) = default;
};

// Persistence of the letter assignment (implemented over the settings store).
class DriveLetterMemory
{
public:
    virtual ~DriveLetterMemory();
    virtual QList<DriveLetterRecord> load() = 0;
    virtual void save(const QList<DriveLetterRecord>& records) = 0;
};

class DriveTable
{
public:
    DriveTable() = default;
    explicit DriveTable(QList<Drive> drives);
    DriveTable(const DriveTable&) = delete;
    DriveTable& operator=(const DriveTable&) = delete;

    // The table of this process: CORVANE_DRIVES when set, else detected.
    // Built on first use, again after reloadDriveTable() or when
    // CORVANE_DRIVES has changed since.
    static const DriveTable& current();

    QList<Drive> drives() const;                    // sorted by letter
    std::optional<Drive> drive(QChar letter) const; // either letter case
    // Only the native root of a letter (empty when none): path conversion
    // per file needs no copy of the whole record.
    QString nativeRoot(QChar letter) const;
    // The drive whose root holds the native path (longest root wins).
    std::optional<Drive> driveForNativePath(const QString& nativePath) const;

    // Replaces the content (the loader; tests that build their own table).
    void replace(QList<Drive> drives);

private:
    mutable QMutex m_mutex;
    QList<Drive> m_drives;
};

// Detects the drives again (call after media come and go).
void reloadDriveTable();

// Not owned; nullptr keeps the letters in this process only.
void setDriveLetterMemory(DriveLetterMemory* memory);

// Binds a folder to a letter (A, B, D-Z) and reloads the table. Fails when the
// letter is C, belongs to a present drive or the folder is not absolute.
bool bindFolderToLetter(QChar letter, const QString& nativeFolder, DriveType type, QString* error = nullptr);
// Removes a bound folder; true when there was one.
bool unbindLetter(QChar letter);

// Text form of a type ("fixed", "removable", "network", "optical", "unknown").
QString driveTypeName(DriveType type);
std::optional<DriveType> driveTypeFromName(const QString& name);

} // namespace cv::platform
