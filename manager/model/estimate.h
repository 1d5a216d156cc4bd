#pragma once

#include "jobmodel/filecollection.h"

#include <QString>

namespace cv::manager {

// The storage a job needs, from the file collection's 64-bit sizes (the
// entries' 32-bit value would wrap for files of 4 GiB and more).
inline constexpr qint64 CdBytes = 700LL * 1048576;
inline constexpr qint64 DvdBytes = 4700000000LL;     // round(1 GiB x 4.377216101)
inline constexpr qint64 BluRayBytes = 25000000005LL; // round(1 GiB x 23.28306437)

// Files of these types count as compressed already (upper case, no dot).
bool IsStoredType(const QString& extension);

struct TMediaCounts
{
    qint64 cds = 0;
    qint64 dvds = 0;
    qint64 bluRays = 0;
};
// n / capacity + 1 for each medium.
TMediaCounts MediaCountsFor(qint64 bytes);

struct TStorageEstimate
{
    qint64 total = 0;      // sizes plus the per-file overhead
    qint64 compressed = 0; // other types at 1/2.6, plus the same overhead
    qint64 files = 0;
    TMediaCounts totalMedia;
    TMediaCounts compressedMedia;
};
TStorageEstimate EstimateStorage(const TFileList& files);

// "ca. " + the size text.
QString EstimateSizeText(qint64 bytes);

} // namespace cv::manager
