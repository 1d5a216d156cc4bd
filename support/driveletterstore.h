#pragma once

#include "platform/drives.h"
#include "support/settingsdb.h"

namespace cv {

// Keeps the drive-letter assignment in the settings store under
// "Software\KAVRENT\Common\Drives": one text value per letter, named by the
// upper-case letter, holding "<type>:<data>", e.g. "removable:uuid:1234-ABCD"
// or "fixed:folder:/home/anna/Backup". The type is one of fixed, removable,
// network, optical, unknown; data is kept as the drive table gives it.
class DriveLetterStore : public platform::DriveLetterMemory
{
public:
    static QString key();

    explicit DriveLetterStore(const QString& storePath = SettingsDb::defaultPath());

    // Values that are not a single letter A-Z are skipped; an unknown type
    // name or a value without ':' reads as type unknown.
    QList<platform::DriveLetterRecord> load() override;
    // Replaces the whole assignment in one transaction.
    void save(const QList<platform::DriveLetterRecord>& records) override;

    // The failure of the last load or save (None when it went well).
    StoreError lastError() const { return m_lastError; }

    static QString encode(const platform::DriveLetterRecord& record);
    static platform::DriveLetterRecord decode(QChar letter, const QString& text);

private:
    SettingsDb m_db;
    StoreError m_lastError;
};

// Makes a store the process's drive-letter memory while it lives, so a
// letter stays with its volume and a bound folder exists in every program.
class TDriveLetterMemoryScope
{
public:
    explicit TDriveLetterMemoryScope(const QString& storePath = SettingsDb::defaultPath())
        : m_store(storePath)
    {
        platform::setDriveLetterMemory(&m_store);
    }
    ~TDriveLetterMemoryScope() { platform::setDriveLetterMemory(nullptr); }
    TDriveLetterMemoryScope(const TDriveLetterMemoryScope&) = delete;
    TDriveLetterMemoryScope& operator=(const TDriveLetterMemoryScope&) = delete;

private:
    DriveLetterStore m_store;
};

} // namespace cv
