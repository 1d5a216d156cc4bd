#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace cv {

// Size limits of the files the programs read whole, each with room to spare
// over what the product ever writes.
inline constexpr qint64 IniFileLimit = 64ll << 20;       // job files, archive index, restore files
inline constexpr qint64 SmallTextFileLimit = 1ll << 20;  // notes, launchers, password files
inline constexpr qint64 ContentListLimit = 1024ll << 20; // one line per saved file

enum class FileReadStatus {
    Ok,
    Missing,    // nothing at that path
    NotRegular, // a folder, FIFO, device or socket (also behind a link)
    TooLarge,
    Unreadable, // no permission or an I/O error
};

struct FileReadResult
{
    FileReadStatus status = FileReadStatus::Ok;
    QString message; // German, names the file; empty when Ok
    explicit operator bool() const { return status == FileReadStatus::Ok; }
};

// Reads the whole file at the native path when it is a regular file of at
// most `limit` bytes. Never blocks on a FIFO and never reads more than
// `limit` + 1 bytes, whatever the path leads to. `st` receives the opened
// file's status.
FileReadResult ReadRegularFile(const QString& native, qint64 limit, QByteArray& bytes,
                               struct stat* st = nullptr);

} // namespace cv
