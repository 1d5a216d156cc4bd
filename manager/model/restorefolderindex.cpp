/*
 * Builds a folder tree from the backslash display paths of restore entries, and keeps per-folder
 * counts of files and of selected files so that check states are cheap to read. The constructor
 * maps each entry to its folder through folderFor, which creates any missing ancestors. It then
 * sorts children and roots by name, builds the depth-first m_order, sums filesBelow bottom-up, and
 * lets Recount fill selectedBelow from the isSelected callback. SetFileSelected and
 * SetFolderSelected call setSelected and adjust selectedBelow up the parent chain through
 * addSelected. Selection changed any other way needs Recount.
 */
#include "manager/model/restorefolderindex.h"

#include <QMimeDatabase>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

TRestoreFolderIndex::TRestoreFolderIndex(const QList<TRestoreEntry>& entries, TIsSelected isSelected,
                                         TSetSelected setSelected)
    : m_isSelected(std::move(isSelected)), m_setSelected(std::move(setSelected))
{
    m_folderOf.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QString& path = entries.at(i).displayPath;
        // "C:\Daten\a.txt" is cut after its last backslash, giving the folder "C:\Daten\" with its
        // trailing backslash. A path without any backslash goes to the empty-path folder.
        const int cut = path.lastIndexOf(u'\\');
        const int folder = folderFor(cut < 0 ? QString() : path.left(cut + 1));
        m_folders[folder].files.append(i);
        m_folderOf.append(folder);
    }
    for (TRestoreFolder& f : m_folders)
        std::sort(f.children.begin(), f.children.end(), [this](int a, int b) {
            return m_folders.at(a).name.compare(m_folders.at(b).name, Qt::CaseInsensitive) < 0;
        });
    QList<int> roots = Roots();
    std::sort(roots.begin(), roots.end(), [this](int a, int b) {
        return m_folders.at(a).name.compare(m_folders.at(b).name, Qt::CaseInsensitive) < 0;
    });
    // Depth first, without recursion: deep trees must not exhaust the stack.
    QList<int> stack(roots.crbegin(), roots.crend());
    m_order.reserve(m_folders.size());
    while (!stack.isEmpty()) {
        const int f = stack.takeLast();
        m_order.append(f);
        const QList<int>& children = m_folders.at(f).children;
        // Children are pushed in reverse so that the first by name is popped, and placed in the
        // order, first.
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append(*it);
    }
    // Children come after their parent in the order: add them up backwards.
    for (auto it = m_order.crbegin(); it != m_order.crend(); ++it) {
        TRestoreFolder& f = m_folders[*it];
        // The order is walked backwards, so a folder's own total is complete before it is added to
        // its parent.
        f.filesBelow += int(f.files.size());
        if (f.parent >= 0)
            m_folders[f.parent].filesBelow += f.filesBelow;
    }
    Recount();
}

int TRestoreFolderIndex::folderFor(const QString& path)
{
    // The lookup uses the lower-case path, so "C:\daten\" and "C:\Daten\" are one folder; the
    // spelling seen first is kept.
    if (const auto it = m_byPath.constFind(path.toLower()); it != m_byPath.cend())
        return *it;
    if (path.isEmpty()) { // a refused entry without any folder
        // This folder has parent -1 and an empty name, so it is a root of its own.
        m_byPath.insert(QString(), int(m_folders.size()));
        m_folders.append(TRestoreFolder{});
        return int(m_folders.size()) - 1;
    }
    // Up to the deepest folder that exists, then down making the missing
    // ones; without recursion, as a hostile list may nest deeply.
    QList<int> cuts; // end of each missing level, deepest first
    int parent = -1;
    // Example: "C:\Daten\Neu\" with only "C:\" known. With end 13, cut is 8 and "C:\Daten\" is not
    // found, so end becomes 9. Then cut is 2 and "C:\" is found, so cuts are 13 and 9, and the
    // parent is "C:\".
    for (int end = int(path.size()); end > 0;) {
        // Searching from end - 2 skips the trailing backslash that ends the current level.
        const int cut = end >= 2 ? int(path.lastIndexOf(u'\\', end - 2)) : -1;
        cuts.append(end);
        // No backslash is left, as for the top level "C:\", so that level becomes a root.
        if (cut < 0)
            break;
        if (const auto it = m_byPath.constFind(path.left(cut + 1).toLower()); it != m_byPath.cend()) {
            parent = *it;
            break;
        }
        end = cut + 1;
    }
    // Levels are created shallowest first, so each new folder's parent index already exists.
    for (auto it = cuts.crbegin(); it != cuts.crend(); ++it) {
        TRestoreFolder folder;
        folder.path = path.left(*it);
        const QString trimmed = folder.path.endsWith(u'\\') ? folder.path.chopped(1) : folder.path;
        // "C:" has no backslash and stays whole; "C:\Daten" gives "Daten".
        folder.name = trimmed.mid(trimmed.lastIndexOf(u'\\') + 1);
        folder.parent = parent;
        folder.depth = parent < 0 ? 0 : m_folders.at(parent).depth + 1;
        const int index = int(m_folders.size());
        if (parent >= 0)
            m_folders[parent].children.append(index);
        m_byPath.insert(folder.path.toLower(), index);
        m_folders.append(folder);
        parent = index;
    }
    // The deepest level created is the folder for the requested path.
    return parent;
}

QList<int> TRestoreFolderIndex::Roots() const
{
    QList<int> roots;
    for (int f = 0; f < m_folders.size(); ++f)
        if (m_folders.at(f).parent < 0)
            roots.append(f);
    return roots;
}

int TRestoreFolderIndex::FindFolder(const QString& path) const
{
    return m_byPath.value(path.toLower(), -1);
}

int TRestoreFolderIndex::SelectedCount() const
{
    int n = 0;
    // Only roots are summed, because a root's selectedBelow already includes every folder below
    // it.
    for (int f = 0; f < m_folders.size(); ++f)
        if (m_folders.at(f).parent < 0)
            n += m_folders.at(f).selectedBelow;
    return n;
}

Qt::CheckState TRestoreFolderIndex::State(int folder) const
{
    const TRestoreFolder& f = m_folders.at(folder);
    if (f.selectedBelow == 0)
        return Qt::Unchecked;
    // For a folder with 5 files below it, 0 selected gives Unchecked, 5 gives Checked, and 3 gives
    // PartiallyChecked. A folder with no files is Unchecked.
    return f.selectedBelow == f.filesBelow ? Qt::Checked : Qt::PartiallyChecked;
}

void TRestoreFolderIndex::addSelected(int folder, int delta)
{
    // Walks from the folder through every ancestor. Folder -1 or a zero delta changes nothing.
    for (int p = folder; p >= 0 && delta != 0; p = m_folders.at(p).parent)
        m_folders[p].selectedBelow += delta;
}

void TRestoreFolderIndex::SetFileSelected(int entry, bool on)
{
    const int folder = FolderOf(entry);
    // A file already in the wanted state returns early, so the counts are not changed twice.
    if (folder < 0 || m_isSelected(entry) == on)
        return;
    m_setSelected(entry, on);
    addSelected(folder, on ? 1 : -1);
}

void TRestoreFolderIndex::SetFolderSelected(int folder, bool on)
{
    // The difference between before and after gives the ancestors one adjustment for the whole
    // subtree.
    const int before = m_folders.at(folder).selectedBelow;
    QList<int> stack{folder};
    while (!stack.isEmpty()) {
        TRestoreFolder& f = m_folders[stack.takeLast()];
        for (int entry : std::as_const(f.files))
            m_setSelected(entry, on);
        // Every file in the subtree is set, and the count is set directly instead of being
        // counted.
        f.selectedBelow = on ? f.filesBelow : 0;
        stack += f.children;
    }
    const int parent = m_folders.at(folder).parent;
    // The folder's own subtree is already set, so the adjustment starts at its parent; a root's
    // parent -1 does nothing.
    addSelected(parent, m_folders.at(folder).selectedBelow - before);
}

void TRestoreFolderIndex::Recount()
{
    for (TRestoreFolder& f : m_folders)
        f.selectedBelow = 0;
    for (int entry = 0; entry < m_folderOf.size(); ++entry)
        if (m_isSelected(entry))
            addSelected(m_folderOf.at(entry), 1);
}

QString TRestoreFolderIndex::CountText() const
{
    // Counts every folder, including created ancestors and the empty-path folder.
    return QString::number(m_folders.size()) + u" Ordner, "_s + QString::number(FileCount()) +
           u" archivierte Datei(en)"_s;
}

QString RestoreFileTypeName(const QString& fileName)
{
    // A function-local static, so the database is built once and shared by later calls.
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // An extension with no known type gives "Datei".
    return type.isDefault() ? u"Datei"_s : type.comment();
}

} // namespace cv::manager
