#pragma once

#include "restore/restoreentries.h"

#include <QHash>
#include <QList>
#include <QString>
#include <Qt>
#include <functional>

namespace cv::manager {

// One folder of an opened archive's display paths.
struct TRestoreFolder
{
    QString path; // Windows form with trailing "\" ("C:\", "C:\Daten\")
    QString name; // its last level; a drive root is "C:"
    int depth = 0;
    int parent = -1;
    QList<int> children; // folder indexes, by name
    QList<int> files;    // entry indexes of the files directly in it
    int filesBelow = 0;  // files in it and in every folder below
    int selectedBelow = 0;
};

// The folder tree over an archive's entries, without widgets. The
// selection itself stays where it lives (the restore session); the index
// keeps the counts that make folder checks and their tri-state cheap.
class TRestoreFolderIndex
{
public:
    using TIsSelected = std::function<bool(int entry)>;
    using TSetSelected = std::function<void(int entry, bool on)>;

    TRestoreFolderIndex(const QList<TRestoreEntry>& entries, TIsSelected isSelected,
                        TSetSelected setSelected);

    const QList<TRestoreFolder>& Folders() const { return m_folders; }
    const TRestoreFolder& Folder(int folder) const { return m_folders.at(folder); }
    // Drive roots, then every folder after its parent, siblings by name:
    // the order of the tree and of the indented folder list.
    const QList<int>& Order() const { return m_order; }
    QList<int> Roots() const;
    int FolderOf(int entry) const { return m_folderOf.value(entry, -1); }
    // -1 when no folder has that path (case ignored).
    int FindFolder(const QString& path) const;
    int FileCount() const { return int(m_folderOf.size()); }
    int SelectedCount() const;

    Qt::CheckState State(int folder) const;
    // Every file in the folder and below.
    void SetFolderSelected(int folder, bool on);
    void SetFileSelected(int entry, bool on);
    // After the selection was changed past the index (select all).
    void Recount();

    // n + " Ordner, " + m + " archivierte Datei(en)"
    QString CountText() const;

private:
    int folderFor(const QString& path);
    void addSelected(int folder, int delta);

    TIsSelected m_isSelected;
    TSetSelected m_setSelected;
    QList<TRestoreFolder> m_folders;
    QList<int> m_order;
    QList<int> m_folderOf;        // by entry
    QHash<QString, int> m_byPath; // lower-case path
};

// The type name a file is grouped under in the file list ("Textdatei", …;
// the MIME database's description by the name's extension).
QString RestoreFileTypeName(const QString& fileName);

} // namespace cv::manager
