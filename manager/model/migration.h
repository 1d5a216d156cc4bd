#pragma once

#include <QLatin1StringView>

namespace cv {
class TFoundation;
}

namespace cv::manager {

inline constexpr QLatin1StringView EarlierSettingsKey{"Software\\KAVRENT\\Corvane Backup v4"};

enum class TMigration {
    AlreadyDone,   // Info\RegistryMigrationDone was set
    Copied,        // the earlier key was copied to ours
    NothingToCopy, // no earlier key
    KeptCurrent,   // our key already holds values: it stays as it is
    Failed,        // the store could not be read or written; the flag stays 0
};

// Once per user: copies the earlier generation's settings key to ours.
// Copies only when the earlier key exists and ours holds no values yet (a
// user who ran the executor or cvreg first keeps media sets and queue);
// sets Info\RegistryMigrationDone either way.
TMigration MigrateEarlierSettings(TFoundation& core);

} // namespace cv::manager
