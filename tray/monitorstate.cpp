/*
 * Reads and writes the monitor's remembered state as an indented JSON object in the data folder.
 * It holds the start-up boot id and day, the noted hot keys, and a fingerprint and last fired
 * moment for each target key. Loading is forgiving: a missing, unreadable or oversized file, or
 * bad JSON, gives a default state, and missing fields stay empty or invalid. Saving goes through
 * QSaveFile, so the old file stays in place until the new one is complete.
 */
#include "tray/monitorstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace cv::tray {

namespace {
// Files above 16 MiB are not parsed and load as a default state.
constexpr qint64 kMaxStateBytes = 16 * 1024 * 1024;
}

QString MonitorStatePath(const QString& nativeDataFolder)
{
    QString folder = nativeDataFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + u"cvtray-state.json"_s;
}

TMonitorState LoadMonitorState(const QString& path)
{
    TMonitorState state;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxStateBytes)
        return state;
    // Text that is not valid JSON gives a null document whose object is empty, so each lookup
    // below yields an empty value.
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    state.startupBootId = root.value(u"startupBootId"_s).toString();
    state.startupDay = QDate::fromString(root.value(u"startupDay"_s).toString(), Qt::ISODate);
    state.hotKeysNoted = root.value(u"hotKeysNoted"_s).toString();
    const QJsonObject targets = root.value(u"targets"_s).toObject();
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        TMonitorState::Target t;
        t.fingerprint = o.value(u"fingerprint"_s).toString();
        // Parsed with the same format the writer uses; an empty string gives an invalid moment,
        // meaning nothing has fired yet.
        t.lastFired = QDateTime::fromString(o.value(u"lastFired"_s).toString(), Qt::ISODateWithMs);
        state.targets.insert(it.key(), t);
    }
    return state;
}

bool SaveMonitorState(const QString& path, const TMonitorState& state)
{
    QJsonObject targets;
    for (auto it = state.targets.begin(); it != state.targets.end(); ++it) {
        QJsonObject o;
        o.insert(u"fingerprint"_s, it->fingerprint);
        // With offset, so that a moment in the repeated hour stays unambiguous.
        o.insert(
            u"lastFired"_s,
            it->lastFired.isValid()
                ? it->lastFired.toOffsetFromUtc(it->lastFired.offsetFromUtc()).toString(Qt::ISODateWithMs)
                : QString());
        targets.insert(it.key(), o);
    }
    QJsonObject root;
    root.insert(u"startupBootId"_s, state.startupBootId);
    // An invalid day is written as an empty string, which reads back as an invalid date.
    root.insert(u"startupDay"_s, state.startupDay.toString(Qt::ISODate));
    root.insert(u"hotKeysNoted"_s, state.hotKeysNoted);
    root.insert(u"targets"_s, targets);

    // The folder is created first, since QSaveFile does not create missing directories.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    // commit moves the temporary file into place only if every write succeeded; otherwise it
    // returns false and leaves the old file as it was.
    return f.commit();
}

} // namespace cv::tray
