/*
 * Moves the settings of an earlier generation into this program's key, once.
 * MigrateEarlierSettings closes the core's store, lets moveIfSafe work on its own SettingsDb over
 * the same file, reopens the store, and only after that records the flag.
 */
#include "manager/model/migration.h"

#include "support/foundation.h"
#include "support/settingsdb.h"

namespace cv::manager {

namespace {

const QString kInfo = QStringLiteral("Info");
const QString kFlag = QStringLiteral("RegistryMigrationDone");

// nullopt when the store failed.
std::optional<bool> treeHasValues(SettingsDb& db, const QString& key)
{
    // Searches depth first through the subkeys and stops at the first key that holds values or at
    // the first error.
    StoreError e;
    if (!db.keyExists(key, &e))
        return e.isError() ? std::nullopt : std::optional(false);
    const auto values = db.values(key, &e);
    if (!values)
        return std::nullopt;
    if (!values->isEmpty())
        return true;
    const auto children = db.subKeys(key, &e);
    if (!children)
        return std::nullopt;
    for (const QString& child : *children) {
        const auto has = treeHasValues(db, key + QLatin1Char('\\') + child);
        if (!has || *has)
            return has;
    }
    return false;
}

TMigration moveIfSafe(const QString& storePath, const QString& ownKey)
{
    SettingsDb db(storePath);
    if (!db.open())
        return TMigration::Failed;
    StoreError e;
    // An error and a missing key both give false; the error is told apart through e.
    const bool earlier = db.keyExists(EarlierSettingsKey, &e);
    if (e.isError())
        return TMigration::Failed;
    if (!earlier)
        return TMigration::NothingToCopy;
    const auto ownHasValues = treeHasValues(db, ownKey);
    if (!ownHasValues)
        return TMigration::Failed;
    // Our own key takes priority: a value anywhere below it blocks the move.
    if (*ownHasValues)
        return TMigration::KeptCurrent;
    return db.moveKey(EarlierSettingsKey, ownKey) ? TMigration::Copied : TMigration::Failed;
}

} // namespace

TMigration MigrateEarlierSettings(TFoundation& core)
{
    if (core.ReadBool(kInfo, kFlag, false))
        return TMigration::AlreadyDone;
    QString ownKey = core.BaseRegKeyPath();
    // The trailing backslash is removed so that the key has the same form as EarlierSettingsKey,
    // which has none.
    if (ownKey.endsWith(QLatin1Char('\\')))
        ownKey.chop(1);
    // The store is closed for the copy, as the copy replaces our whole key.
    core.CloseStore();
    const TMigration result = moveIfSafe(core.StorePath(), ownKey);
    core.ReopenStore();
    // A failed run leaves the flag unset, so the next start tries again.
    if (result != TMigration::Failed)
        core.WriteBool(kInfo, kFlag, true);
    return result;
}

} // namespace cv::manager
