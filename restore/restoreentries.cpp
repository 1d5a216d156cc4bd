/*
 * Builds restore entries from a ZIP archive's directory or from a copy tree's content lines and
 * sorts them for display. Every entry whose path fails a safety check keeps its place in the list
 * with the refusal text set, instead of being dropped.
 */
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

QList<TRestoreEntry> ZipRestoreEntries(const TZipReader& zip, const TUserFolders* foreignFolders,
                                       const TUserFolders& folders)
{
    QList<TRestoreEntry> entries;
    entries.reserve(zip.Count());
    for (int i = 0; i < zip.Count(); ++i) {
        if (zip.IsDirectory(i))
            continue;
        TRestoreEntry e;
        // Keeps the reader's own index, which stays valid after folders are skipped and after the
        // list is sorted.
        e.zipIndex = i;
        // One string for the name as saved and, of the own archives, as
        // shown: a restore holds one entry per file.
        e.source = zip.Name(i).replace(u'/', u'\\');
        e.displayPath = foreignFolders ? MapUserFolders(e.source, *foreignFolders, folders) : e.source;
        // With foreign folders both the saved path and the mapped one must pass, and either
        // failing refuses the entry.
        if (!IsSafeAbsolutePath(e.source) || !IsSafeAbsolutePath(e.displayPath))
            e.refusal = RefusedPathText();
        entries.append(std::move(e));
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
            // A line that cannot be split keeps the whole line as its display path, with empty
            // source and place, and is always refused.
            e.displayPath = line;
            e.refusal = RefusedPathText();
            entries.append(e);
            continue;
        }
        e.source = split->source;
        e.place = split->place;
        e.displayPath = ExpandPlaceholders(split->source, folders);
        // The display path is checked after placeholder expansion. The place must be relative
        // because it names a file on the medium.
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
        // "a.txt" and "A.txt" are equal when case is ignored; the exact comparison then puts
        // "A.txt" first. The stable sort keeps fully equal paths in their original order.
        return c != 0 ? c < 0 : a.displayPath < b.displayPath;
    });
}

} // namespace cv
