/*
 * Gathers the identity of the running installation: login name, short host name, an 8-digit hex
 * system id and the build version, plus the enciphered key material and the names of the settings
 * component. SystemId tries the root mount's volume UUID, then /etc/machine-id, then a fixed zero
 * id. Each candidate passes through SystemIdFromText, so every source is cut to the same form.
 */
#include "support/installation.h"

#include "platform/mounttable.h"
#include "platform/volumeprobe.h"
#include "support/crypts.h"
#include "support/foundation.h"

#include <QFile>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

#ifndef CV_PROGRAM_VERSION
// Used only when the build defines no version of its own.
#define CV_PROGRAM_VERSION "0.0.0"
#endif

namespace cv {

QString LoginName()
{
    for (const char* var : {"LOGNAME", "USER"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    // getpwuid can return null or an entry without a name; both give an empty string.
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

QString ComputerName()
{
    const QString host = QSysInfo::machineHostName();
    // For "build01.lab.local" this gives "build01"; a name without a dot comes back whole.
    return host.section(u'.', 0, 0);
}

QString SystemIdFromText(const QString& uuid)
{
    QString digits;
    for (QChar c : uuid) {
        // Separators are skipped rather than counted: "1b2c-3d4e-5f" yields "1B2C3D4E".
        if (c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F'))
            digits += c.toUpper();
        if (digits.size() == 8)
            return digits;
    }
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

void ConfigureFoundation(TFoundation& settings)
{
    settings.SetAppSuiteName(u"Corvane Backup v5"_s);
    settings.SetAppShortName(u"cvexec"_s);
    settings.SetAppUID(kProductAppUID);
}

} // namespace cv
