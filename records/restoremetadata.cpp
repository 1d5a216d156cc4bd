/*
 * Reads and writes the files that make a backup restorable on its own: the content list, the
 * restore header and the restore link. TContentList gathers lines unsorted, sorts and dedups them
 * lazily, saves through QSaveFile in pieces of about 256 KB and decodes line by line to keep
 * copies of a large list down. The header and link are INI documents built with IniDocument; the
 * link's name is the MD5 of the archive folder. Paths arrive in Windows form or as native paths
 * starting with "/", and nativeOf and joinFolder keep each in its own form.
 */
#include "records/restoremetadata.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "platform/fileattributes.h"
#include "platform/paths.h"
#include "support/regularfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QSaveFile>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Windows form, or native when it begins with "/".
QString nativeOf(const QString& path)
{
    return path.startsWith(u'/') ? path : platform::toNativePath(path);
}

QString joinFolder(const QString& folder, const QString& name)
{
    QString f = folder;
    if (!f.endsWith(u'\\') && !f.endsWith(u'/'))
        f += f.startsWith(u'/') ? u'/' : u'\\';
    return f + name;
}

bool saveBytes(const QString& nativePath, const QByteArray& bytes)
{
    if (nativePath.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit; cancelWriting
    // discards the temporary.
    QSaveFile file(nativePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString md5Hex(const QString& text)
{
    // Hex of the 16 digest bytes: 32 lower-case digits.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The content list file (byte-order mark, lines with CR LF) handed to `put`
// in pieces of about 256 KB; false as soon as `put` fails.
bool encodePieces(const QStringList& lines, const std::function<bool(QByteArrayView)>& put)
{
    // A piece is flushed once it reaches the limit, so it may end up to one line longer; the spare
    // 4096 bytes absorb typical lines without regrowth.
    constexpr qsizetype kPiece = 256 * 1024;
    // The mark sits in the first piece, so an empty list still produces the 3-byte mark and one
    // call of put.
    QByteArray piece("\xEF\xBB\xBF");
    piece.reserve(kPiece + 4096);
    for (const QString& l : lines) {
        piece += l.toUtf8();
        piece += "\r\n";
        if (piece.size() >= kPiece) {
            if (!put(piece))
                return false;
            piece.resize(0); // keeps the buffer
        }
    }
    // Flushes the rest; nothing is called when the last line exactly filled a piece that was
    // already flushed.
    return piece.isEmpty() || put(piece);
}

bool lessLine(const QString& a, const QString& b)
{
    // Case-blind order first, exact comparison for ties: "A.txt" sorts before "a.txt" and both are
    // kept, and equal lines end up next to each other for std::unique.
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

} // namespace

QString ContentSourceOf(const QString& sourcePath, const TUserFolders& f)
{
    if (!f.appData.isEmpty() && sourcePath.startsWith(f.appData))
        return u"%APPDATA%\\"_s + sourcePath.mid(f.appData.size());
    if (!f.localAppData.isEmpty() && sourcePath.startsWith(f.localAppData))
        return u"%LOCALAPPDATA%\\"_s + sourcePath.mid(f.localAppData.size());
    if (!f.profile.isEmpty() && sourcePath.startsWith(f.profile))
        return u"%USERPROFILE%\\"_s + sourcePath.mid(f.profile.size());
    return sourcePath;
}

QString ExpandContentSource(const QString& contentSource, const TUserFolders& f)
{
    QString s = contentSource;
    // Only text starting with "%" can hold a placeholder.
    if (!s.startsWith(u'%'))
        return s;
    const auto replace = [&s](QLatin1StringView placeholder, const QString& folder) {
        if (s.startsWith(placeholder))
            s = folder + s.mid(placeholder.size());
    };
    // Each replacement tests the result of the previous one and only at the start; an empty folder
    // strips its placeholder and leaves the relative rest.
    replace("%USERPROFILE%\\"_L1, f.profile);
    replace("%APPDATA%\\"_L1, f.appData);
    replace("%LOCALAPPDATA%\\"_L1, f.localAppData);
    return s;
}

std::optional<TContentLine> SplitContentLine(const QString& line)
{
    // Splits at the first ">", so the place may hold further ">" characters while the source
    // cannot.
    const qsizetype gt = line.indexOf(u'>');
    if (gt < 0)
        return std::nullopt;
    return TContentLine{line.left(gt), line.mid(gt + 1)};
}

void TContentList::tidy() const
{
    // Sorting is skipped until a line is added or the lines are replaced.
    if (m_tidy)
        return;
    // The members are mutable so the const Lines and Save can put the list in order.
    std::sort(m_lines.begin(), m_lines.end(), lessLine);
    // After the sort, exact duplicates are adjacent, and unique drops all but one of each.
    m_lines.erase(std::unique(m_lines.begin(), m_lines.end()), m_lines.end());
    m_tidy = true;
}

void TContentList::AddEntry(const QString& source, const QString& place)
{
    // One line per saved file is kept until the list is saved: no spare room.
    QString line;
    line.reserve(source.size() + 1 + place.size());
    line.append(source).append(u'>').append(place);
    AddLine(line);
}

const QStringList& TContentList::Lines() const
{
    tidy();
    return m_lines;
}

bool TContentList::Load(const QString& path)
{
    // Cleared first, so a failed read leaves an empty list.
    m_lines.clear();
    m_tidy = true;
    const QString native = nativeOf(path);
    QByteArray bytes;
    // A FIFO or a link to a device in its place must neither hang the run
    // nor fill the memory.
    const FileReadResult read = native.isEmpty() ? FileReadResult{FileReadStatus::Missing, {}}
                                                 : ReadRegularFile(native, ContentListLimit, bytes);
    // A missing file is an empty list, not an error.
    if (read.status == FileReadStatus::Missing)
        return true;
    if (!read)
        return false;
    m_lines = Decode(bytes);
    // Decoded lines keep file order; the next Lines call sorts them.
    m_tidy = false;
    return true;
}

bool TContentList::Save(const QString& path) const
{
    const QString native = nativeOf(path);
    if (native.isEmpty())
        return false;
    QSaveFile file(native);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Written in pieces: the whole file as one array would be a second copy
    // of the list, the largest item of a run with many files.
    const bool written = encodePieces(Lines(), [&file](QByteArrayView piece) {
        return file.write(piece.data(), piece.size()) == piece.size();
    });
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray TContentList::Encode(const QStringList& lines)
{
    // 3 bytes of mark plus each line and its CR LF, counted in UTF-16 units.
    qsizetype size = 3;
    for (const QString& l : lines)
        size += l.size() + 2;
    QByteArray out;
    out.reserve(size); // exact for ASCII; grown for other characters only
    // This put never fails, so the whole list always ends up in out.
    encodePieces(lines, [&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

QStringList TContentList::Decode(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    // Only this one leading mark is stripped.
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringList lines;
    // One line per LF plus a possible last line without one.
    lines.reserve(view.count('\n') + 1);
    // Line by line: the whole text as one string (and its split) would hold
    // the list two more times. Each piece keeps its line break, so that a
    // broken sequence ends where it would in the whole text; stateless, so
    // every piece starts clean. Only the mark above is the file's: a further
    // U+FEFF belongs to its line (ConvertInitialBom keeps it).
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    qsizetype start = 0;
    while (start < view.size()) {
        const qsizetype newline = view.indexOf('\n', start);
        // The piece includes its LF, so a broken sequence cannot reach into the next line.
        const qsizetype end = newline < 0 ? view.size() : newline + 1;
        QString line = utf8.decode(view.sliced(start, end - start));
        start = end;
        if (line.endsWith(u'\n'))
            line.chop(1);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Empty lines are dropped; LF and CR LF line ends both read the same.
        if (!line.isEmpty())
            lines.append(std::move(line));
    }
    return lines;
}

QString PasswordValidation(const QString& password)
{
    // An empty password gives an empty validation, not the MD5 of empty text.
    return password.isEmpty() ? QString() : md5Hex(password);
}

QString FileIndexName(int format, const QString& archiveName)
{
    // Only formats 1 and 4 have an index of their own; every other format uses the content list.
    if (format == 1)
        return archiveName + u".zip"_s;
    if (format == 4)
        return archiveName + u".zep"_s;
    return ContentListName;
}

QByteArray EncodeRestoreHeader(const TRestoreHeader& h)
{
    IniDocument doc;
    const QString s = RestoreInfoSection;
    doc.addSection(s);
    // The list fixes the order the keys are written in.
    const QList<std::pair<QString, QString>> keys = {
        {u"CreatorID"_s, RestoreCreatorId},
        {u"CreatorName"_s, RestoreCreatorName},
        {u"Version"_s, QString::number(RestoreHeaderVersion)},
        {u"Date"_s, EncodeHexTimeStamp(h.date)},
        {u"JobName"_s, h.jobName},
        {u"Category"_s, QString::number(h.category)},
        {u"Format"_s, QString::number(h.format)},
        {u"MediaName"_s, h.mediaName},
        {u"MediaType"_s, QString::number(h.mediaType)},
        {u"ArchiveName"_s, h.archiveName},
        {u"Multipart"_s, QString::number(h.multipart)},
        {u"RestorePath"_s, h.restorePath},
        {u"FileIndex"_s, h.fileIndex},
        {u"ComputerName"_s, h.computerName},
        {u"UserName"_s, h.userName},
        {u"SystemID"_s, h.systemId},
        {u"Validation"_s, h.validation},
        {u"%USERPROFILE%"_s, h.folders.profile},
        {u"%APPDATA%"_s, h.folders.appData},
        {u"%LOCALAPPDATA%"_s, h.folders.localAppData},
    };
    for (const auto& [key, value] : keys)
        doc.setValue(s, key, IniDocument::isValidValue(value) ? value : QString());
    return doc.toBytes();
}

bool WriteRestoreHeaderFile(const QString& folder, const TRestoreHeader& header)
{
    // The old header is replaced as a whole, never left half-written.
    return saveBytes(nativeOf(joinFolder(folder, QString(RestoreHeaderName))), EncodeRestoreHeader(header));
}

std::optional<TRestoreHeader> ReadRestoreHeader(const QString& headerPath)
{
    QByteArray bytes;
    if (!ReadRegularFile(nativeOf(headerPath), IniFileLimit, bytes))
        return std::nullopt;
    const IniDocument doc = IniDocument::parse(bytes);
    const QString s = RestoreInfoSection;
    // Only the presence of CreatorID is checked, not its value.
    if (!doc.hasKey(s, u"CreatorID"))
        return std::nullopt;
    const auto v = [&](QStringView key) { return doc.value(s, key); };
    TRestoreHeader h;
    // A missing key reads as empty text, and the numbers then read as 0.
    h.date = DecodeHexTimeStamp(v(u"Date"));
    h.jobName = v(u"JobName");
    h.category = v(u"Category").toInt();
    h.format = v(u"Format").toInt();
    h.mediaName = v(u"MediaName");
    h.mediaType = v(u"MediaType").toInt();
    h.archiveName = v(u"ArchiveName");
    h.multipart = v(u"Multipart").toInt();
    h.restorePath = v(u"RestorePath");
    h.fileIndex = v(u"FileIndex");
    h.computerName = v(u"ComputerName");
    h.userName = v(u"UserName");
    h.systemId = v(u"SystemID");
    h.validation = v(u"Validation");
    h.folders.profile = v(u"%USERPROFILE%");
    h.folders.appData = v(u"%APPDATA%");
    h.folders.localAppData = v(u"%LOCALAPPDATA%");
    h.creatorId = v(u"CreatorID");
    h.version = v(u"Version").toInt();
    return h;
}

QString RestoreLinkName(const QString& archiveFolder)
{
    return md5Hex(archiveFolder) + RestoreLinkExtension;
}

QByteArray EncodeRestoreLink(const QString& archiveFolder)
{
    IniDocument doc;
    const QString section = RestoreInfoSection;
    doc.addSection(section);
    doc.setValue(section, u"RestorePath", archiveFolder);
    return doc.toBytes();
}

bool WriteRestoreLink(const QString& baseFolder, const QString& archiveFolder, bool* created)
{
    // Reset before any exit, so it is false on every path that creates nothing.
    if (created)
        *created = false;
    const QString path = joinFolder(baseFolder, RestoreLinkName(archiveFolder));
    const QString native = nativeOf(path);
    if (native.isEmpty())
        return false;
    // An existing link is left as it is and counts as success, without checking its content.
    if (QFileInfo::exists(native))
        return true;
    if (!saveBytes(native, EncodeRestoreLink(archiveFolder)))
        return false;
    if (created)
        *created = true;
    // Hiding takes the Windows form, so a native path is converted back first.
    platform::setHidden(path.startsWith(u'/') ? platform::toWindowsPath(path) : path, true);
    return true;
}

QString ReadRestoreLink(const QString& linkPath)
{
    QByteArray bytes;
    if (!ReadRegularFile(nativeOf(linkPath), IniFileLimit, bytes))
        return QString();
    // A link file without the key gives empty text, the same as an unreadable file.
    return IniDocument::parse(bytes).value(QString(RestoreInfoSection), u"RestorePath");
}

} // namespace cv
