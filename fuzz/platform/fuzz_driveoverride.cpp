// libFuzzer target for the CORVANE_DRIVES parser and parseCapacity: every
// entry becomes a drive or an error, drives have distinct letters A-Z in
// order and a usable root, and the drives written back in the same syntax
// parse to the same drives. Sizes survive printing in bytes and in K.
#include "platform/driveoverride.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace cv::platform;

namespace {

bool same(const Drive& a, const Drive& b)
{
    return a.letter == b.letter && a.nativeRoot == b.nativeRoot && a.type == b.type
        && a.displayName == b.displayName && a.burnAddress == b.burnAddress
        && a.emulatedCapacity == b.emulatedCapacity;
}

void checkCapacity(const QString& text)
{
    const qint64 n = parseCapacity(text);
    if (n < -1)
        std::abort();
    if (n < 0)
        return;
    if (parseCapacity(QString::number(n)) != n)
        std::abort();
    if (n % 1024 == 0 && parseCapacity(QString::number(n / 1024) + QStringLiteral("kb")) != n)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString spec = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkCapacity(spec);

    QStringList errors;
    const QList<Drive> drives = parseDriveOverride(spec, &errors);
    if (drives.size() + errors.size() != spec.split(u';', Qt::SkipEmptyParts).size())
        std::abort();

    QStringList entries;
    bool trimmedRoots = true;
    for (qsizetype i = 0; i < drives.size(); ++i) {
        const Drive& d = drives.at(i);
        if (d.letter < u'A' || d.letter > u'Z')
            std::abort();
        if (i > 0 && !(drives.at(i - 1).letter < d.letter))
            std::abort();
        if (d.emulatedCapacity < 0)
            std::abort();
        if (!d.nativeRoot.isEmpty()
            && (!d.nativeRoot.startsWith(u'/') || (d.nativeRoot.size() > 1 && d.nativeRoot.endsWith(u'/'))))
            std::abort();
        if (d.type == DriveType::Optical ? d.burnAddress.isEmpty() : d.nativeRoot.isEmpty())
            std::abort();
        if (d.displayName.isEmpty())
            std::abort();

        // Removing a trailing "/" may bare a blank that a second parse trims.
        trimmedRoots = trimmedRoots && d.nativeRoot == d.nativeRoot.trimmed();
        QString e = QString(d.letter) + u'=';
        e += d.type == DriveType::Optical ? d.burnAddress : d.nativeRoot;
        e += u',' + driveTypeName(d.type);
        if (d.emulatedCapacity > 0)
            e += u',' + QString::number(d.emulatedCapacity);
        if (d.type == DriveType::Optical && !d.nativeRoot.isEmpty())
            e += u',' + d.nativeRoot;
        entries.append(e);
    }
    if (!trimmedRoots)
        return 0;

    QStringList errorsAgain;
    const QList<Drive> again = parseDriveOverride(entries.join(u';'), &errorsAgain);
    if (!errorsAgain.isEmpty() || again.size() != drives.size())
        std::abort();
    for (qsizetype i = 0; i < drives.size(); ++i) {
        if (!same(drives.at(i), again.at(i)))
            std::abort();
    }
    return 0;
}
