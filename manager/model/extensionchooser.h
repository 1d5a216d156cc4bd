#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>

namespace cv {
class TFoundation;
}

namespace cv::manager {

// What the extension chooser of the file-types and folders pages lists.
enum class TExtensionGroup { InFolder, InSubfolders, Registered };

QString ExtensionGroupTitle(TExtensionGroup group);

struct TExtensionItem
{
    QString extension; // upper case, no dot
    QString description;
    TExtensionGroup group = TExtensionGroup::Registered;
    bool checked = false;
};

// The type description of an extension (upper case, no dot) from the MIME
// database; "<EXT>-Datei" when it knows none, "Datei" for no extension.
QString ExtensionDescription(const QString& extension);

// The extension of a file path (upper case, after the last "." of the name);
// empty when the name has none.
QString FileExtension(const QString& windowsPath);

// Whether an extension can stand in an extension list: not empty, no "~",
// and none of the characters that split an entry value (";" and ",").
bool IsListableExtension(const QString& extension);

// The registered types: "LocalFileTypes.tmp" in DataPath, UTF-16 with
// byte-order mark, sorted lines "EXT|description" made from the simple
// "*.ext" globs of the MIME database. Info\HKCR holds a fingerprint of the
// database; the file is built again when it is missing or the fingerprint
// differs, at most once per run of the program.
inline constexpr QLatin1StringView RegisteredTypesFileName{"LocalFileTypes.tmp"};
using TRegisteredTypes = QList<std::pair<QString, QString>>;
TRegisteredTypes BuildRegisteredTypes();
QString RegisteredTypesFingerprint(const TRegisteredTypes& types);
bool SaveRegisteredTypes(const QString& path, const TRegisteredTypes& types);
TRegisteredTypes LoadRegisteredTypes(const QString& path);
// Builds or keeps the file and returns its content.
TRegisteredTypes EnsureRegisteredTypes(TFoundation& core);

// "Dateitypen finden": folder in Windows form with trailing "\". A folder
// text of at most 3 characters (a drive root) is never scanned. Items found
// are checked when `currentMask` names them, or, without a current mask,
// when `checkFound` is set; registered types not found follow, unchecked.
// `cancel` stops the scan (then `cancelled` is set and the list holds what
// was found so far).
struct TExtensionScan
{
    QList<TExtensionItem> items;
    bool cancelled = false;
};
TExtensionScan FindExtensions(const QString& folder, const QString& currentMask, bool checkFound,
                              const TRegisteredTypes& registered, const std::atomic_bool* cancel = nullptr);

// The mask that the checked items make (joined with ",").
QString MaskOfCheckedItems(const QList<TExtensionItem>& items);
// Checks exactly the items named in a typed mask; a text that ends with ","
// changes nothing (the user is typing the next item).
void CheckItemsOfMask(QList<TExtensionItem>& items, const QString& typed);

} // namespace cv::manager
