// The restore pages' rules without windows: the folder index over an
// archive's entries and the grouped, sorted archive list.
#include "manager/model/restorearchives.h"
#include "manager/model/restorefolderindex.h"

#include <QList>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Entries as the session holds them (sorted) and their selection.
struct Archive
{
    // Each path fills both path fields, so entry() can find it by displayPath; the list is then
    // sorted as the session sorts it and every entry starts selected.
    explicit Archive(const QStringList& paths)
    {
        for (const QString& p : paths)
            entries.append(TRestoreEntry{p, p, {}, -1, {}});
        SortRestoreEntries(entries);
        selected = QList<bool>(entries.size(), true);
    }
    TRestoreFolderIndex index()
    {
        // The index reads and writes the selection through callbacks that capture this Archive,
        // which must therefore outlive the index and stay where it is.
        return TRestoreFolderIndex(
            entries, [this](int i) { return selected.at(i); }, [this](int i, bool on) { selected[i] = on; });
    }
    // Positions are those after sorting, not the input order; an unlisted path gives -1.
    int entry(const QString& path) const
    {
        for (int i = 0; i < entries.size(); ++i)
            if (entries.at(i).displayPath == path)
                return i;
        return -1;
    }
    QList<TRestoreEntry> entries;
    QList<bool> selected;
};

QString shownOrder(const TRestoreFolderIndex& index)
{
    QStringList out;
    // One dot per depth level before each folder name, in the index's display order; a folder at
    // depth 2 named B prints as "..B".
    for (int f : index.Order())
        out.append(QString(index.Folder(f).depth, u'.') + index.Folder(f).name);
    return out.join(u' ');
}

} // namespace

TEST(RestoreFolderIndex, FoldersByDepthWithFilesAndCounts)
{
    Archive a({u"D:\\x.txt"_s, u"C:\\Daten\\b\\2.txt"_s, u"C:\\Daten\\a.txt"_s, u"C:\\Daten\\B\\1.txt"_s,
               u"C:\\root.txt"_s, u"C:\\Leer\\tief\\z.txt"_s});
    const TRestoreFolderIndex index = a.index();
    // Drive roots on top, every folder after its parent, siblings by name;
    // folders differing only in case are one folder (Windows paths), named
    // as first seen.
    EXPECT_EQ(shownOrder(index), u"C: .Daten ..B .Leer ..tief D:"_s);
    EXPECT_EQ(index.Roots().size(), 2);
    // The lower-case query still finds "Daten", as folder lookup ignores case.
    const int daten = index.FindFolder(u"c:\\daten\\"_s);
    ASSERT_GE(daten, 0);
    EXPECT_EQ(index.Folder(daten).files.size(), 1);
    // filesBelow counts the folder's own files and those in all its subfolders: a.txt, 1.txt and
    // 2.txt make 3.
    EXPECT_EQ(index.Folder(daten).filesBelow, 3);
    EXPECT_EQ(index.Folder(index.FindFolder(u"C:\\Leer\\"_s)).files.size(), 0);
    // All but D:\x.txt lie under C:, giving 5.
    EXPECT_EQ(index.Folder(index.FindFolder(u"C:\\"_s)).filesBelow, 5);
    EXPECT_EQ(index.FolderOf(a.entry(u"C:\\root.txt"_s)), index.FindFolder(u"C:\\"_s));
    // Six folders: C:, Daten, B, Leer, tief and D:.
    EXPECT_EQ(index.CountText(), u"6 Ordner, 6 archivierte Datei(en)"_s);
    EXPECT_EQ(index.FindFolder(u"C:\\Nichts\\"_s), -1);
}

TEST(RestoreFolderIndex, FolderChecksAreTriStateAndLiveInTheSelection)
{
    Archive a({u"C:\\a\\1.txt"_s, u"C:\\a\\b\\2.txt"_s, u"C:\\a\\b\\3.txt"_s, u"C:\\c\\4.txt"_s});
    TRestoreFolderIndex index = a.index();
    const int root = index.FindFolder(u"C:\\"_s);
    const int folderA = index.FindFolder(u"C:\\a\\"_s);
    const int folderB = index.FindFolder(u"C:\\a\\b\\"_s);
    EXPECT_EQ(index.State(root), Qt::Checked);

    // After sorting, the two files of folder b are entries 1 and 2, so clearing the folder clears
    // exactly those two.
    index.SetFolderSelected(folderB, false);
    EXPECT_EQ(a.selected, (QList<bool>{true, false, false, true}));
    EXPECT_EQ(index.State(folderB), Qt::Unchecked);
    // One cleared subfolder leaves every ancestor partly checked.
    EXPECT_EQ(index.State(folderA), Qt::PartiallyChecked);
    EXPECT_EQ(index.State(root), Qt::PartiallyChecked);
    EXPECT_EQ(index.SelectedCount(), 2);

    // Selecting an already selected file changes neither the state nor the count.
    index.SetFileSelected(a.entry(u"C:\\a\\b\\2.txt"_s), true);
    index.SetFileSelected(a.entry(u"C:\\a\\b\\2.txt"_s), true); // twice counts once
    EXPECT_EQ(index.State(folderB), Qt::PartiallyChecked);
    EXPECT_EQ(index.SelectedCount(), 3);

    index.SetFolderSelected(root, false);
    EXPECT_EQ(a.selected, (QList<bool>(4, false)));
    EXPECT_EQ(index.State(folderA), Qt::Unchecked);
    // Selecting a folder selects all its subfolders too, so b is checked again while C:'s other
    // folder keeps the root partial.
    index.SetFolderSelected(folderA, true);
    EXPECT_EQ(index.State(root), Qt::PartiallyChecked);
    EXPECT_EQ(index.State(folderB), Qt::Checked);

    // Changed past the index (select all): the counts follow after Recount.
    a.selected.fill(true);
    index.Recount();
    EXPECT_EQ(index.State(root), Qt::Checked);
    EXPECT_EQ(index.SelectedCount(), 4);
}

TEST(RestoreFolderIndex, OddPathsOfRefusedEntriesStillGetAFolder)
{
    // A path without a drive, one starting with a backslash and one holding "..".
    Archive a({u"nix"_s, u"\\x\\y.txt"_s, u"C:\\a\\..\\b.txt"_s});
    const TRestoreFolderIndex index = a.index();
    for (int i = 0; i < a.entries.size(); ++i)
        EXPECT_GE(index.FolderOf(i), 0) << a.entries.at(i).displayPath.toStdString();
    EXPECT_EQ(index.Folder(index.FolderOf(a.entry(u"\\x\\y.txt"_s))).path, u"\\x\\"_s);
    // All three entries stay selected and counted even though their paths are odd.
    EXPECT_EQ(index.SelectedCount(), 3);
}

TEST(RestoreFolderIndex, DeepTreeNeedsNoRecursion)
{
    QString path = u"C:\\"_s;
    // 3000 nested folders below C:, so the order holds those plus the root, 3001 in all; clearing
    // the root must still reach the one file at the bottom.
    for (int i = 0; i < 3000; ++i)
        path += u"d\\"_s;
    Archive a({path + u"f.txt"_s});
    TRestoreFolderIndex index = a.index();
    EXPECT_EQ(index.Order().size(), 3001);
    index.SetFolderSelected(index.Roots().first(), false);
    EXPECT_FALSE(a.selected.first());
}

namespace {
TArchiveRow row(const QString& job, const QString& dateText, const QDateTime& date)
{
    // Every row gets the same media name and a folder built from the job name.
    TArchiveRow r;
    r.jobName = job;
    r.mediaName = u"Platte"_s;
    r.dateText = dateText;
    r.date = date;
    r.folder = u"B:\\Sicherung\\"_s + job + u"\\"_s;
    return r;
}
} // namespace

TEST(RestoreArchives, GroupsByAgeAndSortsTheDateColumnByTheRawDate)
{
    const QDate today(2026, 12, 13); // a Sunday
    // 2 November and 11 December: shown "02.11." and "11.12."; as text
    // "11.12." would sort after "02.11." only by chance of the day.
    const QList<TArchiveRow> rows{
        row(u"beta"_s, u"6A2A1B80"_s, QDateTime(QDate(2026, 12, 11), QTime(8, 0))),
        row(u"Alpha"_s, u"6A2A2000"_s, QDateTime(QDate(2026, 12, 12), QTime(8, 0))),
        row(u"gamma"_s, u"6A2A0000"_s, QDateTime(QDate(2026, 12, 1), QTime(8, 0))),
        row(u"delta"_s, u"6A200000"_s, QDateTime(QDate(2026, 11, 2), QTime(8, 0))),
        row(u"Epsilon"_s, u"6A2B0000"_s, QDateTime(QDate(2026, 12, 13), QTime(8, 0))),
    };
    // Renders each group as its name, a colon and its jobs joined by commas, groups separated by
    // spaces.
    const auto names = [](const QList<TArchiveGroup>& groups) {
        QStringList out;
        for (const TArchiveGroup& g : groups) {
            QStringList jobs;
            for (const TArchiveRow& r : g.rows)
                jobs.append(r.jobName);
            out.append(g.name + u':' + jobs.join(u','));
        }
        return out.join(u' ');
    };
    // Each row falls in a group by its date's distance from the given day.
    EXPECT_EQ(names(GroupArchiveRows(rows, today)),
              u"Heute:Epsilon Gestern:Alpha Freitag:beta Letzte Woche:gamma Letzten Monat:delta"_s);

    // Several rows in one group: by job without regard to case, and by raw date both ways.
    QList<TArchiveRow> month{
        row(u"b"_s, u"6A100000"_s, QDateTime(QDate(2026, 9, 2), QTime(8, 0))),
        row(u"C"_s, u"6A0F0000"_s, QDateTime(QDate(2026, 9, 11), QTime(8, 0))),
        row(u"a"_s, u"6A050000"_s, QDateTime(QDate(2026, 2, 20), QTime(8, 0))),
    };
    month[0].dateText = u"6A000002"_s; // 2 Sept, shown "02.09.2026"
    month[1].dateText = u"6A000011"_s; // 11 Sept, shown "11.09.2026"
    month[2].dateText = u"69000020"_s; // 20 Feb, shown "20.02.2026"
    // By job ignoring case gives a, b, C; by date ascending the dates 20 Feb, 2 Sept and 11 Sept
    // give the same order, and descending turns it round.
    EXPECT_EQ(names(GroupArchiveRows(month, today, TArchiveColumn::Job, true)), u"Dieses Jahr:a,b,C"_s);
    EXPECT_EQ(names(GroupArchiveRows(month, today, TArchiveColumn::Date, true)), u"Dieses Jahr:a,b,C"_s);
    EXPECT_EQ(names(GroupArchiveRows(month, today, TArchiveColumn::Date, false)), u"Dieses Jahr:C,b,a"_s);
}
