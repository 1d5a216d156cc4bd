/*
 * Out-of-line destructors for the two engine interfaces, and the parsing that turns a
 * folder-plus-wildcard pattern into one layout item of WriteProject.
 */
#include "disc/discengine.h"

#include "platform/paths.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace cv::disc {

DiscDevice::~DiscDevice() = default;
DiscEngine::~DiscEngine() = default;

bool WriteProject::addFolderContent(const QString& pattern, const QString& destination)
{
    QString p = pattern;
    p.replace(u'/', u'\\');
    const qsizetype cut = p.lastIndexOf(u'\\');
    if (cut < 0)
        return false;
    QString folder = pattern.left(cut + 1);
    const QString mask = pattern.mid(cut + 1);
    // Windows form ("C:\...") goes through the drive table; native stays.
    if (folder.size() >= 2 && folder.at(1) == u':')
        folder = platform::toNativePath(folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    m_items.append({folder, mask.isEmpty() ? u"*"_s : mask, destination.isEmpty() ? u"\\"_s : destination});
    return true;
}

} // namespace cv::disc
