#pragma once

#include "support/settingsdb.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace cv {

// AppUID of both programs; the vector seed of every scrambled value.
inline constexpr QLatin1StringView kProductAppUID{"{8C31F5A2-4E07-4B9D-A6C3-1D72E09B54F8}"};

// Scrambled values, the one procedure both programs and cvreg use.
namespace secure {

constexpr int SlotSize = 255;      // bytes of a secure value, always
constexpr int MaxPlainChars = 255; // 256 characters and more are never written
constexpr int MaxSlotChars = 254;  // the slot keeps room for its terminating zero

enum class SlotStatus { Ok, ValueTooLong, ScrambledTooLong };

// The 255-byte slot of a secure value; status says why nothing is to be written.
QByteArray encodeSlot(const QString& value, const QString& seed, SlotStatus* status);
// Bytes up to the first zero (never beyond 255), reversed and unscrambled.
QString decodeSlot(const QByteArray& slot, const QString& seed);
// The text of a secure string (no length limit).
QString encodeString(const QString& value, const QString& seed);
QString decodeString(const QString& stored, const QString& seed);

} // namespace secure

// A fresh GUID in registry form: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case.
QString newRegistryGuid();

// True for root and for members of the groups sudo, wheel or admin: the
// users who may administer the machine, as members of the Administrators
// group may on Windows (whether or not the process is elevated).
bool userIsAdministrator();

// The settings component of both programs. Sections are keys below
// BaseRegKeyPath ("Software\<AppFirm>\<AppSuiteName>\"); a section name may
// contain backslashes. There is no cache: every read goes to the store.
//
// Between CloseStore and ReopenStore (and before Open) the typed accessors
// read defaults and write nothing. The scrambled values, MoveKey and the
// registrations open the store for the call when it is closed.
class TFoundation
{
public:
    // Starts a detached program; true when it started. Replaceable for tests.
    using Launcher = std::function<bool(const QString& program, const QStringList& args)>;

    // The store named by CORVANE_HKCU or the default path.
    TFoundation();
    explicit TFoundation(const QString& storePath);
    ~TFoundation();
    TFoundation(const TFoundation&) = delete;
    TFoundation& operator=(const TFoundation&) = delete;

    QString AppSuiteName() const { return m_suiteName; }
    void SetAppSuiteName(const QString& name) { m_suiteName = name; }
    QString AppShortName() const { return m_shortName; }
    void SetAppShortName(const QString& name) { m_shortName = name.left(8); }
    QString AppUID() const { return m_uid; }
    // Empty text stores a freshly generated GUID instead.
    void SetAppUID(const QString& uid) { m_uid = uid.isEmpty() ? newRegistryGuid() : uid; }
    QString AppFirm() const { return m_firm; }
    void SetAppFirm(const QString& firm) { m_firm = firm; }
    bool AdminRights() const { return m_adminRights; }
    QString BaseRegKeyPath() const { return m_basePath; }

    // Forms BaseRegKeyPath and opens the store, creating the root key.
    bool Open(StoreError* error = nullptr);
    void CloseStore();
    bool ReopenStore(StoreError* error = nullptr);
    bool IsOpen() const { return m_open; }
    QString StorePath() const { return m_db->path(); }
    // The last failure of the store (reads swallow theirs, so callers that
    // want to report a damaged store ask here).
    StoreError LastError() const { return m_lastError; }

    QString ReadString(const QString& section, const QString& ident, const QString& def);
    bool WriteString(const QString& section, const QString& ident, const QString& value);
    int ReadInteger(const QString& section, const QString& ident, int def);
    bool WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool def);
    bool WriteBool(const QString& section, const QString& ident, bool value);
    void ReadSection(const QString& section, QStringList& list);
    bool EraseSection(const QString& section);
    bool DeleteValue(const QString& section, const QString& ident);
    void ReadStringList(const QString& section, const QString& ident, QStringList& list);
    bool WriteStringList(const QString& section, const QString& ident, const QStringList& list);

    // False when nothing was written (value of 256 characters or more, or a
    // scrambled form longer than 254 characters, or a store failure).
    bool WriteSecureValue(const QString& section, const QString& ident, const QString& value);
    QString ReadSecureValue(const QString& section, const QString& ident);
    bool WriteSecureString(const QString& section, const QString& ident, const QString& value);
    QString ReadSecureString(const QString& section, const QString& ident);

    // Paths relative to the hive root. Deletes newPath with its tree, then
    // copies oldPath's tree there if it exists. Paths that are equal or lie
    // one inside the other are refused (false), as the delete would destroy
    // the source.
    bool MoveKey(const QString& oldPath, const QString& newPath);

    // Writes the running program's path (Windows form) as value AppShortName
    // under "Software\<AppFirm>\Common".
    bool RegisterProgramPath();
    // Shared-mime-info package in the user's data folder (and a hidden
    // .desktop entry when withOpenCommand); every failure is swallowed.
    void RegisterFileType(const QString& extension, const QString& description, const QString& openCaption,
                          bool withOpenCommand, int iconIndex);
    // Key of the maker's update product, beside ours: "Software\<AppFirm>\Corvane Update".
    QString UpdateClientKey() const;
    static QString UpdateWebPage();
    // Starts the update client named by value Client of UpdateClientKey when
    // that file exists, else opens the update web page; never waits.
    bool LaunchUpdateClient();
    void SetLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

private:
    // The open store, or a store opened for this call when closed.
    SettingsDb& storeForCall(std::unique_ptr<SettingsDb>& temp);
    QString sectionKey(const QString& section) const { return m_basePath + section; }
    QString programPathForStore() const;
    void note(const StoreError& e);

    std::unique_ptr<SettingsDb> m_db;
    bool m_open = false;
    StoreError m_lastError;
    QString m_suiteName = QStringLiteral("Corvane");
    QString m_shortName = QStringLiteral("Corvane");
    QString m_uid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    QString m_firm = QStringLiteral("KAVRENT");
    QString m_basePath;
    bool m_adminRights = false;
    Launcher m_launcher;
};

} // namespace cv
