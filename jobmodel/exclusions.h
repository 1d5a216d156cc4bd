#pragma once

#include "jobmodel/inifile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace cv {

// The global exclusion list "GlobalExclusion.dat" in the job folder:
// section [Setup], key = entry text, value = group number.

inline constexpr QLatin1StringView GlobalExclusionFileName{"GlobalExclusion.dat"};
inline constexpr QLatin1StringView ExclusionSection{"Setup"};

enum TExclusionGroup : int {
    egUserDefined = 0,
    egTemporary = 1,
    egWindows = 2,
    egPrograms = 3,
};

// Names and descriptions shown on the exclusions page; empty outside 0 ... 3.
QString ExclusionGroupName(int group);
QString ExclusionGroupDescription(int group);

struct TExclusionEntry
{
    QString text;
    int group = egUserDefined;
    bool operator==(const TExclusionEntry&) const = default;
};

QString GlobalExclusionPath(const QString& jobFolder);

// The standard content in its order. The Windows folder and the
// program-files folder that the list names when the platform knows them
// have no counterpart on Linux and are left out; the literal entries stay.
QList<TExclusionEntry> StandardExclusions();

// Creates the list with the standard content when it is missing, or
// replaces it when `force` is set. The management program calls it at
// start-up; the executor calls it before it reads the list, so a machine
// that has only ever run the executor has a list as well.
IniStatus WriteDefaultExclusions(const QString& jobFolder, bool force);

// Entry texts in file order; a missing file gives an empty list.
QStringList ReadExclusionEntries(const QString& jobFolder);
// Entries with their groups (group read as integer, default 0).
QList<TExclusionEntry> ReadExclusionList(const QString& jobFolder);
// Replaces the list by `entries` in their order (one atomic write).
IniStatus SaveExclusionList(const QString& jobFolder, const QList<TExclusionEntry>& entries);

// Matching of the entries against a file path in Windows form, without
// regard to case (on Linux this may match more than one file that differs
// only in case; see docs/jobmodel.md).
// - An entry that begins with "." and holds no "\" is an extension rule:
//   the file's extension (from the last "." of its name, dot included)
//   contains the entry.
// - Any other entry is a path rule: the full path contains it.
// Empty entries match nothing.
class TExclusionMatcher
{
public:
    explicit TExclusionMatcher(const QStringList& entries);
    // The first entry that matches, or a null QString.
    QString firstMatch(const QString& filePath) const;
    bool isExcluded(const QString& filePath) const { return !firstMatch(filePath).isNull(); }

private:
    struct Rule
    {
        QString text;
        bool extension = false;
    };
    QList<Rule> m_rules;
};

// The editor's adding rule: `typed` may hold several entries separated by
// "|"; each is trimmed, empty ones are skipped, one naming an existing
// folder gets a trailing "\", and one equal to an existing entry (ignoring
// case) gets `group` instead of being added twice. `isFolder` decides what
// names a folder (default: the file system through the drive table).
void AddExclusionEntries(QList<TExclusionEntry>& list, const QString& typed, int group,
                         const std::function<bool(const QString&)>& isFolder = {});

} // namespace cv
