/*
 * Tests the access rules in checkObject, openForEveryone and canonicalAllowedDir inside a fresh
 * temporary folder. The fixture creates the folder and an "allowed" subfolder. It also makes plain
 * files with a chosen ACL and, where the system permits, device nodes. One test feeds checkObject
 * hand-built stat records and a fake sysfs tree. The others call openForEveryone on real objects
 * and compare libacl text before and after, so a refused or failed request must leave the ACL as
 * it was.
 */
#include "driveaccess/access.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <acl/libacl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace cv::driveaccess;

namespace {

std::string aclText(const std::string& path)
{
    // This returns a marker string instead of failing, so a missing ACL shows up inside the EXPECT
    // message.
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return "<no acl>";
    // TEXT_NUMERIC_IDS prints uids and gids as numbers, so expectations like user:1234 don't
    // depend on local user names. The ',' puts all entries on one line.
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    std::string out = text ? text : "<no text>";
    acl_free(text);
    acl_free(acl);
    return out;
}

void setAcl(const std::string& path, const char* text)
{
    acl_t acl = acl_from_text(text);
    // An ASSERT in a void helper ends only this helper, not the calling test.
    ASSERT_NE(acl, nullptr) << text;
    ASSERT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0) << path;
    acl_free(acl);
}

struct stat makeStat(mode_t type, unsigned maj, unsigned min, nlink_t links = 1)
{
    struct stat st
    {
    };
    // Only the type bits, 0600, rdev and the link count are set; the rest of the record stays
    // zero.
    st.st_mode = type | 0600;
    st.st_rdev = makedev(maj, min);
    st.st_nlink = links;
    return st;
}

class driveaccess_access : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // canonicalPath resolves any links in the temporary path, so names built from m_root match
        // canonical results such as canonicalAllowedDir's.
        m_root = QDir(m_tmp.path()).canonicalPath().toStdString();
        QDir(QString::fromStdString(m_root)).mkpath(QStringLiteral("allowed"));
        m_allowed = m_root + "/allowed";
    }
    // The default ACL gives owner rw-, group r-- and other nothing, so a change to the "other"
    // entry is visible.
    std::string file(const std::string& rel, const char* acl = "u::rw-,g::r--,o::---")
    {
        const std::string p = m_root + "/" + rel;
        QFile f(QString::fromStdString(p));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        setAcl(p, acl);
        return p;
    }
    // A device node below the temporary folder; skips when nodes cannot be made here.
    std::string node(const std::string& rel, mode_t type, unsigned maj, unsigned min)
    {
        const std::string p = m_root + "/" + rel;
        // mknod of device nodes usually needs privilege. An empty result tells the caller to skip.
        if (::mknod(p.c_str(), type | 0640, makedev(maj, min)) != 0)
            return {};
        return p;
    }

    QTemporaryDir m_tmp;
    std::string m_root;
    std::string m_allowed;
};

} // namespace

TEST_F(driveaccess_access, onlyOpticalDrivesAndAllowedFilesPass)
{
    // A fake sysfs: sg node 21:0 is a CD-ROM (type 5), 21:1 a disk (type 0).
    const QString sys = QString::fromStdString(m_root + "/sys");
    // Each pair creates dev/char/<major>:<minor>/device/type holding the type number and a
    // newline. 21:7 gets no entry at all.
    for (auto [dev, type] : {std::pair{"21:0", "5\n"}, std::pair{"21:1", "0\n"}}) {
        QDir(sys).mkpath(QStringLiteral("dev/char/%1/device").arg(QLatin1String(dev)));
        QFile f(sys + QStringLiteral("/dev/char/%1/device/type").arg(QLatin1String(dev)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(type);
    }
    AccessPolicy service;
    service.sysfsRoot = sys.toStdString();
    // debug differs from service only in allowedDir, so the regular-file cases isolate the allowed
    // folder's effect.
    AccessPolicy debug = service;
    debug.allowedDir = m_allowed;
    const std::string inside = m_allowed + "/f";
    const std::string outside = m_root + "/f";

    struct Case
    {
        const char* what;
        struct stat st;
        std::string requested;
        std::string resolved;
        const AccessPolicy& policy;
        bool permitted;
    };
    // requested is the name as sent and resolved is where links lead. The link cases show that
    // both must lie inside the allowed folder, and the hard-link case shows that st_nlink above 1
    // is refused.
    const Case cases[] = {
        {"sr block device", makeStat(S_IFBLK, 11, 0), "/dev/sr0", "/dev/sr0", service, true},
        {"sg node of a CD-ROM", makeStat(S_IFCHR, 21, 0), "/dev/sg0", "/dev/sg0", service, true},
        {"sg node of a disk", makeStat(S_IFCHR, 21, 1), "/dev/sg1", "/dev/sg1", service, false},
        {"sg node without sysfs entry", makeStat(S_IFCHR, 21, 7), "/dev/sg7", "/dev/sg7", service, false},
        {"disk block device", makeStat(S_IFBLK, 8, 0), "/dev/sda", "/dev/sda", service, false},
        {"char device with major 11", makeStat(S_IFCHR, 11, 0), "/dev/x", "/dev/x", service, false},
        {"block device with major 21", makeStat(S_IFBLK, 21, 0), "/dev/x", "/dev/x", service, false},
        {"regular file, service mode", makeStat(S_IFREG, 0, 0), inside, inside, service, false},
        {"regular file in the allowed folder", makeStat(S_IFREG, 0, 0), inside, inside, debug, true},
        {"regular file outside", makeStat(S_IFREG, 0, 0), outside, outside, debug, false},
        {"link in the folder leading out", makeStat(S_IFREG, 0, 0), inside, outside, debug, false},
        {"link from outside leading in", makeStat(S_IFREG, 0, 0), outside, inside, debug, false},
        {"name climbing out with ..", makeStat(S_IFREG, 0, 0), m_allowed + "/../allowed/f", inside, debug,
         false},
        {"folder name prefix only", makeStat(S_IFREG, 0, 0), m_allowed + "x/f", m_allowed + "x/f", debug,
         false},
        {"hard link to another file", makeStat(S_IFREG, 0, 0, 2), inside, inside, debug, false},
        {"folder in the allowed folder", makeStat(S_IFDIR, 0, 0), inside, inside, debug, false},
        {"fifo in the allowed folder", makeStat(S_IFIFO, 0, 0), inside, inside, debug, false},
    };
    for (const auto& c : cases) {
        const CheckResult r = checkObject(c.st, c.requested, c.resolved, c.policy);
        EXPECT_EQ(r.permitted, c.permitted) << c.what << ": " << r.reason;
        if (!r.permitted) {
            // Every refusal must also carry a non-empty reason.
            EXPECT_FALSE(r.reason.empty()) << c.what;
        }
    }
}

TEST_F(driveaccess_access, changesOnlyTheOtherEntry)
{
    // The named user and group entries and the mask make this an extended ACL; only the other
    // entry may change.
    const std::string p = file("allowed/named", "u::rw-,u:1234:r--,g::r--,g:2345:rw-,m::rw-,o::---");
    AccessPolicy policy;
    policy.allowedDir = m_allowed;
    const OpenResult r = openForEveryone(p, policy);
    ASSERT_TRUE(r.success) << r.detail;
    // The mask stays rw-, so the named entries keep their effective rights while other becomes
    // rwx.
    EXPECT_EQ(aclText(p), "user::rw-,user:1234:r--,group::r--,group:2345:rw-,mask::rw-,other::rwx");
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // With an extended ACL the mode's group bits follow the mask, but the low three bits still
    // mirror other.
    EXPECT_EQ(st.st_mode & 07, 07u);
}

TEST_F(driveaccess_access, refusedAndFailedRequestsLeaveTheObjectUnchanged)
{
    const char* acl = "u::rw-,u:1234:r--,g::r--,m::r--,o::---";
    const std::string outside = file("outside", acl);
    const std::string linkIntoOutside = m_allowed + "/link";
    ASSERT_EQ(::symlink(outside.c_str(), linkIntoOutside.c_str()), 0);
    const std::string before = aclText(outside);

    AccessPolicy policy;
    policy.allowedDir = m_allowed;
    for (const std::string& name :
         {outside, linkIntoOutside, m_allowed + "/missing", std::string("relative/name"), std::string()}) {
        const OpenResult r = openForEveryone(name, policy);
        EXPECT_FALSE(r.success) << name;
        EXPECT_FALSE(r.detail.empty()) << name;
    }
    // The outside file, reachable only through the link, keeps its ACL.
    EXPECT_EQ(aclText(outside), before);
}

TEST_F(driveaccess_access, deviceNodes)
{
    const std::string sr = node("sr9", S_IFBLK, 11, 9);
    const std::string sd = node("sd9", S_IFBLK, 8, 9);
    if (sr.empty() || sd.empty())
        GTEST_SKIP() << "device nodes cannot be created here";
    const std::string sdBefore = aclText(sd);

    // A default AccessPolicy has no allowed folder, so only optical drives can pass.
    const AccessPolicy service; // no allowed folder: only drives
    OpenResult r = openForEveryone(sr, service);
    ASSERT_TRUE(r.success) << r.detail;
    // The node had only a minimal ACL, made from mode 0640, so only other changes to rwx.
    EXPECT_EQ(aclText(sr), "user::rw-,group::r--,other::rwx");

    // Through a link, as /dev/cdrom leads to the sr node.
    const std::string link = m_root + "/cdrom";
    ASSERT_EQ(::symlink(sr.c_str(), link.c_str()), 0);
    // A link to the node is followed to the sr device and accepted.
    EXPECT_TRUE(openForEveryone(link, service).success);

    r = openForEveryone(sd, service);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(aclText(sd), sdBefore);
}

TEST_F(driveaccess_access, allowedFolderMustBeARealFolder)
{
    // The ".." is resolved, so the result equals the canonical allowed folder.
    EXPECT_EQ(canonicalAllowedDir(m_allowed + "/../allowed"), m_allowed);
    // A missing path, the root folder and a plain file all give an empty string.
    EXPECT_EQ(canonicalAllowedDir(m_root + "/nothing"), "");
    EXPECT_EQ(canonicalAllowedDir("/"), "");
    EXPECT_EQ(canonicalAllowedDir(file("plain")), "");
}
