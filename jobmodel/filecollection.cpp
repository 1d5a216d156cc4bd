#include "jobmodel/filecollection.h"

#include "jobmodel/exclusions.h"
#include "jobmodel/folderwalk.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "platform/paths.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace cv {
namespace {

std::atomic_bool g_collectionCancelled{false};

bool anyCancel()
{
    return g_collectionCancelled.load(std::memory_order_relaxed) || FolderWalksCancelled();
}

// One spelling per path: the drive letter in upper case and "\" as the
// separator, so that "t:/a/x" from one entry and "T:\a\x" from a walk are
// one file and count as one drive.
QString normalizedPath(const QString& path)
{
    QString p = path;
    p.replace(u'/', u'\\');
    if (p.size() >= 2 && p.at(1) == u':')
        p[0] = p.at(0).toUpper();
    return p;
}

// A folder key without its trailing "\" would also match "Tmp2" for "Tmp".
QString normalizedFolder(const QString& path)
{
    QString p = normalizedPath(path);
    if (!p.endsWith(u'\\'))
        p += u'\\';
    return p;
}

// The file name's extension with the dot; empty when the name has none.
QStringView nameExtension(const QString& path)
{
    const qsizetype nameStart = path.lastIndexOf(u'\\') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot >= nameStart ? QStringView(path).mid(dot) : QStringView();
}

bool listHas(const QStringList& list, QStringView text)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const QString& e) { return text.compare(e, Qt::CaseInsensitive) == 0; });
}

// Case folding one code unit at a time, without a folded copy of the path:
// QString::toCaseFolded() maps each code point to one code point of the
// same length in code units, so folded and unfolded paths have the same
// indexes, and comparing the units this gives is comparing toCaseFolded()
// strings. A surrogate pair is folded as a whole.
class FoldedUnits
{
public:
    FoldedUnits(QStringView text, qsizetype from) : m_p(text.utf16()), m_n(text.size()), m_i(from) {}
    char16_t next()
    {
        if (m_low != 0) {
            const char16_t low = m_low;
            m_low = 0;
            ++m_i;
            return low;
        }
        const char16_t u = m_p[m_i++];
        if (u < 128)
            return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
        if (QChar::isHighSurrogate(u) && m_i < m_n && QChar::isLowSurrogate(m_p[m_i])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(u, m_p[m_i]));
            m_low = QChar::lowSurrogate(folded);
            return QChar::highSurrogate(folded);
        }
        return char16_t(QChar::toCaseFolded(char32_t(u)));
    }

private:
    const char16_t* m_p;
    qsizetype m_n;
    qsizetype m_i;
    char16_t m_low = 0; // the second unit of a folded pair
};

// A quick test before the global exclusion list is asked: false only when no
// entry can match. Entries and path are compared in case-folded form, which
// is what a search without regard to case does per character; the decision
// itself stays with TExclusionMatcher. Path rules are searched once per
// folder and per file only where they could overlap the file name.
class GlobalPrefilter
{
public:
    explicit GlobalPrefilter(const QStringList& entries)
    {
        for (const QString& e : entries) {
            if (e.isEmpty())
                continue;
            const QString folded = e.toCaseFolded();
            if (e.startsWith(u'.') && !e.contains(u'\\')) {
                m_extensionRules.add(folded);
            } else {
                m_pathRules.add(folded);
                m_longestPathRule = std::max(m_longestPathRule, folded.size());
            }
        }
    }

    bool folderMayMatch(QStringView foldedFolder) const { return m_pathRules.foundIn(foldedFolder); }

    // `path` as it stands. A rule that the folder did not hold lies in the
    // path's tail, so only the tail is folded (a pair of surrogates split
    // there may pass: the exclusion list itself decides).
    bool mayMatch(QStringView path, bool folderMatches) const
    {
        if (folderMatches)
            return true;
        const qsizetype nameStart = path.lastIndexOf(u'\\') + 1;
        const qsizetype from = std::max<qsizetype>(0, nameStart - m_longestPathRule + 1);
        QVarLengthArray<char16_t, 128> tail;
        FoldedUnits units(path, from);
        for (qsizetype i = from; i < path.size(); ++i)
            tail.append(units.next());
        const QStringView folded(tail.data(), tail.size());
        if (m_pathRules.foundIn(folded))
            return true;
        const qsizetype dot = folded.lastIndexOf(u'.');
        return dot >= nameStart - from && m_extensionRules.foundIn(folded.mid(dot));
    }

private:
    // Rules grouped by their first character, so that a text is scanned
    // once instead of once per rule.
    class RuleSet
    {
    public:
        void add(const QString& rule)
        {
            const char16_t first = rule.at(0).unicode();
            if (first < 128)
                m_byFirst[first].append(rule);
            else
                m_other.append(rule);
        }
        bool foundIn(QStringView text) const
        {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t c = text[i].unicode();
                if (c >= 128)
                    continue;
                // Compared here: a call per candidate would cost more than
                // the few characters most comparisons look at.
                const QStringView rest = text.sliced(i);
                for (const QString& r : m_byFirst[c]) {
                    if (r.size() <= rest.size() && std::equal(r.cbegin() + 1, r.cend(), rest.cbegin() + 1))
                        return true;
                }
            }
            return std::any_of(m_other.cbegin(), m_other.cend(), [&](const QString& r) { return text.contains(r); });
        }

    private:
        std::array<QStringList, 128> m_byFirst;
        QStringList m_other;
    };

    RuleSet m_pathRules;
    RuleSet m_extensionRules;
    qsizetype m_longestPathRule = 0;
};

// Unix seconds to local wall-clock seconds. The offset is cached per quarter
// hour (time-zone changes fall on quarter hours) so that a large walk does
// not ask the time-zone database once per file.
class WallClock
{
public:
    qint64 seconds(qint64 unixSeconds)
    {
        const qint64 bucket = floorDiv(unixSeconds, kBucket);
        if (bucket != m_bucket) {
            m_bucket = bucket;
            m_offset = offsetAt(bucket * kBucket);
            m_uniform = m_offset == offsetAt(bucket * kBucket + kBucket - 1);
        }
        return unixSeconds + (m_uniform ? m_offset : offsetAt(unixSeconds));
    }

private:
    static constexpr qint64 kBucket = 900;
    static qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static qint64 offsetAt(qint64 unixSeconds)
    {
        const time_t t = time_t(unixSeconds);
        struct tm local
        {
        };
        return ::localtime_r(&t, &local) ? qint64(local.tm_gmtoff) : 0;
    }
    qint64 m_bucket = std::numeric_limits<qint64>::min();
    qint64 m_offset = 0;
    bool m_uniform = true;
};

// Where the case-folded forms of two paths first differ and how: `at` is
// the first differing index (the shorter length when one is a prefix of
// the other), `order` the three-way comparison. `slashFirst`: "\" sorts
// before every other character.
struct Mismatch
{
    qsizetype at;
    int order;
};

template <bool slashFirst>
Mismatch mismatchFolded(QStringView a, QStringView b)
{
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    // Equal code units fold alike, except the first of a pair whose
    // second differs: the fold starts there.
    qsizetype i = std::mismatch(pa, pa + n, pb).first - pa;
    if (i > 0 && i < n && QChar::isHighSurrogate(pa[i - 1]))
        --i;
    FoldedUnits fa(a, i);
    FoldedUnits fb(b, i);
    for (; i < n; ++i) {
        char16_t ca = fa.next();
        char16_t cb = fb.next();
        if constexpr (slashFirst) {
            if (ca == u'\\')
                ca = 1;
            if (cb == u'\\')
                cb = 1;
        }
        if (ca != cb)
            return {i, ca < cb ? -1 : 1};
    }
    const qsizetype la = a.size(), lb = b.size();
    return {n, la == lb ? 0 : la < lb ? -1 : 1};
}

struct Item
{
    QString path;
    qint64 size = 0;
    qint32 value = 0;
    qint64 lastWriteNs = 0;
    bool regular = false; // size and lastWriteNs are a regular file's facts
};

// Whether path a (index ia) comes before path b: from `from` on without
// regard to case, then exactly, then by index.
bool foldedLess(const QString& a, const QString& b, qsizetype from, std::size_t ia, std::size_t ib)
{
    if (const int c = mismatchFolded<false>(QStringView(a).sliced(from), QStringView(b).sliced(from)).order; c != 0)
        return c < 0;
    if (const int c = a.compare(b); c != 0)
        return c < 0;
    return ia < ib;
}

template <class Less>
std::vector<std::size_t> sortedIndexes(std::size_t n, const Less& less)
{
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), less);
    return order;
}

// Indexes 0..n-1 in path order without regard to case, exact case
// breaking ties, then the index.
template <class PathOf>
std::vector<std::size_t> pathOrder(std::size_t n, const PathOf& pathOf)
{
    return sortedIndexes(n, [&](std::size_t a, std::size_t b) { return foldedLess(pathOf(a), pathOf(b), 0, a, b); });
}

// Indexes 0..n-1 in the order of SortByFolder, then the index. Paths come
// in runs of one folder; each run's folder is ranked once, so that most
// comparisons are of two numbers and touch no path: with paths spread over
// memory, comparing them is what made sorting slow.
template <class PathOf>
std::vector<std::size_t> folderOrder(std::size_t n, const PathOf& pathOf)
{
    std::vector<quint32> runOf(n);
    std::vector<std::size_t> runStart; // a path of each run
    std::vector<qsizetype> runCut;     // length of its folder, "\" included
    for (std::size_t i = 0; i < n; ++i) {
        const QString& p = pathOf(i);
        const qsizetype cut = p.lastIndexOf(u'\\') + 1;
        const bool sameRun = !runStart.empty() && runCut.back() == cut &&
                             QStringView(p).left(cut) == QStringView(pathOf(runStart.back())).left(cut);
        if (!sameRun) {
            runStart.push_back(i);
            runCut.push_back(cut);
        }
        runOf[i] = quint32(runStart.size() - 1);
    }
    // "\" sorts before every other character, so that "a\" and all below
    // it come before "a b\"; a folder sorts before its sub-folders. Folders
    // equal without regard to case share a rank (and their length).
    const auto folderOf = [&](quint32 run) { return QStringView(pathOf(runStart[run])).left(runCut[run]); };
    std::vector<quint32> runs(runStart.size());
    std::iota(runs.begin(), runs.end(), quint32(0));
    std::sort(runs.begin(), runs.end(),
              [&](quint32 a, quint32 b) { return mismatchFolded<true>(folderOf(a), folderOf(b)).order < 0; });
    std::vector<quint32> rankOfRun(runs.size());
    std::vector<qsizetype> cutOfRank;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (k == 0 || mismatchFolded<true>(folderOf(runs[k - 1]), folderOf(runs[k])).order != 0)
            cutOfRank.push_back(runCut[runs[k]]);
        rankOfRun[runs[k]] = quint32(cutOfRank.size() - 1);
    }
    for (quint32& r : runOf)
        r = rankOfRun[r];

    return sortedIndexes(n, [&](std::size_t a, std::size_t b) {
        if (runOf[a] != runOf[b])
            return runOf[a] < runOf[b];
        return foldedLess(pathOf(a), pathOf(b), cutOfRank[runOf[a]], a, b);
    });
}

// Moves items[order[k]] to place k, cycle by cycle: a second list would
// hold every entry twice at the collection's peak.
template <class List>
void putInOrder(List& items, std::vector<std::size_t> order)
{
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i)
            continue;
        auto first = std::move(items[qsizetype(i)]);
        std::size_t j = i;
        while (order[j] != i) {
            const std::size_t from = order[j];
            items[qsizetype(j)] = std::move(items[qsizetype(from)]);
            order[j] = j;
            j = from;
        }
        items[qsizetype(j)] = std::move(first);
        order[j] = j;
    }
}

enum class TOrder { Path, Folder };

// Each exact path once, in the given order; of equal paths the first
// offered stays (equal paths are neighbours in both orders).
std::vector<Item> sortedUnique(std::vector<Item> items, TOrder by)
{
    const auto pathOf = [&](std::size_t i) -> const QString& { return items[i].path; };
    putInOrder(items, by == TOrder::Path ? pathOrder(items.size(), pathOf) : folderOrder(items.size(), pathOf));
    items.erase(std::unique(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.path == b.path; }),
                items.end());
    return items;
}

// With the dot, once each without regard to case, sorted without regard to case.
QStringList extensionsOf(const std::vector<Item>& items)
{
    QSet<QString> seen;
    QStringList out;
    for (const Item& i : items) {
        const QStringView ext = nameExtension(i.path);
        const QString folded = ext.toString().toCaseFolded();
        if (!seen.contains(folded)) {
            seen.insert(folded);
            out.append(ext.toString());
        }
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

class Collector
{
public:
    Collector(TCollectMode mode, const QDateTime& referenceTime, const TCollectHooks& hooks)
        : m_mode(mode), m_hooks(hooks), m_pump([this] {
              if (m_hooks.progress)
                  m_hooks.progress(m_seen, m_pump.folder());
          })
    {
        const qint64 ref = WallClockSeconds(referenceTime);
        if (ref != 0)
            m_reference = ref;
    }

    bool run(const QString& jobPath, TCollectResult& result);

private:
    enum class Next { Go, Stop };

    qint32 valueOf(const TFileFacts& facts);
    // `folderHint`: whether a global path rule occurs in the file's folder,
    // when the caller knows it already.
    Next offer(Item item, std::optional<bool> folderHint = std::nullopt);
    // A [Files] entry that names no regular file: size and change time 0.
    Item itemOf(const QString& path, const std::optional<TFileFacts>& facts)
    {
        return facts ? itemOf(path, *facts) : Item{path, 0, 0, 0, false};
    }
    Item itemOf(const QString& path, const TFileFacts& facts);
    bool folderMayMatchGlobal(const QString& folder) const;
    Next afterFile();
    // Either process-wide flag or this call's own cancel.
    bool cancelled() const
    {
        return anyCancel() || (m_hooks.cancel && m_hooks.cancel->load(std::memory_order_relaxed));
    }
    bool inExcludedFolder(const QString& folder) const;

    void collectSingleFiles(const TIniFile& job);
    bool walkFileTypes(const QString& folder, const QString& value);
    bool walkElement(const QString& folder, const QStringList& excludedExtensions, bool subfolders);
    void finish(TCollectResult& result);

    const TCollectMode m_mode;
    const TCollectHooks& m_hooks;
    TEventPump m_pump;
    std::optional<qint64> m_reference;
    WallClock m_clock;
    std::optional<TExclusionMatcher> m_global;
    std::optional<GlobalPrefilter> m_prefilter;
    QSet<QString> m_deselected;     // case-folded
    QStringList m_excludedFolders;  // case-folded, with trailing "\"
    std::vector<Item> m_included;
    std::vector<Item> m_excluded;   // mode 1: deselected and globally excluded files
    std::vector<Item> m_skipped;    // mode 1: left out by a folder or drive entry's rules
    qint64 m_seen = 0;
    bool m_stopped = false;         // mode 3 found a newer file
    QString m_changedFile;
};

qint32 Collector::valueOf(const TFileFacts& facts)
{
    if (m_mode != cmAdvisor && m_mode != cmTargetRun)
        return qint32(quint32(quint64(facts.size)));
    // A part second counts as whole: a file changed within the second of the
    // reference time must still be newer.
    const qint64 unixSeconds = facts.changeSec + (facts.changeNsec > 0 ? 1 : 0);
    const qint64 wall = m_clock.seconds(unixSeconds);
    return qint32(std::clamp<qint64>(wall, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

Item Collector::itemOf(const QString& path, const TFileFacts& facts)
{
    return {path, facts.size, valueOf(facts), facts.lastWriteSec * 1000000000LL + facts.lastWriteNsec, true};
}

bool Collector::folderMayMatchGlobal(const QString& folder) const
{
    return m_prefilter && m_prefilter->folderMayMatch(folder.toCaseFolded());
}

Collector::Next Collector::offer(Item item, std::optional<bool> folderHint)
{
    ++m_seen;
    const QString& path = item.path;
    const qint32 value = item.value;
    bool excluded = !m_deselected.isEmpty() && m_deselected.contains(path.toCaseFolded());
    if (!excluded && m_global) {
        const bool folderHit = folderHint ? *folderHint : folderMayMatchGlobal(path.left(path.lastIndexOf(u'\\') + 1));
        excluded = m_prefilter->mayMatch(path, folderHit) && m_global->isExcluded(path);
    }
    if (excluded) {
        // A deselection also matches the same path in other letter case;
        // mode 1 lists every file it kept out, not only the [Files] key.
        if (m_mode == cmExclusions)
            m_excluded.push_back(std::move(item));
        return Next::Go;
    }
    // Duplicates are removed once at the end (sortedUnique); the mode-3 test
    // gives the same answer for a file offered twice.
    if (m_mode == cmAdvisor && m_reference && value > *m_reference) {
        m_stopped = true;
        m_changedFile = path;
        return Next::Stop;
    }
    // The advisor asks only whether something changed: mode 3 keeps no list.
    if (m_mode != cmAdvisor)
        m_included.push_back(std::move(item));
    return Next::Go;
}

Collector::Next Collector::afterFile()
{
    m_pump.poll();
    const bool own = m_hooks.cancel && m_hooks.cancel->load(std::memory_order_relaxed);
    return own || g_collectionCancelled.load(std::memory_order_relaxed) ? Next::Stop : Next::Go;
}

bool Collector::inExcludedFolder(const QString& folder) const
{
    if (m_excludedFolders.isEmpty())
        return false;
    const QString folded = folder.toCaseFolded();
    return std::any_of(m_excludedFolders.cbegin(), m_excludedFolders.cend(),
                       [&](const QString& f) { return folded.startsWith(f); });
}

void Collector::collectSingleFiles(const TIniFile& job)
{
    const auto entries = job.ReadSectionValues(jobsec::Files);
    // Deselections first, so that their order in the file does not matter.
    std::vector<QString> wanted;
    for (const auto& [key, text] : entries) {
        bool ok = false;
        const int n = text.toInt(&ok, 10);
        const QString path = normalizedPath(key);
        if (!ok || n != 0) {
            wanted.push_back(path);
            continue;
        }
        m_deselected.insert(path.toCaseFolded());
        if (m_mode == cmExclusions) {
            m_excluded.push_back(itemOf(path, RegularFileFacts(platform::toNativePath(path))));
        }
    }
    for (const QString& path : wanted) {
        if (m_stopped || cancelled())
            return;
        // A missing file (or anything but a regular file) is offered with
        // size 0 or change time 0, which is never newer than a reference.
        if (offer(itemOf(path, RegularFileFacts(platform::toNativePath(path)))) == Next::Stop)
            return;
        afterFile();
    }
}

bool Collector::walkFileTypes(const QString& folder, const QString& value)
{
    const auto entry = SplitEntryValue(value);
    if (!entry)
        return true;
    const QStringList types = SplitExtensionList(entry->extensions);
    if (types.isEmpty())
        return true;
    TWalkOptions options;
    options.subfolders = entry->flag == u"2";
    options.unexpressible = m_hooks.unexpressibleName;
    options.pump = &m_pump;
    quint64 folderSerial = 0;
    bool folderHit = false;
    const TWalkEnd end = WalkFolder(normalizedFolder(folder), options, [&](const TWalkedFile& f) {
        if (!listHas(types, CollectExtensionText(f.path)))
            return afterFile() == Next::Go;
        if (f.folderSerial != folderSerial) {
            folderSerial = f.folderSerial;
            folderHit = folderMayMatchGlobal(f.folder);
        }
        if (offer(itemOf(f.path, f.facts), folderHit) == Next::Stop)
            return false;
        return afterFile() == Next::Go;
    });
    return end == TWalkEnd::Finished;
}

bool Collector::walkElement(const QString& folder, const QStringList& excludedExtensions, bool subfolders)
{
    TWalkOptions options;
    options.subfolders = subfolders;
    options.unexpressible = m_hooks.unexpressibleName;
    options.pump = &m_pump;
    // Only mode 1 needs the files of an excluded folder (to list them).
    if (m_mode != cmExclusions && !m_excludedFolders.isEmpty())
        options.enterFolder = [this](const QString& f) { return !inExcludedFolder(f); };
    quint64 folderSerial = 0;
    bool folderExcluded = false;
    bool folderHit = false;
    const TWalkEnd end = WalkFolder(normalizedFolder(folder), options, [&](const TWalkedFile& f) {
        if (f.folderSerial != folderSerial) {
            folderSerial = f.folderSerial;
            folderExcluded = inExcludedFolder(f.folder);
            folderHit = folderMayMatchGlobal(f.folder);
        }
        if (folderExcluded || listHas(excludedExtensions, CollectExtensionText(f.path))) {
            if (m_mode == cmExclusions)
                m_skipped.push_back(itemOf(f.path, f.facts));
        } else if (offer(itemOf(f.path, f.facts), folderHit) == Next::Stop) {
            return false;
        }
        return afterFile() == Next::Go;
    });
    return end == TWalkEnd::Finished;
}

bool Collector::run(const QString& jobPath, TCollectResult& result)
{
    result = TCollectResult();
    const TIniFile job(jobPath);
    if (m_mode == cmAdvisor && job.ReadBool(jobsec::General, jobkey::IgnoreAdvisor, false))
        return true;
    if (cancelled()) {
        result.cancelled = true;
        return false;
    }
    m_pump.now();

    if (!job.ReadBool(jobsec::General, jobkey::IgnoreExclusions, false)) {
        const qsizetype cut = std::max(jobPath.lastIndexOf(u'\\'), jobPath.lastIndexOf(u'/'));
        const QStringList entries = ReadExclusionEntries(jobPath.left(cut + 1));
        if (!entries.isEmpty()) {
            m_global.emplace(entries);
            m_prefilter.emplace(entries);
        }
    }

    collectSingleFiles(job);

    for (const auto& [key, value] : job.ReadSectionValues(jobsec::FileTypes)) {
        if (m_stopped || cancelled())
            break;
        m_pump.now();
        if (!walkFileTypes(key, value))
            break;
    }

    const auto folders = job.ReadSectionValues(jobsec::Folder);
    for (const auto& [key, value] : folders) {
        if (value.endsWith(u'0'))
            m_excludedFolders.append(normalizedFolder(key).toCaseFolded());
    }
    for (const auto& [key, value] : folders) {
        if (m_stopped || cancelled())
            break;
        const auto entry = SplitEntryValue(value);
        if (!entry || entry->flag == u"0")
            continue;
        m_pump.now();
        if (!walkElement(key, SplitExtensionList(entry->extensions), entry->flag == u"2"))
            break;
    }

    for (const auto& [key, value] : job.ReadSectionValues(jobsec::Drives)) {
        if (m_stopped || cancelled())
            break;
        const auto entry = SplitEntryValue(value);
        if (!entry)
            continue;
        m_pump.now();
        if (!walkElement(key, SplitExtensionList(entry->extensions), true))
            break;
    }

    finish(result);
    // A walk stopped by either flag leaves the list incomplete: never a success.
    result.cancelled = cancelled();
    return !result.cancelled && !m_stopped;
}

void Collector::finish(TCollectResult& result)
{
    result.changedFile = m_changedFile;
    // The target run copies folder by folder; the other modes list by path.
    std::vector<Item> included =
        sortedUnique(std::move(m_included), m_mode == cmTargetRun ? TOrder::Folder : TOrder::Path);
    std::vector<Item> final;
    if (m_mode == cmExclusions) {
        // A file left out by one entry's rules but taken through another
        // entry is saved; it does not belong among the exclusions.
        QSet<QString> taken;
        taken.reserve(qsizetype(included.size()));
        for (const Item& i : included)
            taken.insert(i.path);
        for (Item& i : m_skipped) {
            if (!taken.contains(i.path))
                m_excluded.push_back(std::move(i));
        }
        final = sortedUnique(std::move(m_excluded), TOrder::Path);
        result.extensions = extensionsOf(final);
    } else {
        final = std::move(included);
        if (m_mode == cmOverview)
            result.extensions = extensionsOf(final);
        if (m_mode == cmOverview || m_mode == cmStorageNeed) {
            for (const Item& i : final)
                result.totalSize += i.size;
        }
        if (m_mode == cmTargetRun && !final.empty()) {
            const QChar first = final.front().path.isEmpty() ? QChar() : final.front().path.at(0).toUpper();
            result.multiDrive = std::any_of(final.cbegin(), final.cend(), [&](const Item& i) {
                return (i.path.isEmpty() ? QChar() : i.path.at(0).toUpper()) != first;
            });
        }
    }
    result.files.reserve(qsizetype(final.size()));
    for (Item& i : final)
        result.files.append({std::move(i.path), i.value, i.regular ? i.size : -1, i.lastWriteNs});
}

} // namespace

QStringView CollectExtensionText(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QStringView(path).left(8) : QStringView(path).mid(dot + 1, 8);
}

bool CollectFiles(const QString& jobPath, TCollectMode mode, TCollectResult& result, const QDateTime& referenceTime,
                  const TCollectHooks& hooks)
{
    Collector collector(mode, referenceTime, hooks);
    return collector.run(jobPath, result);
}

void SortByFolder(TFileList& files)
{
    const auto pathOf = [&](std::size_t i) -> const QString& { return std::as_const(files)[qsizetype(i)].path; };
    putInOrder(files, folderOrder(std::size_t(files.size()), pathOf));
}

void CancelFileCollection()
{
    g_collectionCancelled.store(true);
}

bool FileCollectionCancelled()
{
    return g_collectionCancelled.load();
}

} // namespace cv
