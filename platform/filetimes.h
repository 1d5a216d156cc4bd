#pragma once

#include "platform/uniquefd.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace cv::platform {

// Times of a file as local date-times.
struct FileTimes
{
    QDateTime lastWrite; // mtime
    QDateTime creation;  // birth time where the file system keeps one, else ctime
    QDateTime change;    // max(mtime, ctime, birth): a file copied in with its old
                         // mtime still counts as new
};

// nullopt when nothing is at the path. A symbolic link gives its target's times.
std::optional<FileTimes> fileTimes(const QString& windowsPath);
std::optional<FileTimes> fileTimesNative(const QString& nativePath);

// Modification times of files met folder after folder (a copy run over a
// list sorted by folder): one statx relative to the folder's open descriptor
// instead of a lookup of every name of the whole path per file. Links are
// followed, as stat(2) does. A folder that cannot be opened is not
// remembered, so a folder created between two calls is found.
class FolderStat
{
public:
    // Nanoseconds since 1970 (UTC); nullopt when nothing is at the path.
    std::optional<qint64> modificationNs(const QString& nativePath);
    // The same for `name` in `folder` (both encoded, the folder with its
    // trailing "/"); an empty folder or name finds nothing.
    std::optional<qint64> modificationNs(QByteArrayView folder, const QByteArray& name);

private:
    QByteArray m_folder; // encoded, with trailing "/"
    UniqueFd m_fd;
};

// A file name encoded as the file system takes it, into `out` (whose
// buffer is reused: no allocation per name for ASCII names).
void encodeNameInto(QByteArray& out, QStringView name);

// Windows FILETIME: 100-ns intervals since 1601-01-01 00:00 UTC, the instant
// of the date-time (as the Windows file system reports it); 0 for an invalid
// date-time or one before 1601.
qint64 toFileTime(const QDateTime& time);
// The instant as a local date-time; invalid for negative values.
QDateTime fromFileTime(qint64 fileTime);

// DOS date-time of the local wall-clock time: date in the high 16 bits,
// time (2-second steps, rounded down) in the low 16 bits; 0 outside 1980-2107.
quint32 toDosDateTime(const QDateTime& time);
// Local date-time; invalid when the fields make no date.
QDateTime fromDosDateTime(quint32 dosDateTime);

} // namespace cv::platform
