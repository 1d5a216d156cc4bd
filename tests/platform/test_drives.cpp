/*
 * Tests how mountinfo text becomes MountEntry rows, how detectDrives gives mounts letters, how
 * override strings are parsed and how DriveTable::current follows them. FakeProbe answers volume
 * facts from a hash keyed by major:minor device numbers, and FakeMemory keeps the letter records a
 * detection returns so a later run can be fed them again. Each detection takes mounts, a probe and
 * remembered records, and returns the drives, the records to persist and whether those records
 * changed.
 */
#include "platform/driveassign.h"
#include "platform/driveoverride.h"
#include "platform/drives.h"
#include "platform/mounttable.h"
#include "testsupport/sandbox.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace cv::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// Device numbers with no entry get a default VolumeFacts from QHash::value, so pseudo, network and
// loop mounts are probed as plain, unlabelled volumes.
class FakeProbe final : public VolumeProbe
{
public:
    QHash<QPair<quint32, quint32>, VolumeFacts> volumes;
    QList<OpticalDevice> optical;

    VolumeFacts facts(const MountEntry& m) const override { return volumes.value({m.major, m.minor}); }
    QList<OpticalDevice> opticalDevices() const override { return optical; }
};

class FakeMemory final : public DriveLetterMemory
{
public:
    QList<DriveLetterRecord> records;
    int saves = 0;
    QList<DriveLetterRecord> load() override { return records; }
    void save(const QList<DriveLetterRecord>& r) override
    {
        records = r;
        ++saves;
    }
};

// A desktop: system and home partitions, an EFI partition, a USB stick, an
// NFS share, a DVD, a data disk below /mnt, a snap, an sshfs mount in the
// home folder and a removable disk mounted elsewhere.
const QByteArray kMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
    "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw\n"
    "24 27 0:22 / /run rw,nosuid - tmpfs tmpfs rw\n"
    "27 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "28 27 8:3 / /home rw,relatime shared:2 - ext4 /dev/sda3 rw\n"
    "29 27 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
    "40 24 8:17 / /run/media/anna/MY\\040STICK rw,nosuid shared:40 - vfat /dev/sdb1 rw\n"
    "41 27 0:50 / /mnt/nas rw shared:41 - nfs4 nas:/export/backup rw\n"
    "42 27 11:0 / /media/anna/DISC ro shared:42 - iso9660 /dev/sr0 ro\n"
    "43 27 8:4 / /mnt/data rw - ext4 /dev/sda4 rw\n"
    "44 27 7:1 / /snap/core/1 ro - squashfs /dev/loop1 ro\n"
    "45 28 0:60 / /home/anna/remote rw - fuse.sshfs anna@host:/srv rw\n"
    "46 24 0:61 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "47 27 8:33 / /srv/usbdisk rw - ext4 /dev/sdc1 rw\n"
    "garbage line\n";

// Facts for the root 8:2, stick 8:17, disc 11:0, data disk 8:4 and removable disk 8:33 of
// kMountInfo; every other mount gets default facts. The optical list holds the drive with the
// mounted disc and a second drive, sr1, that no mount uses.
FakeProbe desktopProbe()
{
    FakeProbe p;
    p.volumes.insert({8, 2}, {.label = u"System"_s, .uuid = u"root-uuid"_s, .deviceNode = u"/dev/sda2"_s});
    p.volumes.insert({8, 17}, {.removable = true,
                               .externalBus = true,
                               .label = u"MY STICK"_s,
                               .uuid = u"1234-ABCD"_s,
                               .deviceNode = u"/dev/sdb1"_s});
    p.volumes.insert({11, 0}, {.removable = true,
                               .optical = true,
                               .label = u"BACKUP_2024"_s,
                               .uuid = u"2024-01-01"_s,
                               .deviceNode = u"/dev/sr0"_s});
    p.volumes.insert({8, 4}, {.uuid = u"data-uuid"_s, .deviceNode = u"/dev/sda4"_s});
    p.volumes.insert({8, 33}, {.removable = true, .uuid = u"usb-uuid"_s, .deviceNode = u"/dev/sdc1"_s});
    p.optical = {{u"/dev/sr0"_s, 11, 0, u"HL-DT-ST DVD-RW GH24"_s, false},
                 {u"/dev/sr1"_s, 11, 1, u"ASUS BW-16D1HT"_s, true}};
    return p;
}

QHash<QChar, Drive> byLetter(const QList<Drive>& drives)
{
    QHash<QChar, Drive> h;
    for (const Drive& d : drives)
        h.insert(d.letter, d);
    return h;
}

// An absent letter gives the root of a default-constructed Drive, so a comparison against a real
// path fails instead of crashing.
QString rootOf(const QList<Drive>& drives, QChar letter)
{
    return byLetter(drives).value(letter).nativeRoot;
}

} // namespace

TEST(MountTable, ParsesFieldsAndEscapes)
{
    const QList<MountEntry> m = parseMountInfo(kMountInfo);
    ASSERT_EQ(m.size(), 15); // the garbage line is skipped
    // Index 7 is the stick line; the "\040" in its mount point is the octal escape for a space and
    // comes back decoded.
    const MountEntry& stick = m.at(7);
    EXPECT_EQ(stick.mountPoint, u"/run/media/anna/MY STICK"_s);
    EXPECT_EQ(stick.fsType, u"vfat"_s);
    EXPECT_EQ(stick.source, u"/dev/sdb1"_s);
    EXPECT_EQ(stick.major, 8u);
    EXPECT_EQ(stick.minor, 17u);
    EXPECT_TRUE(m.at(9).readOnly);
    EXPECT_FALSE(m.at(8).readOnly);
    // The deepest containing mount wins: a path below the sshfs mount resolves to it rather than
    // to /home or /, /home/annabel to /home, and /etc to / itself.
    EXPECT_EQ(mountContaining(m, u"/home/anna/remote/x"_s)->fsType, u"fuse.sshfs"_s);
    EXPECT_EQ(mountContaining(m, u"/home/annabel"_s)->mountPoint, u"/home"_s);
    EXPECT_EQ(mountContaining(m, u"/etc"_s)->mountPoint, u"/"_s);
}

TEST(DriveDetection, LettersGoToMediaNetworkAndPlacesBelowMediaAndMnt)
{
    // With no remembered records, letters after C: are handed out from D: in the order the mounts
    // appear.
    const DriveDetection d = detectDrives(parseMountInfo(kMountInfo), desktopProbe(), {});
    const auto drives = byLetter(d.drives);

    ASSERT_TRUE(drives.contains(u'C'));
    EXPECT_EQ(drives.value(u'C').nativeRoot, u"/"_s);
    EXPECT_EQ(drives.value(u'C').fileSystem, u"ext4"_s);
    EXPECT_EQ(drives.value(u'C').displayName, u"System"_s);
    EXPECT_EQ(d.drives.first().letter, u'C');

    struct Expected
    {
        QChar letter;
        QString root;
        DriveType type;
        QString display;
        QString fs;
    };
    // The display name is the volume label where the probe gives one and otherwise the mount
    // point; the unused optical drive sr1 comes last with no root or file system and its model
    // string as name.
    const QList<Expected> expected = {
        {u'D', u"/run/media/anna/MY STICK"_s, DriveType::Removable, u"MY STICK"_s, u"vfat"_s},
        {u'E', u"/mnt/nas"_s, DriveType::Network, u"/mnt/nas"_s, u"nfs4"_s},
        {u'F', u"/media/anna/DISC"_s, DriveType::Optical, u"BACKUP_2024"_s, u"iso9660"_s},
        {u'G', u"/mnt/data"_s, DriveType::Fixed, u"/mnt/data"_s, u"ext4"_s},
        {u'H', u"/home/anna/remote"_s, DriveType::Network, u"/home/anna/remote"_s, u"fuse.sshfs"_s},
        {u'I', u"/srv/usbdisk"_s, DriveType::Removable, u"/srv/usbdisk"_s, u"ext4"_s},
        {u'J', QString(), DriveType::Optical, u"ASUS BW-16D1HT"_s, QString()},
    };
    // /proc, /sys, /dev, /run, /home, /boot/efi, the snap and /run/user/1000 get no letter, so the
    // eight drives are the seven above plus C:.
    ASSERT_EQ(d.drives.size(), expected.size() + 1);
    for (const Expected& e : expected) {
        SCOPED_TRACE(QString(e.letter).toStdString());
        ASSERT_TRUE(drives.contains(e.letter));
        const Drive& got = drives.value(e.letter);
        EXPECT_EQ(got.nativeRoot, e.root);
        EXPECT_EQ(got.type, e.type);
        EXPECT_EQ(got.displayName, e.display);
        EXPECT_EQ(got.fileSystem, e.fs);
    }
    // F: takes the node of the optical drive whose device numbers, 11:0, match the disc's mount.
    EXPECT_EQ(drives.value(u'F').burnAddress, u"/dev/sr0"_s); // the mounted disc's drive
    EXPECT_EQ(drives.value(u'J').burnAddress, u"/dev/sr1"_s);
    EXPECT_TRUE(drives.value(u'D').externalBus);
    // A first run with nothing remembered yields records for every letter except C:, seven in all.
    EXPECT_TRUE(d.recordsChanged);
    EXPECT_EQ(d.records.size(), 7);
}

TEST(DriveDetection, LetterStaysWithItsVolumeAcrossReloads)
{
    FakeMemory memory;
    const QList<MountEntry> mounts = parseMountInfo(kMountInfo);
    DriveDetection first = detectDrives(mounts, desktopProbe(), memory.load());
    memory.save(first.records);
    // Records are keyed by volume: "uuid:" plus the uuid where the volume has one, "device:" plus
    // the node for the unmounted optical drive.
    EXPECT_TRUE(memory.records.contains(DriveLetterRecord{u'D', u"uuid:1234-ABCD"_s, DriveType::Removable}));
    EXPECT_TRUE(memory.records.contains(DriveLetterRecord{u'J', u"device:/dev/sr1"_s, DriveType::Optical}));

    // Same mounts in another order: every letter stays, nothing to save.
    QList<MountEntry> reversed(mounts.crbegin(), mounts.crend());
    // Once records exist the order of mounts no longer decides letters: the reversed list maps
    // each letter to the same root and leaves the records unchanged.
    const DriveDetection again = detectDrives(reversed, desktopProbe(), memory.load());
    EXPECT_FALSE(again.recordsChanged);
    for (const Drive& d : first.drives)
        EXPECT_EQ(rootOf(again.drives, d.letter), d.nativeRoot) << QString(d.letter).toStdString();

    // The stick goes, another one comes: the new one must not take D:.
    QList<MountEntry> swapped = mounts;
    // Index 7 is the stick; new device numbers 8:49 make the probe report another uuid for it.
    swapped[7].major = 8;
    swapped[7].minor = 49;
    swapped[7].mountPoint = u"/run/media/anna/OTHER"_s;
    FakeProbe probe = desktopProbe();
    probe.volumes.insert({8, 49}, {.removable = true, .uuid = u"9999-0000"_s});
    // D: stays reserved for the absent uuid 1234-ABCD and E: to J: are in use, so the new stick
    // gets K:.
    const DriveDetection other = detectDrives(swapped, probe, memory.load());
    memory.save(other.records);
    EXPECT_FALSE(byLetter(other.drives).contains(u'D'));
    EXPECT_EQ(rootOf(other.drives, u'K'), u"/run/media/anna/OTHER"_s);

    // The first stick returns at another mount point: D: again, by its id.
    swapped.append(mounts.at(7));
    swapped.last().mountPoint = u"/media/anna/MY STICK1"_s;
    // The old stick is matched by uuid, not mount point, so it regains D: at a new path while the
    // other stick keeps K:.
    const DriveDetection back = detectDrives(swapped, probe, memory.load());
    EXPECT_EQ(rootOf(back.drives, u'D'), u"/media/anna/MY STICK1"_s);
    EXPECT_EQ(rootOf(back.drives, u'K'), u"/run/media/anna/OTHER"_s);
}

// A record keyed by a bare mount point claims the volume mounted there, and the returned record
// swaps that key for the volume's uuid key.
TEST(DriveDetection, RecordByMountPointMatchesAndIsUpgradedToVolumeId)
{
    const QList<DriveLetterRecord> remembered = {{u'S', u"/run/media/anna/MY STICK"_s, DriveType::Removable}};
    const DriveDetection d = detectDrives(parseMountInfo(kMountInfo), desktopProbe(), remembered);
    EXPECT_EQ(rootOf(d.drives, u'S'), u"/run/media/anna/MY STICK"_s);
    EXPECT_TRUE(d.records.contains(DriveLetterRecord{u'S', u"uuid:1234-ABCD"_s, DriveType::Removable}));
}

// "folder:" records put a letter on a folder: B: on a path under /home, D: on one under /.
TEST(DriveDetection, BoundFoldersKeepTheirLetters)
{
    const QList<DriveLetterRecord> remembered = {
        {u'B', u"folder:/home/anna/Backups"_s, DriveType::Fixed},
        {u'D', u"folder:/srv/backup"_s, DriveType::Unknown},
        {u'C', u"folder:/tmp"_s, DriveType::Fixed}, // C: is never rebound
    };
    const DriveDetection d = detectDrives(parseMountInfo(kMountInfo), desktopProbe(), remembered);
    const auto drives = byLetter(d.drives);
    EXPECT_EQ(drives.value(u'B').nativeRoot, u"/home/anna/Backups"_s);
    EXPECT_TRUE(drives.value(u'B').boundFolder);
    EXPECT_EQ(drives.value(u'B').fileSystem, u"ext4"_s); // of /home
    EXPECT_EQ(drives.value(u'D').nativeRoot, u"/srv/backup"_s);
    // A folder record of type Unknown comes back as a Fixed drive.
    EXPECT_EQ(drives.value(u'D').type, DriveType::Fixed);
    EXPECT_EQ(drives.value(u'C').nativeRoot, u"/"_s);
    // The stick that would have had D: moves on.
    EXPECT_EQ(drives.value(u'E').nativeRoot, u"/run/media/anna/MY STICK"_s);
}

TEST(DriveDetection, AbsentVolumesGiveUpLettersWhenNoneIsLeft)
{
    QList<DriveLetterRecord> remembered;
    // Twenty-three records, D: through Z:, all for volumes that are not mounted, leave no letter
    // free.
    for (char16_t l = u'D'; l <= u'Z'; ++l)
        remembered.append({QChar(l), u"uuid:gone-"_s + QChar(l), DriveType::Removable});
    const QByteArray oneStick = "27 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                "40 27 8:17 / /media/s rw - vfat /dev/sdb1 rw\n";
    const DriveDetection d = detectDrives(parseMountInfo(oneStick), desktopProbe(), remembered);
    EXPECT_EQ(rootOf(d.drives, u'D'), u"/media/s"_s);
    // The stick takes D: over an absent volume's record rather than adding one, so the count stays
    // at twenty-three.
    EXPECT_EQ(d.records.size(), remembered.size());
    EXPECT_TRUE(d.records.contains(DriveLetterRecord{u'D', u"uuid:1234-ABCD"_s, DriveType::Removable}));
}

// Entries split on ';' into letter=path plus comma options: a kind, a capacity and, for an optical
// entry, a trailing mount path. Lowercase letters come back uppercase and a trailing slash is
// dropped.
TEST(DriveOverride, ParsesEntries)
{
    QStringList errors;
    const QList<Drive> drives = parseDriveOverride(
        u"C=/;T=/tmp/t/;u=/tmp/u,removable;N=/tmp/n,network;O=stdio:/tmp/disc.img,optical,700M;"
        "P=/dev/sr0,optical,4G,/tmp/pmount"_s,
        &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(drives.size(), 6);
    const auto d = byLetter(drives);
    EXPECT_EQ(d.value(u'C').nativeRoot, u"/"_s);
    EXPECT_EQ(d.value(u'C').type, DriveType::Fixed);
    EXPECT_EQ(d.value(u'T').nativeRoot, u"/tmp/t"_s);
    EXPECT_EQ(d.value(u'U').type, DriveType::Removable);
    EXPECT_EQ(d.value(u'N').type, DriveType::Network);
    // A stdio: target gives an optical drive with no root, the target going to burnAddress.
    const Drive& o = d.value(u'O');
    EXPECT_EQ(o.type, DriveType::Optical);
    EXPECT_TRUE(o.nativeRoot.isEmpty());
    EXPECT_EQ(o.burnAddress, u"stdio:/tmp/disc.img"_s);
    // Capacities are binary: 700M is 700 × 1024 × 1024 = 734003200 bytes, and 4G is 4 × 2^30 =
    // 4294967296.
    EXPECT_EQ(o.emulatedCapacity, 700LL * 1024 * 1024);
    EXPECT_EQ(d.value(u'P').nativeRoot, u"/tmp/pmount"_s);
    EXPECT_EQ(d.value(u'P').emulatedCapacity, 4LL << 30);
}

TEST(DriveOverride, BadEntriesAreLeftOutAndReported)
{
    QStringList errors;
    const QList<Drive> drives =
        parseDriveOverride(u"C=/;1=/x;T=relative;V=/v,floppy;W=/w,12Q;C=/again;X;Y=/y"_s, &errors);
    EXPECT_EQ(drives.size(), 2);
    EXPECT_EQ(errors.size(), 6);
    const auto d = byLetter(drives);
    EXPECT_EQ(d.value(u'C').nativeRoot, u"/"_s);
    EXPECT_EQ(d.value(u'Y').nativeRoot, u"/y"_s);
    // parseCapacity returns -1 for an unknown suffix.
    EXPECT_EQ(parseCapacity(u"1k"_s), 1024);
    EXPECT_EQ(parseCapacity(u"12Q"_s), -1);
}

TEST(DriveTableCurrent, FollowsTheOverrideVariable)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=/;T=%R/T;O=stdio:%R/d.img,optical,1M"_s);
    auto t = DriveTable::current().drive(u't');
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->nativeRoot, sandbox.path(u"T"_s));
    EXPECT_FALSE(t->fileSystem.isEmpty());
    EXPECT_EQ(DriveTable::current().drives().size(), 3);

    // The next current() call sees the new override with no explicit reload: T: is gone and V:
    // appears.
    sandbox.setDrives(u"C=/;V=%R/V,removable"_s);
    EXPECT_FALSE(DriveTable::current().drive(u'T').has_value());
    ASSERT_TRUE(DriveTable::current().drive(u'V').has_value());
    EXPECT_EQ(DriveTable::current().drive(u'V')->type, DriveType::Removable);
    // Native path lookup matches whole components: a path below V belongs to V:, while the sibling
    // Vx only falls under C:'s root /.
    EXPECT_EQ(DriveTable::current().driveForNativePath(sandbox.path(u"V/x"_s))->letter, u'V');
    EXPECT_EQ(DriveTable::current().driveForNativePath(sandbox.path(u"Vx"_s))->letter, u'C');
}

TEST(DriveTableCurrent, BoundFolderIsRememberedThroughTheMemory)
{
    cvtest::Sandbox sandbox;
    qunsetenv("CORVANE_DRIVES"); // detection, with the machine's own mounts
    FakeMemory memory;
    setDriveLetterMemory(&memory);
    const QString folder = sandbox.makeDir(u"home/Backups"_s);

    QString error;
    // A lowercase b and a trailing slash are normalised: the saved record is B: with the bare
    // folder path.
    ASSERT_TRUE(bindFolderToLetter(u'b', folder + u'/', DriveType::Fixed, &error)) << error.toStdString();
    EXPECT_TRUE(memory.records.contains(DriveLetterRecord{u'B', u"folder:"_s + folder, DriveType::Fixed}));
    ASSERT_TRUE(DriveTable::current().drive(u'B').has_value());
    EXPECT_EQ(DriveTable::current().drive(u'B')->nativeRoot, folder);

    // A full reload still finds B:, read back from the memory's records.
    reloadDriveTable();
    EXPECT_EQ(DriveTable::current().drive(u'B')->nativeRoot, folder);

    EXPECT_FALSE(bindFolderToLetter(u'C', folder, DriveType::Fixed, &error));
    EXPECT_FALSE(bindFolderToLetter(u'E', u"relative"_s, DriveType::Fixed, &error));

    EXPECT_TRUE(unbindLetter(u'B'));
    EXPECT_FALSE(DriveTable::current().drive(u'B').has_value());
    EXPECT_FALSE(unbindLetter(u'B'));
    // Clears the memory set above before the local FakeMemory goes out of scope.
    setDriveLetterMemory(nullptr);
}
