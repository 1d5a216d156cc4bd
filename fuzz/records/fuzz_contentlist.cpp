// libFuzzer target for the content list "Restore.dat" (untrusted: it comes
// from the backup medium). Loading from a file must give the decoded lines in
// order without duplicates, saving and loading again must keep them, and
// every line splits and its source expands consistently.
#include "records/restoremetadata.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace cv;

namespace {

bool lessLine(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    static const QString inPath = dir.filePath(QStringLiteral("in.dat"));
    static const QString outPath = dir.filePath(QStringLiteral("out.dat"));
    static const TUserFolders folders{QStringLiteral("C:\\Users\\fuzz\\"),
                                      QStringLiteral("C:\\Users\\fuzz\\AppData\\Roaming\\"),
                                      QStringLiteral("C:\\Users\\fuzz\\AppData\\Local\\")};

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList decoded = TContentList::Decode(bytes);
    for (const QString& l : decoded) {
        if (l.isEmpty() || l.contains(u'\n'))
            std::abort();
    }
    if (TContentList::Decode(TContentList::Encode(decoded)) != decoded)
        std::abort();

    if (!writeFile(inPath, bytes))
        std::abort();
    TContentList list;
    if (!list.Load(inPath))
        std::abort();
    QStringList expected = decoded;
    std::sort(expected.begin(), expected.end(), lessLine);
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    const QStringList lines = list.Lines();
    if (lines != expected)
        std::abort();

    if (!list.Save(outPath))
        std::abort();
    TContentList again;
    if (!again.Load(outPath) || again.Lines() != lines)
        std::abort();

    for (const QString& l : lines) {
        const auto split = SplitContentLine(l);
        if (split.has_value() != l.contains(u'>'))
            std::abort();
        if (split && (split->source.contains(u'>') || split->source + u'>' + split->place != l))
            std::abort();
        const QString source = split ? split->source : l;
        const QString expanded = ExpandContentSource(source, folders);
        if (!source.startsWith(u'%') && expanded != source)
            std::abort();
        // A path written with a placeholder expands back to itself.
        if (!source.startsWith(u'%') && ExpandContentSource(ContentSourceOf(source, folders), folders) != source)
            std::abort();
    }
    return 0;
}
