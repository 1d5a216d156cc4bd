// libFuzzer target for the user-dirs.dirs reader: a found folder is absolute
// and clean, and a line written for it is read back, whether it comes last
// (the last line wins) or first (then the fuzzed text must still win).
#include "platform/specialfolders.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace cv::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QStringList keys = {QStringLiteral("XDG_DOCUMENTS_DIR"), QStringLiteral("XDG_MUSIC_DIR"),
                                     QStringLiteral("XDG_DESKTOP_DIR"), QStringLiteral("X")};
    static const QString home = QStringLiteral("/home/fuzz");
    if (size < 1)
        return 0;
    const QString& key = keys.at(data[0] % keys.size());
    const QByteArray text(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

    const QString dir = userDirFromConfig(text, key, home);
    if (dir.isEmpty())
        return 0;
    if (!dir.startsWith(u'/') || QDir::cleanPath(dir) != dir)
        std::abort();

    QString quoted = dir;
    quoted.replace(u'"', QStringLiteral("\\\""));
    const QByteArray line = (key + QStringLiteral("=\"") + quoted + u'"').toUtf8();
    if (userDirFromConfig(line, key, home) != dir)
        std::abort();
    if (userDirFromConfig(text + "\n" + line, key, home) != dir)
        std::abort();
    if (userDirFromConfig(line + "\n" + text, key, home) != dir)
        std::abort();
    return 0;
}
