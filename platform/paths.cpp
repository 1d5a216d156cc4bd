/*
 * Maps Windows-style drive paths to native paths and back through the current drive table, and
 * checks that every native name can be written in Windows form.
 */
#include "platform/paths.h"

#include "platform/drives.h"

#include <QFileInfo>
#include <QStringList>

namespace cv::platform {
namespace {

using namespace Qt::Literals::StringLiterals;

} // namespace

bool isExpressibleName(QStringView nativeName)
{
    if (nativeName.isEmpty())
        return false;
    for (QChar c : nativeName) {
        if (c.unicode() < 0x20 || c == u'\\' || c == u'>')
            return false;
    }
    return true;
}

QString toNativePath(const QString& windowsPath)
{
    // Called for every file of a run: views and one result allocation.
    QStringView p(windowsPath);
    if (p.startsWith(u"\\\\?\\"))
        p = p.mid(4);
    // If the table maps D to "/media/d", "D:\a\b" gives "/media/d/a/b". Without a letter and
    // colon, or with an unmapped letter, the result is empty.
    if (p.size() < 2 || p.at(1) != u':' || !(p.at(0).toUpper() >= u'A' && p.at(0).toUpper() <= u'Z'))
        return {};
    const QString root = DriveTable::current().nativeRoot(p.at(0));
    if (root.isEmpty())
        return {};
    QStringView rest = p.mid(2);
    while (!rest.isEmpty() && (rest.front() == u'\\' || rest.front() == u'/'))
        rest = rest.mid(1);
    const bool systemRoot = root == u"/"_s;
    // "D:" gives the root itself and "D:\" the root with a slash. A drive mapped to "/" always
    // yields a path starting with a single "/".
    if (rest.isEmpty() && !systemRoot)
        return p.size() > 2 ? root + u'/' : root;
    QString native;
    native.reserve(root.size() + 1 + rest.size());
    native.append(systemRoot ? QStringView(u"/") : QStringView(root));
    if (!systemRoot)
        native.append(u'/');
    const qsizetype from = native.size();
    native.append(rest);
    for (qsizetype i = from; i < native.size(); ++i) {
        if (native.at(i) == u'\\')
            native[i] = u'/';
    }
    return native;
}

bool isExistingFile(const QString& windowsPath)
{
    const QString native = toNativePath(windowsPath);
    return !native.isEmpty() && QFileInfo(native).isFile();
}

QString toWindowsPath(const QString& nativePath)
{
    if (!nativePath.startsWith(u'/'))
        return {};
    const bool trailing = nativePath.size() > 1 && nativePath.endsWith(u'/');
    // Empty and "." names are dropped; ".." stays, as the file system resolves it.
    QStringList names;
    for (const QString& name : nativePath.split(u'/', Qt::SkipEmptyParts)) {
        if (name == u"."_s)
            continue;
        // A single name Windows cannot show makes the whole path untranslatable.
        if (!isExpressibleName(name))
            return {};
        names.append(name);
    }
    const QString clean = u"/"_s + names.join(u'/');
    const auto drive = DriveTable::current().driveForNativePath(clean);
    if (!drive)
        return {};
    // The part after the drive's root becomes the Windows rest. With a drive on "/media/d",
    // "/media/d/./a/" gives "D:\a\", and the trailing separator is kept only below the drive root.
    QString rest = drive->nativeRoot == u"/"_s ? clean.mid(1) : clean.mid(drive->nativeRoot.size() + 1);
    rest.replace(u'/', u'\\');
    QString result = QString(drive->letter) + u":\\"_s + rest;
    if (trailing && !rest.isEmpty())
        result += u'\\';
    return result;
}

} // namespace cv::platform
