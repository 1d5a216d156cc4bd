#include "restore/restoreentries.h"

#include "archive/zipreader.h"
#include "restore/restorepaths.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace cv {

QString RefusedPathText()
{
    return u"Unzulässiger Pfad im Archiv, Element abgelehnt"_s;
}

QList<TRestoreEntry> ZipRestoreEntries(const QList<TZipEntryInfo>& infos, const TUserFolders* foreignFolders,
                                       const TUserFolders& folders)
{
    QList<TRestoreEntry> entries;
    entries.reserve(infos.size());
    for (int i = 0; i < infos.size(); ++i) {
        if (infos.at(i).directory)
            continue;
        TRestoreEntry e;
        e.source = infos.at(i).name;
        e.zipIndex = i;
        QString name = e.source;
        name.replace(u'/', u'\\');
        e.displayPath = foreignFolders ? MapUserFolders(name, *foreignFolders, folders) : name;
        if (!IsSafeAbsolutePath(name) || !IsSafeAbsolutePath(e.displayPath))
            e.refusal = RefusedPathText();
        entries.append(e);
    }
    return entries;
}

QList<TRestoreEntry> CatalogueRestoreEntries(QStringList lines, const TUserFolders& folders)
{
    QList<TRestoreEntry> entries;
    entries.reserve(lines.size());
    for (QString& lineRef : lines) {
        // Each line is released once split: the list and the entries are
        // never held whole at the same time.
        const QString line = std::exchange(lineRef, QString());
        TRestoreEntry e;
        const auto split = SplitContentLine(line);
        if (!split) {
            e.displayPath = line;
            e.refusal = RefusedPathText();
            entries.append(e);
            continue;
        }
        e.source = split->source;
        e.place = split->place;
        e.displayPath = ExpandPlaceholders(split->source, folders);
        if (!IsSafeAbsolutePath(e.displayPath) || !IsSafeRelativePath(e.place))
            e.refusal = RefusedPathText();
        entries.append(e);
    }
    return entries;
}

void SortRestoreEntries(QList<TRestoreEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const TRestoreEntry& a, const TRestoreEntry& b) {
        const int c = a.displayPath.compare(b.displayPath, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.displayPath < b.displayPath;
    });
}

} // namespace cv
