/*
 * Translates between the job file's source sections and editable entries, and keeps one section's
 * list for a page. Load reads the section through TIniFile, drops run-state keys, turns each key
 * and value into a TSourceEntry and keeps the raw pairs in m_loaded. The page then edits m_entries
 * through Put, AddFiles and Sort. Save checks every key and value first. Then, in one transaction,
 * it compares the section in the file with m_loaded and rewrites it only while they still match.
 * SourceEntryFromKey reads the keys and values that SourceKey and SourceValue write.
 */
#include "manager/model/sources.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

QString SourceSectionName(TSourceSection section)
{
    switch (section) {
    case TSourceSection::Files:
        return jobsec::Files;
    case TSourceSection::FileTypes:
        return jobsec::FileTypes;
    case TSourceSection::Folder:
        return jobsec::Folder;
    case TSourceSection::Drives:
        return jobsec::Drives;
    }
    // Reached only for a value outside the enum; the caller then gets an empty section name.
    return {};
}

bool SamePath(const QString& a, const QString& b)
{
    // Equality without regard to case is the identity rule of every lookup here, so "C:\Data" and
    // "c:\DATA" are one entry.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString FolderFieldPath(const QString& text)
{
    QString path = text.trimmed();
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path;
}

QString SourceKey(TSourceSection section, const TSourceEntry& entry)
{
    // [Files] keys are the stored path as it is. The other sections get back the "\" that
    // FolderFieldPath removes on reading, so the entry "E:" is written as the key "E:\".
    return section == TSourceSection::Files ? entry.path : entry.path + u'\\';
}

QString SourceValue(TSourceSection section, const TSourceEntry& entry)
{
    // [Files] stores "1" for included and "0" for excluded. The others store "mask;flag", where
    // flag 2 is with subfolders and 1 is without. In [Folder], 0 marks excluded, which wins over
    // subfolders. Example: a [Folder] entry with mask "DOC,TXT" and subfolders gives "DOC,TXT;2".
    switch (section) {
    case TSourceSection::Files:
        return entry.excluded ? u"0"_s : u"1"_s;
    case TSourceSection::FileTypes:
        return entry.mask + (entry.subfolders ? u";2"_s : u";1"_s);
    case TSourceSection::Folder:
        return entry.mask + (entry.excluded ? u";0"_s : entry.subfolders ? u";2"_s : u";1"_s);
    case TSourceSection::Drives:
        return entry.mask + u";2"_s;
    }
    return {};
}

TSourceEntry SourceEntryFromKey(TSourceSection section, const QString& key, const QString& value)
{
    TSourceEntry entry;
    if (section == TSourceSection::Files) {
        entry.path = key;
        bool ok = false;
        // Only a value that parses as the integer 0 marks the file excluded. Empty or non-numeric
        // text such as "x" leaves ok false and counts as included.
        entry.excluded = value.trimmed().toInt(&ok) == 0 && ok;
        return entry;
    }
    entry.path = FolderFieldPath(key);
    const auto split = SplitEntryValue(value);
    // When SplitEntryValue gives nothing, the whole value becomes the mask and the flag is taken
    // as "1", without subfolders.
    const QString flag = split ? split->flag : u"1"_s;
    entry.mask = (split ? split->extensions : value).toUpper();
    entry.excluded = section == TSourceSection::Folder && flag == u"0";
    // An excluded folder is also marked with subfolders, and every [Drives] entry is, whatever
    // flag it had.
    entry.subfolders = section == TSourceSection::Drives || flag == u"2" || entry.excluded;
    return entry;
}

QStringList SplitTypedPaths(const QString& text)
{
    QStringList out;
    // " a.txt | | b.txt" gives "a.txt" and "b.txt".
    for (const QString& part : text.split(u'|')) {
        const QString path = part.trimmed();
        if (!path.isEmpty())
            out.append(path);
    }
    return out;
}

std::optional<QString> NormalisedMask(const QString& typed, QString* why)
{
    QStringList items;
    // "doc, ,txt," gives "DOC,TXT": items are trimmed and upper-cased, and empty ones are skipped.
    for (const QString& part : typed.split(u',')) {
        const QString item = part.trimmed().toUpper();
        if (item.isEmpty())
            continue;
        for (const QChar c : item) {
            // The first forbidden character (";", "\", "|", "=" or a control character) rejects
            // the whole mask, and the reason names that item and character.
            if (c == u';' || c == u'\\' || c == u'|' || c == u'=' || c.unicode() < 32) {
                if (why)
                    *why = u"Die Dateityp-Angabe \"%1\" enthält das unzulässige Zeichen \"%2\"."_s.arg(item, c);
                return std::nullopt;
            }
        }
        // Duplicates after upper-casing are kept once, at their first position, so "doc,DOC,txt"
        // gives "DOC,TXT".
        if (!items.contains(item))
            items.append(item);
    }
    return items.join(u',');
}

QString ChangedElsewhereText()
{
    return u"Die Auftragsdatei wurde inzwischen von einem anderen Programm geändert. "
           "Ihre Änderungen auf dieser Seite wurden nicht gespeichert; die Seite zeigt jetzt den aktuellen Stand."_s;
}

TSourceList::TSourceList(QString jobPath, TSourceSection section)
    : m_jobPath(std::move(jobPath)), m_section(section)
{
}

QList<std::pair<QString, QString>> TSourceList::readSection() const
{
    const TIniFile job(m_jobPath);
    auto entries = job.ReadSectionValues(SourceSectionName(m_section));
    // Run-state keys are dropped here, so they never become entries and never count as a change in
    // Save.
    entries.removeIf([](const auto& kv) { return IsRunStateKey(kv.first); });
    return entries;
}

void TSourceList::Load()
{
    // m_loaded keeps the pairs exactly as read. Save compares the file against them to notice
    // changes made by another program.
    m_loaded = readSection();
    m_entries.clear();
    for (const auto& [key, value] : m_loaded) {
        const TSourceEntry entry = SourceEntryFromKey(m_section, key, value);
        // The first of two keys that differ only in case is the one that counts.
        if (IndexOf(entry.path) < 0)
            m_entries.append(entry);
    }
    // Sorting comes after the removal of duplicates, so the surviving entry is the first in file
    // order, not the first by name.
    Sort();
}

qsizetype TSourceList::IndexOf(const QString& path) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (SamePath(m_entries.at(i).path, path))
            return i;
    return -1;
}

qsizetype TSourceList::Put(const TSourceEntry& entry)
{
    // A matching path is replaced at its index and the list is not re-sorted. A new entry goes to
    // the end.
    const qsizetype at = IndexOf(entry.path);
    if (at >= 0) {
        m_entries[at] = entry;
        return at;
    }
    m_entries.append(entry);
    return m_entries.size() - 1;
}

QStringList TSourceList::AddFiles(const QStringList& paths)
{
    QStringList added;
    for (const QString& path : paths) {
        // Empty and already listed paths are skipped. Repeats within `paths` are skipped too,
        // because each append is seen by the next IndexOf.
        if (path.isEmpty() || IndexOf(path) >= 0)
            continue;
        // New files are included, with no mask and no subfolders, and are appended unsorted.
        m_entries.append(TSourceEntry{path, {}, false, false});
        added.append(path);
    }
    return added;
}

void TSourceList::Sort()
{
    // stable_sort keeps the existing order of paths that are equal without regard to case.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const TSourceEntry& a, const TSourceEntry& b) {
        return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
    });
}

TSourceList::TSaveResult TSourceList::Save(QString* message)
{
    const QString section = SourceSectionName(m_section);
    // Every entry is checked before the file is opened, so a bad key or value fails without
    // touching the file. The message names the first bad entry.
    for (const TSourceEntry& entry : std::as_const(m_entries)) {
        if (!IniDocument::isValidKey(SourceKey(m_section, entry)) ||
            !IniDocument::isValidValue(SourceValue(m_section, entry))) {
            if (message)
                *message = u"Der Eintrag \"%1\" kann nicht gespeichert werden."_s.arg(entry.path);
            return TSaveResult::Failed;
        }
    }
    bool changedElsewhere = false;
    bool missing = false;
    // The callback returns false when the file is gone or the section differs. The outcome is told
    // by the flags it sets, which are checked after the status.
    const IniStatus status = TIniFile::Transact(m_jobPath, [&](IniDocument& doc, bool exists) {
        if (!exists) {
            missing = true;
            return false;
        }
        auto now = doc.entries(section);
        now.removeIf([](const auto& kv) { return IsRunStateKey(kv.first); });
        // QList equality compares the pairs in order. A reordered key, a changed value or a change
        // of case in a key counts as changed elsewhere.
        if (now != m_loaded) {
            changedElsewhere = true;
            return false;
        }
        // The section is removed and rebuilt in the order of m_entries. An empty list leaves no
        // section in the file at all.
        doc.removeSection(section);
        if (m_entries.isEmpty())
            return true;
        doc.addSection(section);
        for (const TSourceEntry& entry : std::as_const(m_entries))
            doc.setValue(section, SourceKey(m_section, entry), SourceValue(m_section, entry));
        return true;
    });
    // A failed transaction is reported before the flags are looked at, with status.message added
    // to the German text.
    if (!status) {
        if (message)
            *message = u"Die Einstellungen konnten nicht gespeichert werden: "_s + status.message;
        return TSaveResult::Failed;
    }
    if (changedElsewhere) {
        if (message)
            *message = ChangedElsewhereText();
        return TSaveResult::ChangedElsewhere;
    }
    if (missing) {
        if (message)
            *message = u"Die Auftragsdatei existiert nicht mehr."_s;
        return TSaveResult::Failed;
    }
    // Re-reading makes m_loaded match the file just written, so a later Save compares against this
    // state and not the first Load.
    m_loaded = readSection();
    return TSaveResult::Saved;
}

} // namespace cv::manager
