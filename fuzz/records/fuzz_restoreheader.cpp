// libFuzzer target for the restore header "Restore.egg" and the restore link
// "*.mrl" (untrusted: they come from the backup medium). A header that is
// read must come back the same after writing and reading it again; the same
// holds for a link's RestorePath.
#include "jobmodel/inifile.h"
#include "records/restoremetadata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace cv;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The writer blanks what it cannot store.
QString stored(const QString& value)
{
    return IniDocument::isValidValue(value) ? value : QString();
}

bool same(const TRestoreHeader& a, const TRestoreHeader& b)
{
    return a.date == b.date && a.category == b.category && a.format == b.format && a.mediaType == b.mediaType
        && a.multipart == b.multipart && stored(a.jobName) == b.jobName && stored(a.mediaName) == b.mediaName
        && stored(a.archiveName) == b.archiveName && stored(a.restorePath) == b.restorePath
        && stored(a.fileIndex) == b.fileIndex && stored(a.computerName) == b.computerName
        && stored(a.userName) == b.userName && stored(a.systemId) == b.systemId
        && stored(a.validation) == b.validation && stored(a.folders.profile) == b.folders.profile
        && stored(a.folders.appData) == b.folders.appData
        && stored(a.folders.localAppData) == b.folders.localAppData;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    static const QString inPath = dir.filePath(QStringLiteral("in.egg"));
    static const QString outFolder = dir.filePath(QStringLiteral("out"));
    static const bool made = QDir().mkpath(outFolder);
    if (!made)
        std::abort();

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!writeFile(inPath, bytes))
        std::abort();

    if (const auto header = ReadRestoreHeader(inPath)) {
        if (!WriteRestoreHeaderFile(outFolder, *header))
            std::abort();
        const auto again = ReadRestoreHeader(outFolder + u'/' + RestoreHeaderName);
        if (!again || !same(*header, *again))
            std::abort();
    }

    const QString restorePath = ReadRestoreLink(inPath);
    if (IniDocument::isValidValue(restorePath)) {
        const QString linkPath = dir.filePath(QStringLiteral("out.mrl"));
        if (!writeFile(linkPath, EncodeRestoreLink(restorePath)))
            std::abort();
        if (ReadRestoreLink(linkPath) != restorePath)
            std::abort();
    }
    return 0;
}
