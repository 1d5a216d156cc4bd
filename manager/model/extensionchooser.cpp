/*
 * Lists file extensions for choosing a job's file types: those found directly in a folder, those
 * found in its subfolders, and those the system's MIME database registers. The registered list is
 * built from QMimeDatabase, stored as a UTF-16 file and reused while a SHA-1 fingerprint in
 * Info/HKCR still matches. FindExtensions walks the folder once, groups and sorts what it finds,
 * then appends the registered types not yet seen. MaskOfCheckedItems and CheckItemsOfMask
 * translate between the checked items and the comma-separated mask text.
 */
#include "manager/model/extensionchooser.h"

#include "jobmodel/folderwalk.h"
#include "support/apppaths.h"
#include "support/foundation.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

QString nativeOf(const QString& path)
{
    // Paths beginning with "/" are taken as native already; all others go through toNativePath.
    return path.startsWith(u'/') ? path : platform::toNativePath(path);
}

} // namespace

QString ExtensionGroupTitle(TExtensionGroup group)
{
    switch (group) {
    case TExtensionGroup::InFolder:
        return u"In diesem Ordner gespeichert"_s;
    case TExtensionGroup::InSubfolders:
        return u"In Unterordnern gespeichert"_s;
    case TExtensionGroup::Registered:
        return u"Registrierte Dateitypen"_s;
    }
    return {};
}

QString ExtensionDescription(const QString& extension)
{
    if (extension.isEmpty())
        return u"Datei"_s;
    static const QMimeDatabase db;
    // The dummy name "x." lets the database match on the lower-cased extension alone.
    const QList<QMimeType> types = db.mimeTypesForFileName(u"x."_s + extension.toLower());
    if (!types.isEmpty() && !types.first().comment().isEmpty())
        return types.first().comment();
    // Without a known description, an extension "xyz" becomes "XYZ-Datei".
    return extension.toUpper() + u"-Datei"_s;
}

QString FileExtension(const QString& windowsPath)
{
    const qsizetype slash = windowsPath.lastIndexOf(u'\\');
    const qsizetype dot = windowsPath.lastIndexOf(u'.');
    // The dot must come after the last backslash, so "C:\a.b\file" has no extension and
    // "C:\x\Note.txt" gives "TXT"; a trailing dot gives an empty string.
    return dot > slash ? windowsPath.mid(dot + 1).toUpper() : QString();
}

bool IsListableExtension(const QString& extension)
{
    // A comma separates mask entries, so an extension holding one could not be listed.
    return !extension.isEmpty() && !extension.contains(u'~') && !extension.contains(u';') &&
           !extension.contains(u',');
}

TRegisteredTypes BuildRegisteredTypes()
{
    const QMimeDatabase db;
    QHash<QString, QString> byExtension;
    for (const QMimeType& type : db.allMimeTypes()) {
        if (type.comment().isEmpty())
            continue;
        for (const QString& glob : type.globPatterns()) {
            // Only simple "*.ext" globs name an extension.
            if (!glob.startsWith(u"*."_s))
                continue;
            // Compound globs such as "*.tar.gz" still contain a dot after the first two characters
            // and are dropped below.
            const QString ext = glob.mid(2).toUpper();
            if (!IsListableExtension(ext) || ext.contains(u'*') || ext.contains(u'?') || ext.contains(u'[') ||
                ext.contains(u'.') || ext.contains(u'|'))
                continue;
            // The first type in database order keeps an extension; later descriptions for the same
            // extension are ignored.
            if (!byExtension.contains(ext))
                byExtension.insert(ext, type.comment());
        }
    }
    TRegisteredTypes out;
    for (auto it = byExtension.cbegin(); it != byExtension.cend(); ++it)
        out.append({it.key(), it.value()});
    // Sorting the pairs makes the list and its fingerprint independent of the hash's iteration
    // order.
    std::sort(out.begin(), out.end());
    return out;
}

QString RegisteredTypesFingerprint(const TRegisteredTypes& types)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto& [ext, description] : types)
        hash.addData((ext + u'|' + description + u'\n').toUtf8());
    // The fingerprint is the first 16 hex digits of the SHA-1 over all "ext|description" lines.
    return QString::fromLatin1(hash.result().toHex().left(16));
}

bool SaveRegisteredTypes(const QString& path, const TRegisteredTypes& types)
{
    QString text;
    for (const auto& [ext, description] : types)
        text += ext + u'|' + description + u"\r\n"_s;
    // The file is UTF-16 little endian with a byte order mark and CRLF line ends, the form
    // LoadRegisteredTypes reads back.
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encode(text);
    QSaveFile file(nativeOf(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

TRegisteredTypes LoadRegisteredTypes(const QString& path)
{
    TRegisteredTypes out;
    QFile file(nativeOf(path));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QStringDecoder decode(QStringDecoder::Utf16LE);
    QString text = decode(file.readAll());
    // A leading byte order mark, if the decoder left one in the text, is removed.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (const QString& line : text.split(u'\n')) {
        const qsizetype bar = line.indexOf(u'|');
        // Lines without "|" or starting with it are skipped; the trailing "\r" of each CRLF is
        // removed by trimmed() below.
        if (bar <= 0)
            continue;
        const QString ext = line.left(bar).trimmed().toUpper();
        if (IsListableExtension(ext))
            out.append({ext, line.mid(bar + 1).trimmed()});
    }
    return out;
}

TRegisteredTypes EnsureRegisteredTypes(TFoundation& core)
{
    // The flag lives for the whole process, so only the first call in a run rebuilds and compares;
    // later calls just read the file.
    static bool checkedThisRun = false;
    const QString path = dataPath(core) + RegisteredTypesFileName;
    if (checkedThisRun)
        return LoadRegisteredTypes(path);
    checkedThisRun = true;
    const TRegisteredTypes now = BuildRegisteredTypes();
    const QString fingerprint = RegisteredTypesFingerprint(now);
    // The stored file is reused only when it exists and the fingerprint saved with it matches the
    // current database.
    if (QFileInfo::exists(nativeOf(path)) && core.ReadString(u"Info"_s, u"HKCR"_s, {}) == fingerprint)
        return LoadRegisteredTypes(path);
    // The fingerprint is written only after a successful save, so a failed save makes the next run
    // rebuild. The freshly built list is returned either way.
    if (SaveRegisteredTypes(path, now))
        core.WriteString(u"Info"_s, u"HKCR"_s, fingerprint);
    return now;
}

TExtensionScan FindExtensions(const QString& folder, const QString& currentMask, bool checkFound,
                              const TRegisteredTypes& registered, const std::atomic_bool* cancel)
{
    TExtensionScan scan;
    const QStringList mask = currentMask.toUpper().split(u',', Qt::SkipEmptyParts);
    // With an empty mask, checkFound decides whether found types start checked, and registered
    // types start unchecked.
    const bool haveMask = !currentMask.isEmpty();
    QSet<QString> seen;
    QList<TExtensionItem> here;
    QList<TExtensionItem> below;
    // Folders of three characters or fewer, such as "C:\", are not walked, so only registered
    // types are listed for them.
    if (folder.size() > 3) {
        QString start = folder;
        if (!start.endsWith(u'\\'))
            start += u'\\';
        TWalkOptions options;
        options.subfolders = true;
        const TWalkEnd end = WalkFolder(start, options, [&](const TWalkedFile& f) {
            // Returning false stops the walk; any end other than Finished marks the scan
            // cancelled.
            if (cancel && cancel->load(std::memory_order_relaxed))
                return false;
            const QString ext = FileExtension(f.path);
            if (!IsListableExtension(ext) || seen.contains(ext))
                return true;
            seen.insert(ext);
            // An extension is grouped by the first file found with it: InFolder when that file
            // lies directly in the start folder, else InSubfolders.
            TExtensionItem item{ext, ExtensionDescription(ext),
                                f.folder.compare(start, Qt::CaseInsensitive) == 0 ? TExtensionGroup::InFolder
                                                                : TExtensionGroup::InSubfolders,
                                haveMask ? mask.contains(ext) : checkFound};
            (item.group == TExtensionGroup::InFolder ? here : below).append(item);
            return true;
        });
        scan.cancelled = end != TWalkEnd::Finished;
    }
    const auto byExtension = [](const TExtensionItem& a, const TExtensionItem& b) { return a.extension < b.extension; };
    std::sort(here.begin(), here.end(), byExtension);
    std::sort(below.begin(), below.end(), byExtension);
    // Types found in the folder come first, then those found in subfolders, each group sorted by
    // extension. Registered types follow in their stored order, minus those already found.
    scan.items = here + below;
    for (const auto& [ext, description] : registered) {
        if (!seen.contains(ext)) {
            seen.insert(ext);
            scan.items.append({ext, description, TExtensionGroup::Registered, haveMask && mask.contains(ext)});
        }
    }
    return scan;
}

QString MaskOfCheckedItems(const QList<TExtensionItem>& items)
{
    QStringList out;
    for (const TExtensionItem& item : items)
        if (item.checked)
            out.append(item.extension);
    return out.join(u',');
}

void CheckItemsOfMask(QList<TExtensionItem>& items, const QString& typed)
{
    // A mask still being typed, ending in a comma, leaves the checks unchanged.
    if (typed.endsWith(u','))
        return;
    QStringList named;
    for (const QString& part : typed.split(u','))
        named.append(part.trimmed().toUpper());
    for (TExtensionItem& item : items)
        item.checked = named.contains(item.extension);
}

} // namespace cv::manager
