#include "platform/paths.h"

#include "platform/drives.h"

#include <QStringList>

namespace cv::platform {
namespace {

using namespace Qt::Literals::StringLiterals;

} // namespace

bool isExpressibleName(const QString& nativeName)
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
    QString p = windowsPath;
    if (p.startsWith(u"\\\\?\\"_s))
        p.remove(0, 4);
    if (p.size() < 2 || p.at(1) != u':' || !(p.at(0).toUpper() >= u'A' && p.at(0).toUpper() <= u'Z'))
        return {};
    const auto drive = DriveTable::current().drive(p.at(0));
    if (!drive || drive->nativeRoot.isEmpty())
        return {};
    QString rest = p.mid(2);
    rest.replace(u'\\', u'/');
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    if (drive->nativeRoot == u"/"_s)
        return u"/"_s + rest;
    if (rest.isEmpty())
        return p.size() > 2 ? drive->nativeRoot + u'/' : drive->nativeRoot;
    return drive->nativeRoot + u'/' + rest;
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
        if (!isExpressibleName(name))
            return {};
        names.append(name);
    }
    const QString clean = u"/"_s + names.join(u'/');
    const auto drive = DriveTable::current().driveForNativePath(clean);
    if (!drive)
        return {};
    QString rest = drive->nativeRoot == u"/"_s ? clean.mid(1) : clean.mid(drive->nativeRoot.size() + 1);
    rest.replace(u'/', u'\\');
    QString result = QString(drive->letter) + u":\\"_s + rest;
    if (trailing && !rest.isEmpty())
        result += u'\\';
    return result;
}

} // namespace cv::platform
