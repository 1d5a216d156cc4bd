/*
 * Small helpers for locale-formatted numbers and sizes, for waiting while events run, for
 * Windows-form path strings, and for file and drive facts that forward to the platform layer.
 * Paths stay in Windows form here and are converted to native form only where the file system is
 * touched.
 */
#include "support/comnutil.h"

#include "platform/filefacts.h"
#include "platform/paths.h"
#include "platform/wait.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace cv {

QString FormatNumber(int width, int decimals, double value, const QLocale& locale)
{
    if (!std::isfinite(value) || width < 0 || decimals < 0 || decimals > 18)
        return {};
    QLocale l = locale;
    // Clears OmitGroupSeparator so thousands separators appear even when the passed locale
    // suppresses them.
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    QString text = l.toString(value, 'f', decimals);
    // The width only pads with leading blanks, which are stripped again.
    (void)width;
    return text.trimmed();
}

QString FormatSize(const QStringList& unitNames, int highestUnit, int decimals, qint64 size,
                   const QLocale& locale)
{
    if (highestUnit < 3 || unitNames.size() < 4)
        return {};
    // Unsigned, so that the most negative size has a magnitude too.
    const quint64 magnitude = size < 0 ? 0 - quint64(size) : quint64(size);
    const auto value = double(size);
    // The unit is chosen by the magnitude but the signed value is divided: -1536 gives "-1,50 KB"
    // in a German locale, and 1023 stays in bytes as "1.023 Byte".
    if (magnitude < 1024)
        return FormatNumber(64, 0, value, locale) + u' ' + unitNames.at(0);
    if (magnitude < 1048576)
        return FormatNumber(8, decimals, value / 1024, locale) + u' ' + unitNames.at(1);
    if (magnitude < 1073741824)
        return FormatNumber(8, decimals, value / 1048576, locale) + u' ' + unitNames.at(2);
    return FormatNumber(8, decimals, value / 1073741824, locale) + u' ' + unitNames.at(3);
}

QString FormatSize(qint64 size, const QLocale& locale)
{
    static const QStringList units = {u"Byte"_s, u"KB"_s, u"MB"_s, u"GB"_s};
    return FormatSize(units, 3, 2, size, locale);
}

void Delay(unsigned milliseconds)
{
    const unsigned wait = milliseconds < 1000 ? milliseconds : milliseconds / 1000 * 1000;
    // Clamped so a wait above INT_MAX milliseconds stays positive after conversion to int.
    platform::pumpWait(int(std::min<unsigned>(wait, unsigned(INT_MAX))));
}

// Appends a backslash when missing; a path already ending in two loses one, so "C:\a\\" becomes
// "C:\a\". Empty stays empty.
void NormalizeFolder(QString& path)
{
    if (path.isEmpty())
        return;
    if (!path.endsWith(u'\\'))
        path.append(u'\\');
    if (path.endsWith(u"\\\\"))
        path.chop(1);
}

void StripTrailingDelimiters(QString& path)
{
    while (path.endsWith(u'\\'))
        path.chop(1);
}

bool EnsureFolder(const QString& windowsPath)
{
    if (windowsPath.isEmpty())
        return false;
    const QString native = platform::toNativePath(windowsPath);
    if (native.isEmpty())
        return false;
    // An existing folder counts as success at once, before the stripped form is converted.
    if (QFileInfo(native).isDir())
        return true;
    QString stripped = windowsPath;
    StripTrailingDelimiters(stripped);
    const QString target = platform::toNativePath(stripped);
    if (target.isEmpty())
        return false;
    // The mkpath result is not used; success means a folder exists at the target afterwards.
    QDir().mkpath(target);
    return QFileInfo(target).isDir();
}

bool EnsureFolderLong(const QString& windowsPath)
{
    // Linux has no short path limit; the prefix only keeps the product's
    // form and is dropped again when the path is converted.
    if (windowsPath.isEmpty())
        return false;
    // A path that already carries the "\\?\" prefix is passed on unchanged, so the prefix is never
    // doubled.
    return EnsureFolder(windowsPath.startsWith(u"\\\\?\\") ? windowsPath : u"\\\\?\\"_s + windowsPath);
}

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString FolderOfPath(const QString& windowsPath)
{
    // Without any backslash lastIndexOf gives -1 and the result is empty; "C:\a\b.txt" gives
    // "C:\a\".
    return windowsPath.left(windowsPath.lastIndexOf(u'\\') + 1);
}

QString FileExtensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    // A separator after the last dot means that dot belongs to a folder name: "C:\a.b\c" has no
    // extension, while "x.TXT" gives "txt".
    for (qsizetype i = dot + 1; i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        if (c == u'\\' || c == u'/' || c == u':')
            return {};
    }
    return fileName.mid(dot + 1).toLower();
}

QString MakeNameSafe(const QString& text)
{
    static const QString unsafe = u"\"*./:<>?\\|"_s;
    QString out = text;
    // Each unsafe character is replaced one for one, so the length never changes.
    for (QChar& c : out) {
        if (unsafe.contains(c))
            c = u'-';
    }
    return out;
}

QDateTime FileChangeTime(const QString& windowsPath)
{
    const std::optional<platform::FileTimes> t = platform::fileTimes(windowsPath);
    if (!t)
        return {};
    return t->change.toLocalTime();
}

bool FileLocked(const QString& windowsPath)
{
    return platform::fileLocked(windowsPath);
}

bool FileNotWritable(const QString& windowsPath)
{
    return platform::fileNotWritable(windowsPath);
}

qint64 FreeDiskSpace(QChar driveLetter)
{
    // The letter is upper-cased before the platform layer is asked, so 'c' and 'C' give the same
    // answer.
    return platform::freeDiskSpace(driveLetter.toUpper());
}

QString FileSystemName(QChar driveLetter)
{
    return platform::fileSystemName(driveLetter.toUpper());
}

} // namespace cv
