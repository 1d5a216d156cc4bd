#pragma once

#include <string>
#include <sys/stat.h>

namespace cv::driveaccess {

// Which objects the service may open for everyone. In service mode only the
// device nodes of optical drives; the debug console may add a folder whose
// regular files are permitted too, so tests need no real drive.
struct AccessPolicy
{
    std::string allowedDir; // canonical, without trailing slash; empty: none
    std::string sysfsRoot = "/sys";
};

struct CheckResult
{
    bool permitted = false;
    std::string reason; // why it was refused, for the log
};

// Decides on an already opened object: `st` and `resolvedPath` describe the
// object itself, `requestedPath` is the name the client sent.
CheckResult checkObject(const struct stat& st, const std::string& requestedPath,
                        const std::string& resolvedPath, const AccessPolicy& policy);

struct OpenResult
{
    bool success = false;
    std::string detail; // failure reason for the log
};

// Opens the object for every user: its access ACL keeps all entries, the
// "other" entry becomes rwx. The name is resolved once; the check and the
// change both go through that one descriptor, so a link swapped in between
// cannot redirect the change. On any failure the object is left unchanged.
OpenResult openForEveryone(const std::string& path, const AccessPolicy& policy);

// Makes a folder usable as AccessPolicy::allowedDir (canonical form); empty on failure.
std::string canonicalAllowedDir(const std::string& dir);

} // namespace cv::driveaccess
