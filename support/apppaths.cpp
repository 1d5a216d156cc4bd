/*
 * Works out the program's data, job and temporary folders from Options settings read through
 * TFoundation, falling back to platform special folders, and normalises each to Windows form with
 * one trailing backslash. createJobFolder strips that backslash, converts the job folder to a
 * native path and creates it with its parents, reporting failure as message text.
 */
#include "support/apppaths.h"

#include "platform/paths.h"
#include "platform/specialfolders.h"
#include "support/foundation.h"

#include <QDir>

namespace cv {

QString normaliseFolderPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    // Any run of trailing backslashes becomes one, so "X:\a\\\" cannot
    // slip through as a folder with an empty last name.
    qsizetype end = path.size();
    // Counts back over every trailing backslash, so "C:\a" and "C:\a\\\" both give "C:\a\"; a path
    // of backslashes only becomes a single "\".
    while (end > 0 && path[end - 1] == QLatin1Char('\\'))
        --end;
    return path.left(end) + QLatin1Char('\\');
}

QString dataPath(TFoundation& core)
{
    const QString def = platform::specialFolder(platform::SpecialFolder::RoamingAppData) +
                        QStringLiteral("KAVRENT\\Corvane Backup");
    return normaliseFolderPath(core.ReadString(QStringLiteral("Options"), QStringLiteral("DataPath"), def));
}

QString jobFolder(TFoundation& core)
{
    return dataPath(core) + QStringLiteral("Config\\");
}

QString tempPath(TFoundation& core)
{
    const QString def = platform::specialFolder(platform::SpecialFolder::Temp);
    return normaliseFolderPath(core.ReadString(QStringLiteral("Options"), QStringLiteral("TempPath"), def));
}

bool createJobFolder(TFoundation& core, QString* error)
{
    QString folder = jobFolder(core);
    // The trailing backslash is cut before conversion, so the native path names the folder itself.
    while (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    const QString native = platform::toNativePath(folder);
    // An empty native path means the Windows path maps to no drive, which is reported separately
    // from a failed creation.
    if (native.isEmpty()) {
        if (error)
            *error = QStringLiteral("Der Ordner %1 liegt auf keinem Laufwerk").arg(folder);
        return false;
    }
    if (!QDir().mkpath(native)) {
        if (error)
            *error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(folder);
        return false;
    }
    return true;
}

} // namespace cv
