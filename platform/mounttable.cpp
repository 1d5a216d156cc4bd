/*
 * Reads this process's mount table from procfs and answers which mount holds a native path. Each
 * mountinfo line is split on spaces and its escaped fields are decoded. Lines with bad numbers,
 * too few fields or a relative mount point are dropped. The fs-type sets classify kernel and
 * network file systems, and mountContaining picks the longest matching mount point.
 */
#include "platform/mounttable.h"

#include <QFile>
#include <QSet>

namespace cv::platform {
namespace {

using namespace Qt::Literals::StringLiterals;

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
QString unescapeField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // Example: "/mnt/my\040disk" decodes to "/mnt/my disk". A backslash without three octal
        // digits after it is kept as it is.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = oct.size() == 3;
            for (char d : oct)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(oct.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

QString mountWithoutTrailingSlash(QString path)
{
    // "/mnt/x//" becomes "/mnt/x", while a lone "/" stays so that the root can still be matched.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray& text)
{
    QList<MountEntry> result;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split(' ');
        // id parent maj:min root mountpoint options [optional...] - fstype source superoptions
        const qsizetype dash = f.indexOf(QByteArray("-"), 6);
        if (f.size() < 7 || dash < 6 || dash + 2 >= f.size())
            continue;
        MountEntry m;
        bool okId = false, okParent = false, okMajor = false, okMinor = false;
        m.id = f.at(0).toInt(&okId);
        m.parentId = f.at(1).toInt(&okParent);
        const QList<QByteArray> dev = f.at(2).split(':');
        if (dev.size() == 2) {
            m.major = dev.at(0).toUInt(&okMajor);
            m.minor = dev.at(1).toUInt(&okMinor);
        }
        if (!okId || !okParent || !okMajor || !okMinor)
            continue;
        m.root = unescapeField(f.at(3));
        m.mountPoint = mountWithoutTrailingSlash(unescapeField(f.at(4)));
        if (!m.mountPoint.startsWith(u'/'))
            continue;
        // Only the per-mount options in field 5 are read; the superblock options after the
        // separator are not looked at.
        m.readOnly = f.at(5).split(',').contains(QByteArray("ro"));
        m.fsType = unescapeField(f.at(dash + 1));
        m.source = unescapeField(f.at(dash + 2));
        result.append(m);
    }
    return result;
}

QList<MountEntry> readMountTable()
{
    QFile file(u"/proc/self/mountinfo"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // procfs files report size 0; readAll reads until the end.
    return parseMountInfo(file.readAll());
}

bool isPseudoFileSystem(const QString& fsType)
{
    // Types match exactly, so a fuse file system counts only when it is listed with its full
    // "fuse." name.
    static const QSet<QString> pseudo = {
        u"proc"_s,        u"sysfs"_s,      u"devtmpfs"_s,        u"devpts"_s,     u"cgroup"_s,
        u"cgroup2"_s,     u"securityfs"_s, u"debugfs"_s,         u"tracefs"_s,    u"configfs"_s,
        u"fusectl"_s,     u"mqueue"_s,     u"hugetlbfs"_s,       u"pstore"_s,     u"bpf"_s,
        u"binfmt_misc"_s, u"autofs"_s,     u"efivarfs"_s,        u"selinuxfs"_s,  u"rpc_pipefs"_s,
        u"nsfs"_s,        u"nfsd"_s,       u"fuse.gvfsd-fuse"_s, u"fuse.portal"_s};
    return pseudo.contains(fsType);
}

bool isNetworkFileSystem(const QString& fsType)
{
    static const QSet<QString> network = {u"nfs"_s,         u"nfs4"_s,        u"cifs"_s,
                                          u"smb3"_s,        u"smbfs"_s,       u"ncpfs"_s,
                                          u"afs"_s,         u"9p"_s,          u"ceph"_s,
                                          u"glusterfs"_s,   u"davfs"_s,       u"coda"_s,
                                          u"fuse.sshfs"_s,  u"fuse.rclone"_s, u"fuse.glusterfs"_s,
                                          u"fuse.davfs2"_s, u"fuse.s3fs"_s,   u"fuse.curlftpfs"_s};
    return network.contains(fsType);
}

bool isAtOrBelow(const QString& nativePath, const QString& prefix)
{
    if (prefix == u"/"_s)
        return nativePath.startsWith(u'/');
    // Equality is tested first, so at() stays in range. The character after the prefix must be
    // "/", which keeps "/mnt/data2" from counting as below "/mnt/data".
    return nativePath == prefix || (nativePath.startsWith(prefix) && nativePath.at(prefix.size()) == u'/');
}

const MountEntry* mountContaining(const QList<MountEntry>& mounts, const QString& nativePath)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts) {
        if (isAtOrBelow(nativePath, m.mountPoint) &&
            (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    }
    return best;
}

} // namespace cv::platform
