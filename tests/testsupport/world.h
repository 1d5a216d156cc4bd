#pragma once

// Settings and job files that executor and restore tests set up in their
// sandbox, written the way the management program stores them.

#include "jobmodel/inifile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "support/foundation.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <array>

namespace cvtest {

// What a test sets of a media set; everything else keeps its default.
struct MediaSetKeys
{
    int type = cv::mtHardDisk;
    QString caption;
    QString letter;
    int format = 2;
    int mode = 2;
    QString folder; // not written when empty
};

inline void writeMediaSet(cv::TFoundation& core, int number, const MediaSetKeys& keys)
{
    const QString s = cv::MediaSetSection(number);
    core.WriteBool(s, QStringLiteral("SetupDone"), true);
    core.WriteBool(s, QStringLiteral("MediaEnabled"), true);
    core.WriteInteger(s, QStringLiteral("MediaType"), keys.type);
    core.WriteString(s, QStringLiteral("Caption"), keys.caption);
    core.WriteString(s, QStringLiteral("DriveLetter"), keys.letter);
    core.WriteInteger(s, QStringLiteral("Format"), keys.format);
    core.WriteInteger(s, QStringLiteral("Mode"), keys.mode);
    if (!keys.folder.isEmpty())
        core.WriteString(s, QStringLiteral("Folder"), keys.folder);
}

// Writes {section, key, value} entries into a job file; false when it
// could not be saved.
inline bool writeJobKeys(const QString& jobNative, const QList<std::array<QString, 3>>& entries)
{
    cv::TIniFile job(jobNative);
    for (const auto& [section, key, value] : entries)
        job.WriteString(section, key, value);
    return bool(job.UpdateFile());
}

// A native path as job files name it on the root drive C:.
inline QString windowsForm(const QString& native)
{
    return QStringLiteral("C:") + QString(native).replace(u'/', u'\\');
}

// The spooler queue as "Job mask-trigger" lines.
inline QStringList queuedEntries(cv::TFoundation& core)
{
    QStringList out;
    for (const cv::TSpoolerEntry& e : cv::ReadSpoolerEntries(core))
        out.append(e.jobName + u' ' + e.targetMask + u'-' + QString::number(e.trigger));
    return out;
}

// The names of the archive folders (those with a content list) below a
// native folder, sorted.
inline QStringList archiveFolders(const QString& root)
{
    QStringList names;
    QDirIterator it(root, {QStringLiteral("Restore.dat")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QFileInfo(QFileInfo(it.next()).absolutePath()).fileName());
    names.sort();
    return names;
}

} // namespace cvtest
