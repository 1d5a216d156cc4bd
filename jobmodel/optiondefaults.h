#pragma once

namespace cv {

// Defaults of the "Options" values that the executor reads and the
// management program's settings pages edit: one place for both.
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
