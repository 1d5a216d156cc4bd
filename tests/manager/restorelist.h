#pragma once

#include <QStringList>
#include <QTreeWidget>

// The rows of the restore page's archive list (below their age groups).
inline QList<QTreeWidgetItem*> ArchiveRows(QTreeWidget& list)
{
    QList<QTreeWidgetItem*> rows;
    for (int g = 0; g < list.topLevelItemCount(); ++g)
        for (int r = 0; r < list.topLevelItem(g)->childCount(); ++r)
            rows.append(list.topLevelItem(g)->child(r));
    return rows;
}

// Their "Archivpfad" texts.
inline QStringList ArchiveRowFolders(QTreeWidget& list)
{
    QStringList folders;
    for (const QTreeWidgetItem* row : ArchiveRows(list))
        folders.append(row->text(3));
    return folders;
}
