/*
 * Picks the drive letter to offer for a media type in one pass over the drives, in the order
 * given. Hard disks keep the last matching fixed drive, unless a drive whose display name contains
 * "backup" ends the search early. The other known types return their first match, and an unknown
 * type returns nothing as soon as the first drive is looked at.
 */
#include "manager/model/drivesuggest.h"

#include "jobmodel/mediaset.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

using platform::Drive;
using platform::DriveType;

std::optional<QChar> SuggestDriveLetter(int mediaType, const QList<Drive>& drives)
{
    std::optional<QChar> found;
    for (const Drive& d : drives) {
        switch (mediaType) {
        case mtHardDisk:
            if (d.type == DriveType::Fixed && d.letter != SystemDriveLetter) {
                // Each later fixed drive overwrites the earlier one, so with D: and E: and no
                // "backup" in either name the result is E:.
                found = d.letter;
                if (d.displayName.contains(u"backup"_s, Qt::CaseInsensitive))
                    return found;
            }
            break;
        case mtOptical:
            if (d.type == DriveType::Optical && d.displayName.contains(u"-RW"_s, Qt::CaseSensitive))
                return d.letter;
            break;
        case mtRemovable:
            if (d.type == DriveType::Removable || (d.externalBus && d.type == DriveType::Fixed))
                return d.letter;
            break;
        case mtNetwork:
            if (d.type == DriveType::Network)
                return d.letter;
            break;
        default:
            // With an empty drive list the loop never runs, so an unknown type then also ends with
            // found still nullopt.
            return std::nullopt;
        }
    }
    return found;
}

} // namespace cv::manager
