/*
 * Builds the file overview: paging and sorting of a TFileList, the display text of its columns,
 * text and HTML exports, and writing exclusions for chosen files into the job file or the global
 * exclusion list. OverviewPageRows works on one page at a time and fills the caller's description
 * cache as it goes, so repeated calls look up each extension's description only once. Each
 * exclusion function opens its file, applies all of its writes, and updates the file once at the
 * end.
 */
#include "manager/model/overview.h"

#include "jobmodel/exclusions.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/jobfile.h"
#include "manager/model/extensionchooser.h"
#include "support/comnutil.h"

#include <QDateTime>
#include <QLocale>
#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

int OverviewPageCount(qsizetype count)
{
    // The count is always at least one page, so an empty list still has page 0.
    return int(count / OverviewPageSize + 1);
}

std::pair<qsizetype, qsizetype> OverviewPageRange(int page, qsizetype count)
{
    // Both ends are clamped to count, so a page past the end gives an empty range.
    const qsizetype first = std::min(qsizetype(page) * OverviewPageSize, count);
    return {first, std::min(first + OverviewPageSize, count)};
}

QString OverviewName(const QString& path)
{
    // When there is no backslash, lastIndexOf gives -1 and the whole path is the name.
    return path.mid(path.lastIndexOf(u'\\') + 1);
}

QString OverviewFolder(const QString& path)
{
    QString folder = FolderOfPath(path);
    // The trailing backslash is removed except on a drive root: "C:\Data\" becomes "C:\Data",
    // while "C:\" stays as it is.
    if (folder.size() > 3 && folder.endsWith(u'\\'))
        folder.chop(1);
    return folder;
}

QString OverviewSizeText(qint64 size)
{
    // Sizes are rounded up to whole kilobytes: 1 byte gives 1 KB, 1025 gives 2 KB, and 0 or less
    // gives 0 KB.
    const qint64 kb = size <= 0 ? 0 : (size + 1023) / 1024;
    return QLocale().toString(kb) + u" KB"_s;
}

QString OverviewChangedText(qint64 lastWriteNs)
{
    // The time is kept in nanoseconds; dividing by 1000000 gives the milliseconds that Qt expects.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(lastWriteNs / 1000000);
    const QLocale locale;
    return locale.toString(time.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(time.time(), QLocale::ShortFormat);
}

QList<TOverviewRow> OverviewPageRows(const TFileList& files, int page, TOverviewColumn column, bool ascending,
                                     QHash<QString, QString>& descriptions)
{
    const auto [first, end] = OverviewPageRange(page, files.size());
    struct Item
    {
        QString group;
        qsizetype file;
    };
    QList<Item> items;
    items.reserve(end - first);
    for (qsizetype i = first; i < end; ++i) {
        const QString ext = FileExtension(files.at(i).path);
        // ExtensionDescription is called only on a cache miss.
        auto it = descriptions.find(ext);
        if (it == descriptions.end())
            it = descriptions.insert(ext, ExtensionDescription(ext));
        items.append({*it, i});
    }
    const auto less = [&](qsizetype a, qsizetype b) {
        const TFileEntry& x = files.at(a);
        const TFileEntry& y = files.at(b);
        switch (column) {
        case TOverviewColumn::Name:
            return OverviewName(x.path).compare(OverviewName(y.path), Qt::CaseInsensitive) < 0;
        case TOverviewColumn::Folder:
            return OverviewFolder(x.path).compare(OverviewFolder(y.path), Qt::CaseInsensitive) < 0;
        case TOverviewColumn::Size:
            return x.size < y.size;
        case TOverviewColumn::Changed:
            return x.lastWriteNs < y.lastWriteNs;
        }
        return false;
    };
    // Groups are always ordered A to Z by description, ignoring case; ascending only reverses the
    // order inside a group. The stable sort keeps the list order for equal keys.
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        const int byGroup = a.group.compare(b.group, Qt::CaseInsensitive);
        if (byGroup != 0)
            return byGroup < 0;
        return ascending ? less(a.file, b.file) : less(b.file, a.file);
    });
    QList<TOverviewRow> rows;
    rows.reserve(items.size() + 16);
    QString group;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i == 0 || items.at(i).group != group) {
            group = items.at(i).group;
            // A heading row has file -1 and the group text; a file row carries the index into
            // files and no text.
            rows.append(TOverviewRow{-1, group});
        }
        rows.append(TOverviewRow{items.at(i).file, QString()});
    }
    return rows;
}

QString ExportFileName(bool exclusions, const QString& jobName, bool html)
{
    return (exclusions ? u"Resultierende Ausschlüsse"_s : u"Überwachte Elemente"_s) + u" '"_s + jobName + u"'"_s +
           (html ? u".html"_s : u".txt"_s);
}

namespace {

bool writeUtf16(const QString& nativePath, const QString& text, QString* error)
{
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encode(text);
    QSaveFile file(nativePath);
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file in
    // place.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped(); // &, <, > and "
}

} // namespace

bool ExportTextList(const QString& nativePath, const TFileList& files, QString* error)
{
    QString text;
    for (const TFileEntry& file : files)
        text += file.path + u"\r\n"_s;
    return writeUtf16(nativePath, text, error);
}

QString OverviewHtml(const QString& title, TFileList files)
{
    // files is taken by value, so sorting it here leaves the caller's list unchanged.
    SortByFolder(files);
    QString html = u"<HTML><HEAD><TITLE>"_s + escaped(title) + u"</TITLE></HEAD>\r\n"_s +
                   u"<BODY topmargin=\"24\" leftmargin=\"24\">\r\n"_s +
                   u"<span style=\"font-family:Segoe UI,Arial;font-size:9pt\">\r\n"_s + u"<h3>"_s + escaped(title) +
                   u"</h3>\r\n"_s;
    QString previous;
    bool open = false;
    for (const TFileEntry& file : files) {
        const QString folder = OverviewFolder(file.path);
        // Each run of entries in the same folder gets one heading and its own list; the previous
        // list is closed first.
        if (!open || folder != previous) {
            if (open)
                html += u"</ul>\r\n"_s;
            html += u"<b>"_s + escaped(folder) + u"</b><p>\r\n<ul>\r\n"_s;
            previous = folder;
            open = true;
        }
        html += u"<li>"_s + escaped(OverviewName(file.path)) + u"</li>\r\n"_s;
    }
    if (open)
        html += u"</ul>\r\n"_s;
    html += u"</span>\r\n</BODY></HTML>\r\n"_s;
    return html;
}

bool ExportHtmlList(const QString& nativePath, const QString& title, const TFileList& files, QString* error)
{
    return writeUtf16(nativePath, OverviewHtml(title, files), error);
}

IniStatus ExcludeFileNames(const QString& jobPath, const QStringList& paths)
{
    TIniFile job(jobPath);
    for (const QString& path : paths)
        job.WriteInteger(jobsec::Files, path, 0);
    return job.UpdateFile();
}

IniStatus ExcludeFileTypes(const QString& jobPath, const QStringList& paths)
{
    TIniFile job(jobPath);
    for (const QString& path : paths) {
        const QString ext = FileExtension(path);
        if (ext.isEmpty())
            continue;
        const QString folder = FolderOfPath(path);
        // Only the first Folder key whose path is a prefix of the file's folder is handled; the
        // added backslash stops "C:\Data" from matching "C:\Database".
        for (const auto& [key, value] : job.ReadSectionValues(jobsec::Folder)) {
            QString start = key;
            if (!start.endsWith(u'\\'))
                start += u'\\';
            if (!folder.startsWith(start))
                continue;
            const auto entry = SplitEntryValue(value);
            if (entry && ExtensionListContains(SplitExtensionList(entry->extensions), ext))
                break;
            // The extension is put in front. A value that starts with ";" has no extension list
            // yet and takes no comma, so for extension X, ";0" becomes "X;0" and "doc;0" becomes
            // "X,doc;0".
            job.WriteString(jobsec::Folder, key, ext + (value.startsWith(u';') ? QString() : u","_s) + value);
            break;
        }
    }
    return job.UpdateFile();
}

IniStatus ExcludeParentFolders(const QString& jobPath, const QStringList& paths)
{
    TIniFile job(jobPath);
    // Several files in one folder write the same key, so that key ends up in the file only once.
    for (const QString& path : paths)
        job.WriteString(jobsec::Folder, FolderOfPath(path), u";0"_s);
    return job.UpdateFile();
}

IniStatus AddGlobalExclusions(const QString& jobFolder, TGlobalExclusionKind kind, const QStringList& paths)
{
    TIniFile list(GlobalExclusionPath(jobFolder));
    for (const QString& path : paths) {
        QString text;
        switch (kind) {
        case TGlobalExclusionKind::FileName:
            text = path;
            break;
        case TGlobalExclusionKind::FileType: {
            const QString name = OverviewName(path);
            const qsizetype dot = name.lastIndexOf(u'.');
            // File types are stored with the dot, taken from the last dot of the name: "a.tar.gz"
            // gives ".gz", and names without a dot are skipped.
            text = dot >= 0 ? name.mid(dot) : QString();
            break;
        }
        case TGlobalExclusionKind::ParentFolder:
            text = FolderOfPath(path);
            break;
        }
        if (!text.isEmpty())
            list.WriteInteger(ExclusionSection, text, 0);
    }
    return list.UpdateFile();
}

} // namespace cv::manager
