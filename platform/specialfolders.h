#pragma once

#include <QString>

namespace cv::platform {

enum class SpecialFolder {
    Profile,
    RoamingAppData,
    LocalAppData,
    Documents,
    Pictures,
    Music,
    Videos,
    Desktop,
    Temp
};

// Windows form with trailing "\"; empty when the folder lies on no drive.
// Profile = $HOME, RoamingAppData = $XDG_DATA_HOME, LocalAppData =
// $XDG_STATE_HOME, the user folders from user-dirs.dirs, Temp = $TMPDIR.
QString specialFolder(SpecialFolder folder);
// The same in native form with trailing "/"; never empty.
QString specialFolderNative(SpecialFolder folder);

// The folder of the running program.
QString programFolder();       // Windows form, trailing "\"
QString programFolderNative(); // native, trailing "/"

// Parses the text of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/..." lines.
// Returns the path for key (e.g. "XDG_DOCUMENTS_DIR"), empty when absent.
QString userDirFromConfig(const QByteArray& text, const QString& key, const QString& home);

} // namespace cv::platform
