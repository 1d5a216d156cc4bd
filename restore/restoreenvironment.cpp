/*
 * Gathers what a restore needs about this computer and user from the opened settings store and the
 * platform layer, and derives the log folders from the data path. FromSettings fills the paths,
 * the user folders, the identity strings, the stored password and the cipher seed. It also keeps
 * each FTP media set that has a server address, together with its number. MakeRestoreTempFolder
 * then makes a private folder for one session below the temp path.
 */
#include "restore/restoreenvironment.h"

#include "jobmodel/spooler.h"
#include "platform/paths.h"
#include "platform/specialfolders.h"
#include "support/apppaths.h"
#include "support/foundation.h"
#include "support/installation.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace cv {

QString TRestoreEnvironment::indexPath() const
{
    // The data path is expected to carry its trailing "\", so the fixed tail is appended directly;
    // an empty data path leaves a relative "Log\..." path.
    return dataPath + u"Log\\Archives\\Index.dat"_s;
}

QString TRestoreEnvironment::archivesFolder() const
{
    return dataPath + u"Log\\Archives\\"_s;
}

QString TRestoreEnvironment::sysLogFolder() const
{
    return dataPath + u"Log\\SysLog\\"_s;
}

TRestoreEnvironment TRestoreEnvironment::FromSettings(TFoundation& settings)
{
    using platform::SpecialFolder;
    TRestoreEnvironment env;
    env.dataPath = cv::dataPath(settings);
    env.tempPath = cv::tempPath(settings);
    env.desktopFolder = platform::specialFolder(SpecialFolder::Desktop);
    env.folders.profile = platform::specialFolder(SpecialFolder::Profile);
    env.folders.appData = platform::specialFolder(SpecialFolder::RoamingAppData);
    env.folders.localAppData = platform::specialFolder(SpecialFolder::LocalAppData);
    env.systemId = SystemId();
    env.computerName = ComputerName();
    env.userName = LoginName();
    env.storedPassword = settings.ReadSecureString(u"Options"_s, u"Encryption"_s);
    env.cipherSeed = FileCipherConstant();
    // Media sets are numbered 1 to MediaSetCount inclusive and loaded as the management program
    // sees them; ftpSets keeps each set's own number, not its position in the list, because sets
    // that are not FTP or have no address are dropped.
    for (int n = 1; n <= MediaSetCount; ++n) {
        TMediaSet set;
        LoadMediaSet(settings, n, TMediaTableUser::Management, set);
        if (set.isFtp() && !set.ftpAddress.isEmpty())
            env.ftpSets.append({n, set});
    }
    return env;
}

QString MakeRestoreTempFolder(const TRestoreEnvironment& env)
{
    // A path that already starts with "/" is taken as native; otherwise the Windows form is
    // converted, which can give empty, and then the system temp folder is used.
    QString t = env.tempPath.startsWith(u'/') ? env.tempPath : platform::toNativePath(env.tempPath);
    if (t.isEmpty())
        t = QDir::tempPath();
    if (!t.endsWith(u'/'))
        t += u'/';
    // The parent must exist first, because the mkdir below creates only the last level.
    if (!QDir().mkpath(t))
        return {};
    // The "$" plus a unique id keeps sessions apart; mkdir fails rather than reuse a folder that
    // already exists, so a clash gives an empty result instead of a shared folder.
    t += u'$' + MakeUniqueId() + u'/';
    // Downloaded and decrypted copies are for this user's eyes only.
    return ::mkdir(QFile::encodeName(t).constData(), 0700) == 0 ? t : QString();
}

} // namespace cv
