#include "driveaccess/access.h"

#include "driveaccess/logging.h"
#include "platform/uniquefd.h"

#include <acl/libacl.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/acl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace cv::driveaccess {

namespace {

// Block major of the SCSI CD-ROM driver (sr) and char major of generic SCSI (sg).
constexpr unsigned kScsiCdromMajor = 11;
constexpr unsigned kScsiGenericMajor = 21;
// SCSI peripheral device type of CD/DVD drives.
constexpr const char* kScsiTypeCdrom = "5";

using Fd = cv::platform::UniqueFd;

class Acl
{
public:
    explicit Acl(acl_t acl) : m_acl(acl) {}
    ~Acl()
    {
        if (m_acl)
            acl_free(m_acl);
    }
    Acl(const Acl&) = delete;
    Acl& operator=(const Acl&) = delete;
    acl_t get() const { return m_acl; }

private:
    acl_t m_acl;
};

bool isBelow(const std::string& path, const std::string& dir)
{
    return !dir.empty() && path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 &&
           path[dir.size()] == '/';
}

bool hasDotDot(const std::string& path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

bool isOpticalGenericScsi(dev_t rdev, const std::string& sysfsRoot)
{
    const std::string typeFile = sysfsRoot + "/dev/char/" + std::to_string(major(rdev)) + ":" +
                                 std::to_string(minor(rdev)) + "/device/type";
    std::ifstream in(typeFile);
    std::string type;
    return in && (in >> type) && type == kScsiTypeCdrom;
}

std::string errnoDetail(const char* step, int err)
{
    return std::string(step) + ": " + errorText(err);
}

// Sets "other" to rwx in the access ACL of `path` and writes it back; every
// other entry (owner, named users and groups, mask) stays as it was.
OpenResult grantOtherFullAccess(const std::string& path)
{
    Acl acl(acl_get_file(path.c_str(), ACL_TYPE_ACCESS));
    if (!acl.get())
        return {false, errnoDetail("reading the ACL failed", errno)};

    bool found = false;
    acl_entry_t entry;
    int more = acl_get_entry(acl.get(), ACL_FIRST_ENTRY, &entry);
    while (more == 1) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0)
            return {false, errnoDetail("reading an ACL entry failed", errno)};
        if (tag == ACL_OTHER) {
            acl_permset_t perms;
            if (found || acl_get_permset(entry, &perms) != 0 || acl_clear_perms(perms) != 0 ||
                acl_add_perm(perms, ACL_READ | ACL_WRITE | ACL_EXECUTE) != 0 ||
                acl_set_permset(entry, perms) != 0)
                return {false, "the ACL's other entry cannot be changed"};
            found = true;
        }
        more = acl_get_entry(acl.get(), ACL_NEXT_ENTRY, &entry);
    }
    if (more < 0)
        return {false, errnoDetail("reading the ACL failed", errno)};
    if (!found)
        return {false, "the ACL has no other entry"};
    if (acl_valid(acl.get()) != 0)
        return {false, "the changed ACL is not valid"};
    if (acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl.get()) != 0)
        return {false, errnoDetail("writing the ACL failed", errno)};
    return {true, {}};
}

} // namespace

CheckResult checkObject(const struct stat& st, const std::string& requestedPath,
                        const std::string& resolvedPath, const AccessPolicy& policy)
{
    if (S_ISBLK(st.st_mode)) {
        if (major(st.st_rdev) == kScsiCdromMajor)
            return {true, {}};
        return {false, "block device is not an optical drive"};
    }
    if (S_ISCHR(st.st_mode)) {
        if (major(st.st_rdev) == kScsiGenericMajor && isOpticalGenericScsi(st.st_rdev, policy.sysfsRoot))
            return {true, {}};
        return {false, "character device is not an optical drive"};
    }
    if (S_ISREG(st.st_mode) && !policy.allowedDir.empty()) {
        // Both the name and the object must lie in the folder: a link from
        // outside is refused as well as a link or hard link that leads out.
        if (!isBelow(requestedPath, policy.allowedDir) || hasDotDot(requestedPath))
            return {false, "name is outside the allowed folder"};
        if (!isBelow(resolvedPath, policy.allowedDir))
            return {false, "file is outside the allowed folder"};
        if (st.st_nlink != 1)
            return {false, "file has further hard links"};
        return {true, {}};
    }
    return {false, "not an optical drive"};
}

OpenResult openForEveryone(const std::string& path, const AccessPolicy& policy)
{
    if (path.empty() || path.front() != '/')
        return {false, "not an absolute path"};

    // O_PATH opens nothing on the device itself (no tray, no media check) and
    // follows links once; from here on only the descriptor counts.
    Fd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (fd.get() < 0)
        return {false, errnoDetail("open failed", errno)};

    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return {false, errnoDetail("stat failed", errno)};

    const std::string viaFd = "/proc/self/fd/" + std::to_string(fd.get());
    char resolved[PATH_MAX + 1];
    const ssize_t len = ::readlink(viaFd.c_str(), resolved, PATH_MAX);
    if (len < 0)
        return {false, errnoDetail("resolving the name failed", errno)};
    resolved[len] = '\0';

    const CheckResult check = checkObject(st, path, resolved, policy);
    if (!check.permitted)
        return {false, "refused: " + check.reason};

    // The /proc link of the descriptor leads to the checked inode itself,
    // whatever happens to the name meanwhile.
    return grantOtherFullAccess(viaFd);
}

std::string canonicalAllowedDir(const std::string& dir)
{
    char* real = ::realpath(dir.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    struct stat st;
    if (out == "/" || ::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return out;
}

} // namespace cv::driveaccess
