/*
 * Reads the two hot-key letters from the Options section. The monitor registers no global
 * shortcuts, so when the configured set changes it writes one protocol line saying so to the day's
 * file under Log/SysLog. The caller keeps the returned string and passes it back, so the same set
 * is noted only once.
 */
#include "tray/hotkeys.h"

#include "jobmodel/inifile.h"
#include "jobmodel/optiondefaults.h"
#include "records/protocolformat.h"
#include "support/apppaths.h"
#include "support/foundation.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace cv::tray {

QString ConfiguredHotKeys(TFoundation& settings)
{
    QStringList keys;
    const std::pair<QString, QString> values[] = {{u"HotKey1"_s, DefaultHotKey1}, {u"HotKey2"_s, DefaultHotKey2}};
    for (const auto& [name, def] : values) {
        const QString letter = settings.ReadString(u"Options"_s, name, def).trimmed();
        // Only a single letter counts, so "-", an empty value or a longer value adds no key; "b"
        // becomes "Strg+Alt+B".
        if (letter.size() == 1 && letter.at(0).isLetter())
            keys << u"Strg+Alt+"_s + letter.toUpper();
    }
    return keys.join(u", "_s);
}

QString NoteUnboundHotKeys(TFoundation& settings, const QString& alreadyNoted, const QDateTime& now)
{
    const QString keys = ConfiguredHotKeys(settings);
    if (keys.isEmpty() || keys == alreadyNoted)
        return keys;
    const QString folder = TIniFile::toNative(dataPath(settings)) + u"Log/SysLog/"_s;
    QDir().mkpath(folder);
    const QString text = u"Auftragsmonitor: die Tastenkürzel "_s + keys +
                         u" werden unter Linux nicht als globale Tastenkürzel registriert."_s;
    // If the line cannot be appended, the old value is returned, so the next call tries again.
    if (!AppendProtocolFile(folder + ProtocolDayFileName(now.date()),
                            FormatProtocolLine(now, TProtocolLevel::Other, text)))
        return alreadyNoted;
    return keys;
}

} // namespace cv::tray
