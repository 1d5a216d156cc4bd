#include "disc/pseudodrive.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace cv::disc {

namespace {
const QString kPrefix = u"stdio:"_s;
}

bool isPseudoAddress(const QString& address)
{
    return address.startsWith(kPrefix);
}

QString pseudoImagePath(const QString& address)
{
    return isPseudoAddress(address) ? address.mid(kPrefix.size()) : QString();
}

QString addressForDisc(const QString& baseAddress, int number)
{
    if (number <= 1 || !isPseudoAddress(baseAddress))
        return baseAddress;
    const QString path = pseudoImagePath(baseAddress);
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString n = u"-"_s + QString::number(number);
    // A dot only counts as the extension's when it is in the file name and
    // not its first character (".disc" has no extension).
    if (dot > slash + 1)
        return kPrefix + path.left(dot) + n + path.mid(dot);
    return kPrefix + path + n;
}

} // namespace cv::disc
