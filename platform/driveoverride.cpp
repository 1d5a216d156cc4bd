/*
 * Reads CORVANE_DRIVES text into a sorted drive list. Each ";" entry needs one letter, "=", a root
 * and optional comma options. A bad entry is reported through errors and skipped while the others
 * still count. parseCapacity turns size texts into bytes for the capacity option.
 */
#include "platform/driveoverride.h"

#include <algorithm>
#include <limits>

namespace cv::platform {
namespace {

using namespace Qt::Literals::StringLiterals;

QString withoutTrailingSlash(QString path)
{
    // A lone "/" is kept, so "/" and "///" both give "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

// "700M" loses its optional B, gets factor 2^20, parses "700" and gives 734003200; "1.5G" fails
// toLongLong and gives -1.
qint64 parseCapacity(const QString& text)
{
    QString t = text.trimmed().toUpper();
    qint64 factor = 1;
    if (t.endsWith(u'B'))
        t.chop(1);
    if (!t.isEmpty()) {
        switch (t.back().unicode()) {
        case u'K':
            factor = 1LL << 10;
            break;
        case u'M':
            factor = 1LL << 20;
            break;
        case u'G':
            factor = 1LL << 30;
            break;
        case u'T':
            factor = 1LL << 40;
            break;
        default:
            break;
        }
        if (factor != 1)
            t.chop(1);
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // Checked before multiplying, so a product that would overflow qint64 returns -1 instead of
    // wrapping.
    if (!ok || n < 0 || n > std::numeric_limits<qint64>::max() / factor)
        return -1;
    return n * factor;
}

QList<Drive> parseDriveOverride(const QString& spec, QStringList* errors)
{
    QList<Drive> drives;
    auto fail = [&](const QString& entry, const QString& why) {
        if (errors)
            errors->append(u"CORVANE_DRIVES \"%1\": %2"_s.arg(entry, why));
    };
    for (const QString& rawEntry : spec.split(u';', Qt::SkipEmptyParts)) {
        const QString entry = rawEntry.trimmed();
        const qsizetype eq = entry.indexOf(u'=');
        // Exactly one character must come before "="; a non-ASCII letter uppercases above 'Z' and
        // is refused. C is accepted here.
        if (eq != 1 || !entry.at(0).isLetter() || entry.at(0).toUpper() > u'Z') {
            fail(entry, u"expected a letter and \"=\""_s);
            continue;
        }
        Drive d;
        d.letter = entry.at(0).toUpper();
        const QStringList parts = entry.mid(2).split(u',');
        const QString root = parts.value(0).trimmed();
        d.type = DriveType::Fixed;
        bool ok = !root.isEmpty();
        // Options are tried as type name, then absolute folder, then capacity; the first option
        // that fits none of these fails the entry. Later options overwrite earlier ones.
        for (qsizetype i = 1; ok && i < parts.size(); ++i) {
            const QString p = parts.at(i).trimmed();
            if (const auto type = driveTypeFromName(p.toLower()))
                d.type = *type;
            else if (p.startsWith(u'/'))
                d.nativeRoot = withoutTrailingSlash(p);
            else if (const qint64 cap = parseCapacity(p); cap >= 0)
                d.emulatedCapacity = cap;
            else
                ok = false;
        }
        if (!ok) {
            fail(entry, u"bad root, type or capacity"_s);
            continue;
        }
        // For optical entries the root is a libburn address, and only a "/" option gives a
        // readable folder. For other types the root replaces any folder option.
        if (d.type == DriveType::Optical) {
            d.burnAddress = root;
        } else if (root.startsWith(u'/')) {
            d.nativeRoot = withoutTrailingSlash(root);
        } else {
            fail(entry, u"the root must be an absolute folder"_s);
            continue;
        }
        d.displayName = d.nativeRoot.isEmpty() ? d.burnAddress : d.nativeRoot;
        // The first entry for a letter wins; later ones are reported.
        if (std::any_of(drives.cbegin(), drives.cend(),
                        [&](const Drive& o) { return o.letter == d.letter; })) {
            fail(entry, u"letter given twice"_s);
            continue;
        }
        drives.append(d);
    }
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return drives;
}

} // namespace cv::platform
