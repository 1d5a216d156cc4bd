#pragma once

#include <QLatin1StringView>

namespace cv {

// Defaults of the "Options" values that the executor reads and the
// management program's settings pages edit: one place for both.
inline constexpr bool DefaultAutorun = true; // the job monitor starts at log-in
inline constexpr bool DefaultPlaySounds = true;
inline constexpr QLatin1StringView DefaultHotKey1{"B"};
inline constexpr QLatin1StringView DefaultHotKey2{"X"};
inline constexpr int DefaultAdvisorInterval = 0; // minutes; 0: no advisor runs
inline constexpr bool DefaultHighPrio = true;
inline constexpr bool DefaultProgressEx = true;
inline constexpr bool DefaultUserGrouping = true;
inline constexpr bool DefaultCategoryGrouping = true;
inline constexpr bool DefaultAddFolderIcons = true;
inline constexpr bool DefaultMirrorCleanup = false;
inline constexpr int DefaultMirrorCleanupDelayDays = 14;
inline constexpr bool DefaultEmailReport = false;
inline constexpr int DefaultEmailReportLevel = 0;

} // namespace cv
