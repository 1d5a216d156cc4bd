/*
 * Reads the executor's start options from the settings component and works out facts about the
 * user and machine. ReadExecOptions reads each key of section Options with its default. It passes
 * stored values through UserPromptTimeOutMs and MaxErrorFilesFromStored, and reads the second key
 * of two switched options only when the switch is on. LoginName, ComputerName and SystemId each
 * fall back step by step to the next source. ConfigureFoundation sets the names the settings
 * component works under.
 */
#include "executor/startsettings.h"

#include "jobmodel/spooler.h"
#include "platform/mounttable.h"
#include "platform/volumeprobe.h"
#include "support/apppaths.h"
#include "support/crypts.h"
#include "support/foundation.h"

#include <QFile>
#include <QSysInfo>

#include <algorithm>
#include <limits>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

#ifndef CV_PROGRAM_VERSION
#define CV_PROGRAM_VERSION "0.0.0"
#endif

namespace cv {

namespace {
const QString kOptions = u"Options"_s;
} // namespace

int UserPromptTimeOutMs(int storedMinutes)
{
    // Widened to 64 bits before multiplying so large minute counts cannot overflow: 2 minutes
    // gives 120000 ms, 0 or negative minutes rise to 15000, and anything past INT_MAX is cut to
    // it.
    const qint64 ms = qint64(storedMinutes) * 60000;
    return int(std::clamp<qint64>(ms, MinUserPromptTimeOutMs, std::numeric_limits<int>::max()));
}

int MaxErrorFilesFromStored(int stored)
{
    // For example -5 becomes 50, while -1, 0, -102 and every positive value pass unchanged.
    return (stored >= -101 && stored <= -2) ? 50 : stored;
}

TExecOptions ReadExecOptions(TFoundation& s)
{
    TExecOptions o;
    o.highPrio = s.ReadBool(kOptions, u"HighPrio"_s, true);
    o.progressEx = s.ReadBool(kOptions, u"ProgressEx"_s, true);
    o.userGrouping = s.ReadBool(kOptions, u"UserGrouping"_s, true);
    o.categoryGrouping = s.ReadBool(kOptions, u"CategoryGrouping"_s, true);
    o.addFolderIcons = s.ReadBool(kOptions, u"AddFolderIcons"_s, true);
    o.dataPath = dataPath(s);
    o.tempPath = tempPath(s);
    o.showShutdownScreen = s.ReadBool(kOptions, u"ShowShutdownScreen"_s, true);
    o.finishSound = s.ReadInteger(kOptions, u"FinishSound"_s, 10);
    o.userPromptTimeOut = UserPromptTimeOutMs(s.ReadInteger(kOptions, u"UserPromptTimeOut"_s, 2));
    // MirrorCleanupDelay is read only when MirrorCleanup is on.
    o.mirrorCleanupDelay = s.ReadBool(kOptions, u"MirrorCleanup"_s, false)
        ? s.ReadInteger(kOptions, u"MirrorCleanupDelay"_s, 14)
        : -1;
    o.emailReportLevel =
        s.ReadBool(kOptions, u"EmailReport"_s, false) ? s.ReadInteger(u"EmailReport"_s, u"Level"_s, 0) : -1;
    // Only whether the Info entry has any text counts; the text itself is not kept.
    o.eraseRWConfirmed = !s.ReadString(InfoSection, u"EraseRWConfirmation"_s, QString()).isEmpty();
    o.maxErrorFiles = MaxErrorFilesFromStored(s.ReadInteger(kOptions, u"MaxErrorFiles"_s, 50));
    o.encryptionPassword = s.ReadSecureString(kOptions, u"Encryption"_s);
    return o;
}

QString UserFolderFromName(const QString& userName)
{
    QString cleaned;
    for (QChar c : userName) {
        if (!QStringView(u"/*?\"<>|").contains(c))
            cleaned += c;
    }
    return cleaned.isEmpty() ? QString() : cleaned + u'\\';
}

QString LoginName()
{
    for (const char* var : {"LOGNAME", "USER"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    const passwd* pw = ::getpwuid(::getuid());
    // A failed lookup or an entry without a name gives an empty string.
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

QString ComputerName()
{
    const QString host = QSysInfo::machineHostName();
    // For example "host.example.lan" gives "host"; a name without a dot comes back whole.
    return host.section(u'.', 0, 0);
}

QString SystemIdFromText(const QString& uuid)
{
    QString digits;
    for (QChar c : uuid) {
        // Separators and letters past F are skipped, and collection stops at the eighth digit:
        // "1a2b-3c4d-5e6f" gives "1A2B3C4D".
        if (c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F'))
            digits += c.toUpper();
        if (digits.size() == 8)
            return digits;
    }
    // Reached only when the text has fewer than eight hex digits.
    return {};
}

QString SystemId()
{
    const QList<platform::MountEntry> mounts = platform::readMountTable();
    if (const platform::MountEntry* root = platform::mountContaining(mounts, u"/"_s)) {
        const platform::SysfsVolumeProbe probe;
        const QString id = SystemIdFromText(probe.facts(*root).uuid);
        if (!id.isEmpty())
            return id;
    }
    // Containers and some root file systems have no UUID: the installation's
    // machine id is the next stable thing.
    QFile machineId(u"/etc/machine-id"_s);
    if (machineId.open(QIODevice::ReadOnly)) {
        const QString id = SystemIdFromText(QString::fromLatin1(machineId.readAll()));
        if (!id.isEmpty())
            return id;
    }
    return u"00000000"_s;
}

QString ProgramVersion()
{
    return QStringLiteral(CV_PROGRAM_VERSION);
}

QString FileCipherConstant()
{
    return TCrypts::DecodeConstant(u"954124B44E24B04D14E54334"_s, 1000, false);
}

} // namespace cv

namespace cv {

void ConfigureFoundation(TFoundation& settings)
{
    settings.SetAppSuiteName(u"Corvane Backup v5"_s);
    settings.SetAppShortName(u"cvexec"_s);
    settings.SetAppUID(kProductAppUID);
}

} // namespace cv
