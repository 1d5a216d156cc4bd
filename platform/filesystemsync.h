#pragma once

#include "platform/uniquefd.h"

#include <QString>

#include <deque>
#include <sys/types.h>

namespace cv::platform {

// Makes many new files durable with one flush per file system instead of
// one per file: each written file is noted, and Sync() flushes every file
// system they lie on (syncfs). A restore of 100,000 small files then waits
// for the disk once, before it reports success.
class TFileSystemSync
{
public:
    // `nativeFile` was written; its folder's file system is remembered.
    void Note(const QString& nativeFile);
    // 0, or the errno of the first file system that could not be flushed.
    int Sync();

private:
    struct TFileSystem
    {
        TFileSystem(dev_t d, int fd) : device(d), folder(fd) {}
        dev_t device;
        UniqueFd folder;
    };
    std::deque<TFileSystem> m_fileSystems; // UniqueFd does not move
    QString m_lastFolder; // files come folder by folder: one stat per folder
};

} // namespace cv::platform
