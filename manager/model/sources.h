#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace cv::manager {

// The element sections that the sources pages edit. Entries are identified
// by their path without regard to case, as the job file's keys are.
enum class TSourceSection { Files, FileTypes, Folder, Drives };

QString SourceSectionName(TSourceSection section);

struct TSourceEntry
{
    // [Files]: the full path. Other sections: the folder without trailing
    // "\" ("E:" for a drive root).
    QString path;
    QString mask;            // extension list in upper case, empty: none
    bool subfolders = false; // [FileTypes], [Folder]; always for [Drives]
    bool excluded = false;   // [Files] 0, [Folder] flag 0
    bool operator==(const TSourceEntry&) const = default;
};

// The key and value written for an entry.
QString SourceKey(TSourceSection section, const TSourceEntry& entry);
QString SourceValue(TSourceSection section, const TSourceEntry& entry);
// The entry that a key and value of the section stand for.
TSourceEntry SourceEntryFromKey(TSourceSection section, const QString& key, const QString& value);

bool SamePath(const QString& a, const QString& b);

// Typed text of the files page: split at "|", trimmed, empty parts left out.
QStringList SplitTypedPaths(const QString& text);
// A folder field: trimmed, without trailing "\" (a drive root stays "C:").
QString FolderFieldPath(const QString& text);

// A typed extension mask: trimmed, a trailing "," dropped, items trimmed and
// upper case, empty items left out. nullopt (with the reason in German) when
// an item holds ";", which would split the entry value in the wrong place,
// or another character that no extension list may hold.
std::optional<QString> NormalisedMask(const QString& typed, QString* why = nullptr);

// One page's section of a job file: loaded once, edited, saved as a whole.
class TSourceList
{
public:
    enum class TSaveResult { Saved, ChangedElsewhere, Failed };

    TSourceList(QString jobPath, TSourceSection section);

    // Reads the section and remembers it as loaded.
    void Load();
    TSourceSection Section() const { return m_section; }
    const QString& JobPath() const { return m_jobPath; }
    const QList<TSourceEntry>& Entries() const { return m_entries; }
    QList<TSourceEntry>& Entries() { return m_entries; }

    qsizetype IndexOf(const QString& path) const;
    // Adds, or replaces the entry with the same path. Returns its index.
    qsizetype Put(const TSourceEntry& entry);
    // [Files]: adds every path not listed yet, included; returns those added.
    QStringList AddFiles(const QStringList& paths);
    // Sorted by path without regard to case (also the caption order of
    // folders; drives sort by letter).
    void Sort();

    // Rewrites only this section, in one atomic write. ChangedElsewhere (and
    // nothing written) when another program changed the section since
    // Load(); run-state keys do not count. `message` gets the German reason.
    TSaveResult Save(QString* message = nullptr);

private:
    QList<std::pair<QString, QString>> readSection() const;

    QString m_jobPath;
    TSourceSection m_section;
    QList<TSourceEntry> m_entries;
    QList<std::pair<QString, QString>> m_loaded;
};

QString ChangedElsewhereText();

} // namespace cv::manager
