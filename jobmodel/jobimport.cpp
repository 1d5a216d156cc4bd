/*
 * Converts the earlier generation's "*.crv" job files into ".cvj" job files in the job folder.
 * ImportEarlierJobs walks the old folder and, for each old file, decides whether to skip it before
 * reading it further. It gathers the Files, File Types and Folders entries into a list, converting
 * values on the way, and writes a new job through TIniFile::Transact. RunEarlierJobImport wraps
 * this behind the ImportDone flag of the settings and takes the old folder from the settings
 * store.
 */
#include "jobmodel/jobimport.h"

#include "jobmodel/jobfile.h"
#include "support/foundation.h"
#include "support/settingsdb.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Jobs that the earlier generation made for itself carry this marker.
constexpr QStringView kSkipMarker = u"{98D1DBA4-55BB-49C3-81AF-E697939DC3EB}";
// The earlier generation's standard exclusion list of folder entries (66 characters).
constexpr QStringView kOldStandardList = u"EXE,DLL,COM,CPL,BIN,SCR,TMP,INF,PNF,CMD,JSE,JS,WSC,WSF,WSH,VBS,VBE";
constexpr QStringView kShellFoldersKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A folder that begins with "/" is treated as native and gets "/", any other gets "\": "C:\Old"
// becomes "C:\Old\", "/srv/old" becomes "/srv/old/".
QString withSeparator(const QString& folder)
{
    if (folder.endsWith(u'\\') || folder.endsWith(u'/'))
        return folder;
    return folder + (folder.startsWith(u'/') ? u'/' : u'\\');
}

} // namespace

QString ConvertEarlierFileTypeValue(const QString& value)
{
    QString v = value;
    // The else keeps one step per value, so "DOC;0" becomes "DOC;1", not "DOC;2"; a value ending
    // in any other character is returned unchanged.
    if (v.endsWith(u'0'))
        v.back() = u'1';
    else if (v.endsWith(u'1'))
        v.back() = u'2';
    return v;
}

QString ConvertEarlierFolderValue(const QString& value)
{
    // "*;0" and ";0" both end up as ";1", a value ending in "1" has it raised to "2", and other
    // values ending in "0" stay.
    QString v = value == u"*;0" ? u";0"_s : value;
    if (v.endsWith(u'1'))
        v.back() = u'2';
    else if (v == u";0")
        v = u";1"_s;
    // Only a whole item may go: "...,VBE,LOG;2" keeps "LOG;2" (not ",LOG;2",
    // whose empty item would exclude files without extension), and
    // "...,VBEX;2" is no match at all.
    if (v.startsWith(kOldStandardList, Qt::CaseInsensitive)) {
        // When the value is exactly the old list, the rest is empty, neither branch applies and
        // the value is kept whole.
        const QStringView rest = QStringView(v).mid(kOldStandardList.size());
        if (rest.startsWith(u';'))
            v = rest.toString();
        else if (rest.startsWith(u','))
            v = rest.mid(1).toString();
    }
    return v;
}

TJobImportResult ImportEarlierJobs(const QString& oldFolder, const QString& jobFolder)
{
    TJobImportResult result;
    const QString nativeOld = TIniFile::toNative(oldFolder);
    // An old folder that gives no native path yields an empty result with nothing skipped.
    if (nativeOld.isEmpty())
        return result;
    // Hidden and system files are listed too, sorted by name, so the import order follows the file
    // names.
    const QFileInfoList files = QDir(nativeOld).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& fi : files) {
        // The old files come from Windows, where "*.crv" ignores case.
        if (fi.suffix().compare(u"crv"_s, Qt::CaseInsensitive) != 0 || !fi.isFile())
            continue;
        const QString oldPath = withSeparator(oldFolder) + fi.fileName();
        // completeBaseName drops only the last suffix, so "a.b.crv" becomes "a.b.cvj".
        const QString target = withSeparator(jobFolder) + fi.completeBaseName() + JobFileExtension;
        const QString nativeTarget = TIniFile::toNative(target);
        // An existing job of that name wins, and the old file is not even opened.
        if (QFileInfo::exists(nativeTarget)) {
            result.skipped.append(oldPath);
            continue;
        }
        const TIniFile old(oldPath);
        if (old.ReadString(jobsec::General, u"03").startsWith(kSkipMarker, Qt::CaseInsensitive)) {
            result.skipped.append(oldPath);
            continue;
        }

        QList<std::tuple<QString, QString, QString>> entries; // section, key, value
        // Section names change on the way: "File Types" becomes FileTypes and "Folders" becomes
        // Folder, while Files keeps its name and its values.
        for (const auto& [k, v] : old.ReadSectionValues(u"Files"))
            entries.append({jobsec::Files, k, v});
        for (const auto& [k, v] : old.ReadSectionValues(u"File Types"))
            entries.append({jobsec::FileTypes, k, ConvertEarlierFileTypeValue(v)});
        for (const auto& [k, v] : old.ReadSectionValues(u"Folders"))
            entries.append({jobsec::Folder, k, ConvertEarlierFolderValue(v)});
        // A job without elements is not created at all (the same outcome as
        // creating it and deleting it again, without the window in between).
        if (entries.isEmpty()) {
            result.skipped.append(oldPath);
            continue;
        }

        bool appeared = false;
        // The check above may be outdated by the time of the write, so the lambda declines when
        // the file exists by then and the file is counted as skipped, not as failed.
        const IniStatus st = TIniFile::Transact(target, [&](IniDocument& doc, bool exists) {
            if (exists) {
                appeared = true;
                return false;
            }
            doc.addSection(QString(jobsec::General));
            doc.setValue(QString(jobsec::General), QString(jobkey::Category), u"4"_s);
            doc.setValue(QString(jobsec::General), QString(jobkey::CheckImport), u"1"_s);
            for (const auto& [section, key, value] : std::as_const(entries)) {
                // An entry with an invalid key or value is left out silently; the job is still
                // written with the rest.
                if (IniDocument::isValidKey(key) && IniDocument::isValidValue(value))
                    doc.setValue(section, key, value);
            }
            return true;
        });
        // A failed write adds its message and the loop goes on with the next old file.
        if (!st)
            result.failed.append(st.message);
        else if (appeared)
            result.skipped.append(oldPath);
        else
            result.imported.append(target);
    }
    return result;
}

bool RunEarlierJobImport(TFoundation& core, const QString& jobFolder, TJobImportResult* result)
{
    // Once the flag is set, no import runs again and `result` is left untouched.
    if (core.ReadBool(u"Info"_s, u"ImportDone"_s, false))
        return false;
    SettingsDb store(core.StorePath());
    const auto value = store.value(kShellFoldersKey.toString(), u"BackupData"_s);
    const QString oldFolder = value ? value->text() : QString();
    if (oldFolder.isEmpty())
        return false;
    const TJobImportResult r = ImportEarlierJobs(oldFolder, jobFolder);
    // Any failure keeps the flag unset, but `result` still gets the lists and the return value is
    // true because an import ran.
    if (r.failed.isEmpty())
        core.WriteBool(u"Info"_s, u"ImportDone"_s, true);
    if (result)
        *result = r;
    return true;
}

} // namespace cv
