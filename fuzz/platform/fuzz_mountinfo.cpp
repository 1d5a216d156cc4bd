// libFuzzer target for the mountinfo parser: any bytes must parse to entries
// with an absolute mount point, the entries written back in mountinfo form
// (with octal escapes) must parse to the same entries, and every mount point
// must be found by mountContaining.
#include "platform/mounttable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace cv::platform;

namespace {

// The kernel's escaping, widened to every byte the parser splits or trims at.
QByteArray escape(const QString& field)
{
    QByteArray out;
    for (const char c : field.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '\\') {
            out += '\\';
            out += char('0' + ((u >> 6) & 7));
            out += char('0' + ((u >> 3) & 7));
            out += char('0' + (u & 7));
        } else {
            out += c;
        }
    }
    return out;
}

bool same(const MountEntry& a, const MountEntry& b)
{
    return a.id == b.id && a.parentId == b.parentId && a.major == b.major && a.minor == b.minor
        && a.root == b.root && a.mountPoint == b.mountPoint && a.fsType == b.fsType
        && a.source == b.source && a.readOnly == b.readOnly;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<MountEntry> mounts = parseMountInfo(bytes);
    if (mounts.size() > bytes.count('\n') + 1)
        std::abort();

    QByteArray rewritten;
    for (const MountEntry& m : mounts) {
        if (!m.mountPoint.startsWith(u'/'))
            std::abort();
        if (m.mountPoint.size() > 1 && m.mountPoint.endsWith(u'/'))
            std::abort();
        rewritten += QByteArray::number(m.id) + ' ' + QByteArray::number(m.parentId) + ' '
            + QByteArray::number(m.major) + ':' + QByteArray::number(m.minor) + ' ' + escape(m.root) + ' '
            + escape(m.mountPoint) + ' ' + (m.readOnly ? "ro" : "rw") + " shared:1 - " + escape(m.fsType)
            + ' ' + escape(m.source) + " rw\n";

        const MountEntry* holder = mountContaining(mounts, m.mountPoint);
        if (!holder || !isAtOrBelow(m.mountPoint, holder->mountPoint)
            || holder->mountPoint.size() < m.mountPoint.size())
            std::abort();
    }

    const QList<MountEntry> again = parseMountInfo(rewritten);
    if (again.size() != mounts.size())
        std::abort();
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        if (!same(mounts.at(i), again.at(i)))
            std::abort();
    }
    return 0;
}
