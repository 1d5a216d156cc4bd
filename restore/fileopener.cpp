/*
 * Opens restored files through a detached xdg-open and decides which files may be handed to an
 * opener at all.
 */
#include "restore/fileopener.h"

#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace cv {

TFileOpener::~TFileOpener() = default;

bool TXdgOpener::Open(const QString& native)
{
    return QProcess::startDetached(u"xdg-open"_s, {native});
}

bool SafeToOpen(const QString& native)
{
    const QFileInfo info(native);
    if (!info.isFile() || info.isSymLink())
        return false;
    if (info.suffix().compare(u"desktop"_s, Qt::CaseInsensitive) == 0)
        return false;
    // Any one of the four execute bits refuses the file; a file with mode 0744, for example, is
    // never opened.
    const auto exec =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return (info.permissions() & exec) == 0;
}

} // namespace cv
