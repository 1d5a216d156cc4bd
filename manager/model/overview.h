#pragma once

#include "jobmodel/filecollection.h"
#include "jobmodel/inifile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace cv::manager {

// The overview shows the collected files in pages of 1000.
inline constexpr qsizetype OverviewPageSize = 1000;

// count / 1000 + 1: a list of exactly 1000 files has a second, empty page.
int OverviewPageCount(qsizetype count);
// Entries [first, end) of page `page` (0 is "Seite 1").
std::pair<qsizetype, qsizetype> OverviewPageRange(int page, qsizetype count);

// Columns of the list.
enum class TOverviewColumn { Name, Folder, Size, Changed };

// Texts of one file.
QString OverviewName(const QString& path);
// Without trailing "\" unless it is a drive root ("C:\").
QString OverviewFolder(const QString& path);
// KB rounded up (0 KB only for empty files) with thousands separators.
QString OverviewSizeText(qint64 size);
QString OverviewChangedText(qint64 lastWriteNs);

// One row of a shown page: a group heading or a file of the list.
struct TOverviewRow
{
    qsizetype file = -1; // index into the file list; -1: heading
    QString heading;     // the type description of the group
};

// The rows of one page: the page's files grouped by the description of
// their extension, groups sorted by description, files in each group
// sorted by `column`. `descriptions` caches extension -> description.
QList<TOverviewRow> OverviewPageRows(const TFileList& files, int page, TOverviewColumn column, bool ascending,
                                     QHash<QString, QString>& descriptions);

// "Überwachte Elemente" or "Resultierende Ausschlüsse" + " '" + job + "'" + suffix.
QString ExportFileName(bool exclusions, const QString& jobName, bool html);

// Both exports write UTF-16 with byte-order mark through a complete
// temporary file; false with the reason when the file could not be written.
bool ExportTextList(const QString& nativePath, const TFileList& files, QString* error = nullptr);
// The HTML page (names escaped: &, <, >, "); `title` is the file name
// without extension. The list is sorted by folder first.
QString OverviewHtml(const QString& title, TFileList files);
bool ExportHtmlList(const QString& nativePath, const QString& title, const TFileList& files,
                    QString* error = nullptr);

// Exclusions made from the overview; each writes and flushes its file.
IniStatus ExcludeFileNames(const QString& jobPath, const QStringList& paths);
// The first [Folder] key (file order) that begins the file's folder (exact
// case) gets the extension in front of its list; files without extension
// and extensions the list holds already change nothing.
IniStatus ExcludeFileTypes(const QString& jobPath, const QStringList& paths);
IniStatus ExcludeParentFolders(const QString& jobPath, const QStringList& paths);

enum class TGlobalExclusionKind { FileName, FileType, ParentFolder };
// Key = 0 in [Setup] of "GlobalExclusion.dat" in `jobFolder`.
IniStatus AddGlobalExclusions(const QString& jobFolder, TGlobalExclusionKind kind, const QStringList& paths);

} // namespace cv::manager
