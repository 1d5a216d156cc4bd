/*
 * Converts a path typed into a field to Windows form when it is a native path.
 */
#include "manager/model/pathfield.h"

#include "platform/paths.h"

#include <QDir>

namespace cv::manager {

QString PathFieldToWindows(const QString& typed)
{
    const QString text = typed.trimmed();
    QString native;
    // Only "~" alone or "~/..." is expanded. "~x" and relative text return the untrimmed input.
    if (text == QLatin1StringView("~") || text.startsWith(QLatin1StringView("~/")))
        native = QDir::homePath() + text.mid(1);
    else if (text.startsWith(QLatin1Char('/')))
        native = text;
    else
        return typed;
    const QString windows = platform::toWindowsPath(native);
    return windows.isEmpty() ? typed : windows;
}

} // namespace cv::manager
