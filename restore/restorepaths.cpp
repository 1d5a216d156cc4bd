/*
 * Checks Windows-form paths read from a restore source before they are used, and reshapes such
 * paths. All three safety checks rest on safeLevels, which splits on "\" and refuses empty levels,
 * ".", ".." and any level containing NUL. ExpandPlaceholders replaces a leading user-folder
 * placeholder. StaysBelow confirms that a native target stays under a root once the links of the
 * target's existing folders are resolved.
 */
#include "restore/restorepaths.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

bool safeLevels(QStringView rest)
{
    if (rest.isEmpty())
        return false;
    for (QStringView level : rest.split(u'\\')) {
        // Splitting "a\\b" or "a\" yields an empty level, so doubled and trailing separators fail
        // as well.
        if (level.isEmpty() || level == u"." || level == u".." || level.contains(QChar(0)))
            return false;
    }
    return true;
}

bool isDriveLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

bool IsSafeAbsolutePath(const QString& windowsPath)
{
    // "C:\a" passes; "C:a", "C:\" and "\\server\share" fail, since at least one level must follow
    // "X:\".
    if (windowsPath.size() < 4 || !isDriveLetter(windowsPath.at(0)) || windowsPath.at(1) != u':' ||
        windowsPath.at(2) != u'\\')
        return false;
    // Any "/" fails, so that "\" is the only separator that safeLevels has to judge.
    return !windowsPath.contains(u'/') && safeLevels(QStringView(windowsPath).mid(3));
}

bool IsSafeRelativePath(const QString& path)
{
    QString p = path;
    // "/" is normalised first, so that "a/../b" is caught as a ".." level.
    p.replace(u'/', u'\\');
    // A ":" anywhere rules out drive forms such as "C:a" as well as absolute paths.
    if (p.isEmpty() || p.startsWith(u'\\') || p.contains(u':'))
        return false;
    return safeLevels(p);
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'\\') &&
           !name.contains(u'/') && !name.contains(u':') && !name.contains(QChar(0));
}

QString ExpandPlaceholders(const QString& path, const TUserFolders& folders)
{
    const std::pair<QLatin1StringView, const QString*> table[] = {
        {"%USERPROFILE%\\"_L1, &folders.profile},
        {"%APPDATA%\\"_L1, &folders.appData},
        {"%LOCALAPPDATA%\\"_L1, &folders.localAppData},
    };
    for (const auto& [placeholder, folder] : table) {
        // Only a leading placeholder counts, and the first match wins; the folder replaces the
        // placeholder together with its "\". "%APPDATA%\x.ini" with appData
        // "C:\U\AppData\Roaming\" gives "C:\U\AppData\Roaming\x.ini".
        if (path.startsWith(placeholder))
            return *folder + path.mid(placeholder.size());
    }
    return path;
}

QString MapUserFolders(const QString& path, const TUserFolders& from, const TUserFolders& to)
{
    return ExpandPlaceholders(ContentSourceOf(path, from), to);
}

QString WithoutDrive(const QString& windowsPath)
{
    const qsizetype first = windowsPath.indexOf(u'\\');
    // Without any "\" the path is returned unchanged.
    return first < 0 ? windowsPath : windowsPath.mid(first + 1);
}

QString FileNameOf(const QString& path)
{
    // Whichever separator comes last wins; with neither, the cut is -1 and the whole path is
    // returned.
    const qsizetype cut = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

QString NativeOfEither(const QString& path)
{
    return path.startsWith(u'/') ? path : platform::toNativePath(path);
}

bool StaysBelow(const QString& targetNative, const QString& rootNative)
{
    const auto below = [](const QString& path, QString root) {
        // The "/" is added so that "/r/bc" is not taken to lie below "/r/b".
        if (!root.endsWith(u'/'))
            root += u'/';
        return path.startsWith(root);
    };
    const QString root = QDir::cleanPath(rootNative);
    if (!below(QDir::cleanPath(targetNative), root))
        return false;
    // A folder inside the root may be a link to elsewhere.
    const QString rootReal = QFileInfo(root).canonicalFilePath();
    if (rootReal.isEmpty())
        return true; // nothing of it exists yet, so nothing links out
    QString existing = QFileInfo(QDir::cleanPath(targetNative)).absolutePath();
    // Climbs to the nearest existing ancestor, but never above the root's length: for target
    // "/r/x/y/f" where only "/r/x" exists, "/r/x" is checked.
    while (!QFileInfo::exists(existing) && existing.size() > root.size())
        existing = QFileInfo(existing).absolutePath();
    const QString real = QFileInfo(existing).canonicalFilePath();
    // (The file itself is replaced by a rename, which never follows a link.)
    return real == rootReal || below(real, rootReal);
}

} // namespace cv
