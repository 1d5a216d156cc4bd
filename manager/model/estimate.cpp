/*
 * Estimates how much storage a file list needs, both raw and compressed, and how many CDs, DVDs
 * and Blu-rays that fills.
 */
#include "manager/model/estimate.h"

#include "manager/model/extensionchooser.h"
#include "support/comnutil.h"

#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace cv::manager {

bool IsStoredType(const QString& extension)
{
    static const QSet<QString> stored = {
        u"GIF"_s, u"JPG"_s, u"JPEG"_s, u"PNG"_s, u"MP3"_s, u"RM"_s,  u"WMV"_s, u"MPG"_s, u"AVI"_s,
        u"MPEG"_s, u"FLY"_s, u"ITS"_s, u"ARC"_s, u"ARJ"_s, u"B64"_s, u"BHX"_s, u"CAB"_s, u"RAR"_s,
        u"GZ"_s,  u"HQX"_s, u"LHA"_s, u"LZH"_s, u"MIM"_s, u"ISO"_s, u"TAR"_s, u"TAZ"_s, u"TGZ"_s,
        u"TZ"_s,  u"UU"_s,  u"GZIP"_s, u"UUE"_s, u"XXE"_s, u"Z"_s,  u"ZIP"_s};
    // Extensions are compared in upper case, so "jpg" and "Jpg" count as stored too.
    return stored.contains(extension.toUpper());
}

TMediaCounts MediaCountsFor(qint64 bytes)
{
    // One medium is always added, even for an exact fit: exactly 700 MiB gives 2 CDs, and 0 bytes
    // gives 1 of each.
    return {bytes / CdBytes + 1, bytes / DvdBytes + 1, bytes / BluRayBytes + 1};
}

TStorageEstimate EstimateStorage(const TFileList& files)
{
    TStorageEstimate e;
    for (const TFileEntry& file : files) {
        const qint64 size = std::max<qint64>(file.size, 0);
        // Each file adds four bytes per path character plus two, so the path "C:\a.txt" (8
        // characters) adds 34.
        const qint64 overhead = qint64(file.path.size()) * 4 + 2;
        e.total += size + overhead;
        // Negative sizes count as 0. A 26 000-byte text file adds 10 000 plus its overhead to the
        // compressed total, while a JPG adds its full size.
        e.compressed += (IsStoredType(FileExtension(file.path)) ? size : std::llround(double(size) / 2.6)) + overhead;
        ++e.files;
    }
    e.totalMedia = MediaCountsFor(e.total);
    e.compressedMedia = MediaCountsFor(e.compressed);
    return e;
}

QString EstimateSizeText(qint64 bytes)
{
    return u"ca. "_s + FormatSize(bytes);
}

} // namespace cv::manager
