/*
 * Finds the user's folders in native form following the XDG rules and passes them to toWindowsPath
 * for the Windows form. Variables count only when they hold an absolute path. The user folders
 * come from user-dirs.dirs under the config folder, and otherwise from a folder such as Documents
 * under home.
 */
#include "platform/specialfolders.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cv::platform {
namespace {

using namespace Qt::Literals::StringLiterals;

QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    // A relative or empty HOME falls back to Qt's own home folder.
    return home.startsWith(u'/') ? QDir::cleanPath(home) : QDir::homePath();
}

// XDG variables must hold absolute paths, else the default applies.
QString xdgVariable(const char* name, const QString& fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.startsWith(u'/') ? QDir::cleanPath(v) : fallback;
}

QString userDir(const QString& key, const QString& fallbackName)
{
    const QString home = homeFolder();
    const QString config = xdgVariable("XDG_CONFIG_HOME", home + u"/.config"_s);
    QFile file(config + u"/user-dirs.dirs"_s);
    if (file.open(QIODevice::ReadOnly)) {
        const QString dir = userDirFromConfig(file.readAll(), key, home);
        if (!dir.isEmpty())
            return dir;
    }
    // Used when the file is missing or has no usable line for the key, e.g. /home/u/Pictures.
    return home + u'/' + fallbackName;
}

} // namespace

QString userDirFromConfig(const QByteArray& text, const QString& key, const QString& home)
{
    QString result;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // The key must be followed directly by "=", so a longer key with the same beginning is not
        // taken.
        if (line.startsWith(u'#') || !line.startsWith(key + u'='))
            continue;
        QString value = line.mid(key.size() + 1).trimmed();
        if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
            continue;
        value = value.mid(1, value.size() - 2);
        value.replace(u"\\\""_s, u"\""_s);
        // Example: XDG_MUSIC_DIR="$HOME/Musik" with home /home/u gives /home/u/Musik; a value that
        // neither starts with $HOME nor is absolute is skipped.
        if (value.startsWith(u"$HOME"_s))
            value = home + value.mid(5);
        else if (!value.startsWith(u'/'))
            continue;
        result = QDir::cleanPath(value); // the last line for a key wins, as in the shell
    }
    return result;
}

QString specialFolderNative(SpecialFolder folder)
{
    const QString home = homeFolder();
    switch (folder) {
    case SpecialFolder::Profile:
        return withSlash(home);
    case SpecialFolder::RoamingAppData:
        return withSlash(xdgVariable("XDG_DATA_HOME", home + u"/.local/share"_s));
    case SpecialFolder::LocalAppData:
        return withSlash(xdgVariable("XDG_STATE_HOME", home + u"/.local/state"_s));
    case SpecialFolder::Documents:
        return withSlash(userDir(u"XDG_DOCUMENTS_DIR"_s, u"Documents"_s));
    case SpecialFolder::Pictures:
        return withSlash(userDir(u"XDG_PICTURES_DIR"_s, u"Pictures"_s));
    case SpecialFolder::Music:
        return withSlash(userDir(u"XDG_MUSIC_DIR"_s, u"Music"_s));
    case SpecialFolder::Videos:
        return withSlash(userDir(u"XDG_VIDEOS_DIR"_s, u"Videos"_s));
    case SpecialFolder::Desktop:
        return withSlash(userDir(u"XDG_DESKTOP_DIR"_s, u"Desktop"_s));
    case SpecialFolder::Temp:
        // Temp is TMPDIR when that is absolute, else /tmp.
        return withSlash(xdgVariable("TMPDIR", u"/tmp"_s));
    }
    // Only a value outside the enum gets here; it yields the home folder.
    return withSlash(home);
}

QString specialFolder(SpecialFolder folder)
{
    return toWindowsPath(specialFolderNative(folder));
}

QString programFolderNative()
{
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    // applicationDirPath needs an application object; without one the folder of /proc/self/exe's
    // link target is used.
    if (dir.isEmpty())
        dir = QFileInfo(QFile::symLinkTarget(u"/proc/self/exe"_s)).absolutePath();
    return withSlash(dir);
}

QString programFolder()
{
    return toWindowsPath(programFolderNative());
}

} // namespace cv::platform
