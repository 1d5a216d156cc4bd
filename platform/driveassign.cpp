/*
 * Turns a mount table, a volume probe and the remembered letter records into lettered drives plus
 * the records to store. detectDrives works in fixed stages: C: for "/", then bound folders from
 * the records, then candidates from qualifying mounts and unmounted optical devices. Candidates
 * get remembered letters first, by key or mount point, and free letters from D: on after that.
 * Each assignment rewrites or appends a record. The caller saves the records when recordsChanged
 * is set.
 */
#include "platform/driveassign.h"

#include <QHash>
#include <QLoggingCategory>
#include <algorithm>

namespace cv::platform {
namespace {

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcDrives, "corvane.platform.drives")

const QString kUuidPrefix = u"uuid:"_s;
const QString kDevicePrefix = u"device:"_s;
const QString kFolderPrefix = u"folder:"_s;

// A volume or optical device waiting for a letter; unassigned candidates are left out of the
// result.
struct Candidate
{
    Drive drive;
    QString key;        // the record data that identifies it best
    QString mountPoint; // matched too, for records written before the key was known
    bool assigned = false;
};

// Mounts in these places get a letter even when they are fixed, local disks.
bool isLetterworthyPlace(const QString& mountPoint)
{
    return isAtOrBelow(mountPoint, u"/media"_s) || isAtOrBelow(mountPoint, u"/run/media"_s) ||
           isAtOrBelow(mountPoint, u"/mnt"_s);
}

// C is kept for "/", so a stored record claiming C is dropped.
bool validStoredLetter(QChar letter)
{
    return letter >= u'A' && letter <= u'Z' && letter != u'C';
}

} // namespace

// Pseudo file systems are always system mounts; tmpfs only below /run, /dev or /sys, and
// /run/media stays user space.
bool isSystemMount(const MountEntry& mount)
{
    if (isPseudoFileSystem(mount.fsType))
        return true;
    return mount.fsType == u"tmpfs"_s &&
           (isAtOrBelow(mount.mountPoint, u"/run"_s) || isAtOrBelow(mount.mountPoint, u"/dev"_s) ||
            isAtOrBelow(mount.mountPoint, u"/sys"_s)) &&
           !isAtOrBelow(mount.mountPoint, u"/run/media"_s);
}

DriveDetection detectDrives(const QList<MountEntry>& mounts, const VolumeProbe& probe,
                            const QList<DriveLetterRecord>& remembered)
{
    DriveDetection out;

    // A later mount on the same point hides the earlier one.
    QHash<QString, qsizetype> lastAt;
    // insert overwrites, so each mount point maps to its last index: mounts at 2 and 5 on /mnt/x
    // leave 5.
    for (qsizetype i = 0; i < mounts.size(); ++i)
        lastAt.insert(mounts.at(i).mountPoint, i);

    Drive system;
    system.letter = u'C';
    system.nativeRoot = u"/"_s;
    system.type = DriveType::Fixed;
    system.displayName = u"/"_s;
    // Without a "/" entry C: still exists, named "/" with an empty file system.
    if (lastAt.contains(u"/"_s)) {
        const MountEntry& rootMount = mounts.at(lastAt.value(u"/"_s));
        system.fileSystem = rootMount.fsType;
        const QString label = probe.facts(rootMount).label;
        if (!label.isEmpty())
            system.displayName = label;
    }

    // One record per letter and per volume; the first wins.
    QList<DriveLetterRecord> records;
    for (const DriveLetterRecord& r : remembered) {
        const DriveLetterRecord rec{r.letter.toUpper(), r.data, r.type};
        // Checked against already kept records: a second record for letter E, or for the same
        // volume under another letter, is dropped.
        const bool dup = std::any_of(records.cbegin(), records.cend(), [&](const DriveLetterRecord& o) {
            return o.letter == rec.letter || o.data == rec.data;
        });
        // Letters are already uppercased, so a stored "e" counts as E.
        if (validStoredLetter(rec.letter) && !rec.data.isEmpty() && !dup)
            records.append(rec);
    }

    QList<Drive> drives{system};
    QList<QChar> taken{u'C'};
    QList<bool> recordUsed(records.size(), false);

    for (qsizetype i = 0; i < records.size(); ++i) {
        const DriveLetterRecord& r = records.at(i);
        // Bound folders get their drive even when the folder is absent, and before any candidate,
        // so their letters are never handed out.
        if (!r.data.startsWith(kFolderPrefix))
            continue;
        Drive d;
        d.letter = r.letter;
        d.nativeRoot = r.data.mid(kFolderPrefix.size());
        // An unknown stored type is shown as Fixed.
        d.type = r.type == DriveType::Unknown ? DriveType::Fixed : r.type;
        d.displayName = d.nativeRoot;
        d.boundFolder = true;
        if (const MountEntry* m = mountContaining(mounts, d.nativeRoot))
            d.fileSystem = m->fsType;
        drives.append(d);
        taken.append(d.letter);
        recordUsed[i] = true;
    }

    QList<Candidate> candidates;
    QList<QPair<quint32, quint32>> mountedOptical;
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        const MountEntry& m = mounts.at(i);
        // Hidden earlier mounts, the root and system mounts are skipped.
        if (lastAt.value(m.mountPoint) != i || m.mountPoint == u"/"_s || isSystemMount(m))
            continue;
        const VolumeFacts facts = probe.facts(m);
        const bool network = isNetworkFileSystem(m.fsType);
        // A local fixed mount outside the letterworthy places gets no letter of its own.
        if (!facts.optical && !network && !facts.removable && !isLetterworthyPlace(m.mountPoint))
            continue;
        Candidate c;
        c.mountPoint = m.mountPoint;
        c.drive.nativeRoot = m.mountPoint;
        c.drive.fileSystem = m.fsType;
        c.drive.displayName = facts.label.isEmpty() ? m.mountPoint : facts.label;
        c.drive.externalBus = facts.externalBus;
        if (facts.optical) {
            c.drive.type = DriveType::Optical;
            c.drive.burnAddress = facts.deviceNode;
            // Optical drives are keyed by device node, so the letter stays with the drive,
            // whatever disc is in it.
            c.key = facts.deviceNode.isEmpty() ? m.mountPoint : kDevicePrefix + facts.deviceNode;
            // Remembered so the loop over optical devices does not add a mounted drive a second
            // time.
            mountedOptical.append({m.major, m.minor});
        } else {
            c.drive.type = network           ? DriveType::Network
                           : facts.removable ? DriveType::Removable
                                             : DriveType::Fixed;
            // A uuid key is used only for a whole volume and only once per uuid; bind mounts and
            // later mounts sharing the uuid fall back to their mount point.
            const bool wholeVolume = m.root == u"/"_s;
            const bool uuidFree =
                std::none_of(candidates.cbegin(), candidates.cend(),
                             [&](const Candidate& o) { return o.key == kUuidPrefix + facts.uuid; });
            c.key =
                !facts.uuid.isEmpty() && wholeVolume && uuidFree ? kUuidPrefix + facts.uuid : m.mountPoint;
        }
        candidates.append(c);
    }
    // Optical drives with no mounted disc still get a letter, with an empty native root.
    for (const OpticalDevice& dev : probe.opticalDevices()) {
        if (mountedOptical.contains(qMakePair(dev.major, dev.minor)))
            continue;
        Candidate c;
        c.drive.type = DriveType::Optical;
        c.drive.burnAddress = dev.deviceNode;
        c.drive.displayName = dev.model.isEmpty() ? dev.deviceNode : dev.model;
        c.drive.externalBus = dev.externalBus;
        c.key = kDevicePrefix + dev.deviceNode;
        candidates.append(c);
    }

    // First the volumes the store remembers, so that a new volume never takes
    // the letter of a known one.
    for (Candidate& c : candidates) {
        // Matching on the mount point too lets an old "/mnt/x" record be rewritten to the "uuid:"
        // key, which also makes recordsChanged true.
        for (qsizetype i = 0; i < records.size() && !c.assigned; ++i) {
            // A used record, or one whose letter a bound folder already holds, cannot match.
            if (recordUsed.at(i) || taken.contains(records.at(i).letter))
                continue;
            const QString& data = records.at(i).data;
            if (data == c.key || (!c.mountPoint.isEmpty() && data == c.mountPoint)) {
                c.drive.letter = records.at(i).letter;
                records[i].data = c.key;
                records[i].type = c.drive.type;
                recordUsed[i] = true;
                taken.append(c.drive.letter);
                c.assigned = true;
            }
        }
    }
    for (Candidate& c : candidates) {
        if (c.assigned)
            continue;
        auto heldByRecord = [&](QChar l) {
            return std::any_of(records.cbegin(), records.cend(),
                               [&](const DriveLetterRecord& r) { return r.letter == l; });
        };
        QChar letter;
        // The first pass skips letters held by any record, so an absent volume keeps its letter.
        for (char16_t l = u'D'; l <= u'Z' && letter.isNull(); ++l) {
            if (!taken.contains(QChar(l)) && !heldByRecord(QChar(l)))
                letter = QChar(l);
        }
        // All letters known: an absent volume gives its letter up.
        for (char16_t l = u'D'; l <= u'Z' && letter.isNull(); ++l) {
            if (!taken.contains(QChar(l)))
                letter = QChar(l);
        }
        if (letter.isNull()) {
            qCWarning(lcDrives) << "no drive letter left for" << c.key;
            continue;
        }
        // Every record for the chosen letter is removed, and recordUsed loses the same index, so
        // both lists stay parallel.
        for (qsizetype i = records.size() - 1; i >= 0; --i) {
            if (records.at(i).letter == letter) {
                records.removeAt(i);
                recordUsed.removeAt(i);
            }
        }
        c.drive.letter = letter;
        // The new record lets the volume get the same letter at the next detection.
        records.append({letter, c.key, c.drive.type});
        recordUsed.append(true);
        taken.append(letter);
        c.assigned = true;
    }
    for (const Candidate& c : candidates) {
        if (c.assigned)
            drives.append(c.drive);
    }

    // Bound folders on A or B sort before C.
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    out.drives = drives;
    out.records = records;
    // Comparison is after normalization, so uppercasing or dropped duplicates also count as a
    // change and get saved.
    out.recordsChanged = records != remembered;
    return out;
}

} // namespace cv::platform
