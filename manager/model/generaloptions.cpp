/*
 * Loads, checks and stores the general options of section Options, and supplies the choice lists
 * the options page shows. ReadGeneralOptions and SaveGeneralOptions share the key names. Saving
 * first checks both folder fields with CheckFolderField, which creates missing folders, and writes
 * nothing if either field is refused. After the write it reads the folders back through the path
 * helpers, prepares the job folder and hands both to the caller. ApplyAutorun then registers the
 * job monitor or removes its autostart entry.
 */
#include "manager/model/generaloptions.h"

#include "jobmodel/exclusions.h"
#include "jobmodel/optiondefaults.h"
#include "manager/model/jobmonitor.h"
#include "platform/paths.h"
#include "support/apppaths.h"
#include "support/foundation.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <utility>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

const QString kOptions = u"Options"_s;

} // namespace

TGeneralOptions ReadGeneralOptions(TFoundation& core)
{
    TGeneralOptions o;
    o.autorun = core.ReadBool(kOptions, u"Autorun"_s, DefaultAutorun);
    o.playSounds = core.ReadBool(kOptions, u"PlaySounds"_s, DefaultPlaySounds);
    o.highPrio = core.ReadBool(kOptions, u"HighPrio"_s, DefaultHighPrio);
    o.progressEx = core.ReadBool(kOptions, u"ProgressEx"_s, DefaultProgressEx);
    o.hotKey1 = core.ReadString(kOptions, u"HotKey1"_s, DefaultHotKey1);
    o.hotKey2 = core.ReadString(kOptions, u"HotKey2"_s, DefaultHotKey2);
    o.advisorInterval = core.ReadInteger(kOptions, u"AdvisorInterval"_s, DefaultAdvisorInterval);
    o.userGrouping = core.ReadBool(kOptions, u"UserGrouping"_s, DefaultUserGrouping);
    o.categoryGrouping = core.ReadBool(kOptions, u"CategoryGrouping"_s, DefaultCategoryGrouping);
    o.addFolderIcons = core.ReadBool(kOptions, u"AddFolderIcons"_s, DefaultAddFolderIcons);
    // The folders are read through the path helpers, not from the DataPath and TempPath keys that
    // SaveGeneralOptions writes.
    o.dataPath = dataPath(core);
    o.tempPath = tempPath(core);
    return o;
}

QStringList HotKeyItems()
{
    QStringList items;
    // The letters A to Z take indexes 0 to 25, and "-" takes index 26.
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        items.append(QString(QChar(c)));
    items.append(u"-"_s);
    return items;
}

int HotKeyIndex(const QString& stored, QLatin1StringView fallback)
{
    const QStringList items = HotKeyItems();
    const int index = int(items.indexOf(stored));
    // indexOf is case sensitive, so a stored "a" is not found and the fallback's position is used.
    return index >= 0 ? index : int(items.indexOf(QString(fallback)));
}

QStringList AdvisorIntervalItems()
{
    return {u"(deaktiviert)"_s, u"Alle 15 Minuten"_s, u"Alle 30 Minuten"_s, u"Alle 45 Minuten"_s,
            u"Alle 60 Minuten"_s};
}

int AdvisorIntervalIndex(int minutes)
{
    // Only multiples of 15 up to 60 map to an item. For example, 45 gives index 3, while 20, 90 or
    // -15 give 0.
    return (minutes > 0 && minutes <= 60 && minutes % 15 == 0) ? minutes / 15 : 0;
}

int AdvisorIntervalMinutes(int index)
{
    // This is the inverse of AdvisorIntervalIndex: index 2 gives 30 minutes, and an index outside
    // 0 to 4 gives 0.
    return (index >= 0 && index <= 4) ? index * 15 : 0;
}

QString DataPathCaption()
{
    return u"Speicherordner für Auftrags- und Protokolldaten:"_s;
}

QString TempPathCaption()
{
    return u"Ordner für temporäre Speicheroperationen:"_s;
}

QString CheckFolderField(const QString& caption, const QString& text)
{
    // Every refusal starts with the caption and a blank line, so the message names the field.
    const QString head = caption + u"\r\n\r\n"_s;
    if (text.trimmed().isEmpty())
        return head + u"Bitte geben Sie einen Ordner an."_s;
    // The text must start with a letter, a colon and a backslash. "C:\Daten" passes, while
    // "C:Daten" and "\\server\share" fail.
    static const QRegularExpression lettered(u"^[A-Za-z]:\\\\"_s);
    if (!lettered.match(text).hasMatch())
        return head + u"Der Ordner \"%1\" ist keine vollständige Pfadangabe mit Laufwerksbuchstaben "
                      "(zum Beispiel \"C:\\Daten\\\")."_s.arg(text);
    const QString native = platform::toNativePath(text);
    if (native.isEmpty())
        return head + u"Der Ordner \"%1\" liegt auf keinem verfügbaren Laufwerk."_s.arg(text);
    // mkpath also succeeds when the folder already exists, so this one step both checks and
    // creates.
    if (!QDir().mkpath(native))
        return head + u"Der Ordner \"%1\" kann nicht angelegt werden."_s.arg(text);
    return {};
}

bool SaveGeneralOptions(TFoundation& core, const TGeneralOptions& o, TSavedFolders* folders, QString* error)
{
    // The data folder is checked before the temp folder, and the first refusal is returned before
    // any write.
    for (const auto& [caption, text] : {std::pair{DataPathCaption(), o.dataPath},
                                        std::pair{TempPathCaption(), o.tempPath}}) {
        const QString refusal = CheckFolderField(caption, text);
        if (!refusal.isEmpty()) {
            if (error)
                *error = refusal;
            return false;
        }
    }
    core.WriteBool(kOptions, u"Autorun"_s, o.autorun);
    core.WriteBool(kOptions, u"PlaySounds"_s, o.playSounds);
    core.WriteBool(kOptions, u"HighPrio"_s, o.highPrio);
    core.WriteBool(kOptions, u"ProgressEx"_s, o.progressEx);
    core.WriteString(kOptions, u"HotKey1"_s, o.hotKey1);
    core.WriteString(kOptions, u"HotKey2"_s, o.hotKey2);
    core.WriteInteger(kOptions, u"AdvisorInterval"_s, o.advisorInterval);
    core.WriteBool(kOptions, u"UserGrouping"_s, o.userGrouping);
    core.WriteBool(kOptions, u"CategoryGrouping"_s, o.categoryGrouping);
    core.WriteBool(kOptions, u"AddFolderIcons"_s, o.addFolderIcons);
    core.WriteString(kOptions, u"DataPath"_s, o.dataPath);
    core.WriteString(kOptions, u"TempPath"_s, o.tempPath);

    // The folders are read after the writes, so they follow the new DataPath.
    TSavedFolders saved{dataPath(core), jobFolder(core)};
    // The default exclusions are written only when createJobFolder returns true.
    if (createJobFolder(core))
        WriteDefaultExclusions(saved.jobFolder, false);
    // folders and error may be null; then that part of the result is not handed back.
    if (folders)
        *folders = saved;
    return true;
}

void ApplyAutorun(TFoundation& core, bool autorun)
{
    // Turning Autorun off only removes the autostart entry; nothing here stops a monitor that is
    // already running.
    if (autorun)
        RegisterAndStartJobMonitor(core);
    else
        QFile::remove(AutostartEntryPath());
}

QString AutorunOffQuestion()
{
    return u"Sind Sie sicher, dass Sie die Auftragsüberwachung zum automatischen Ausführen von Aufträgen "
           "deaktivieren möchten?"_s;
}

} // namespace cv::manager
