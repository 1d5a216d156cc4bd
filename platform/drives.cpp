/*
 * Keeps the process-wide drive table and rebuilds it when needed. current() asks isStale, true
 * when the table was never loaded, the memory was changed, or CORVANE_DRIVES differs from the
 * value last used. rebuild() copies that state under g_stateMutex, builds the list outside the
 * lock from the override or from detection, and stores it under the table's own mutex. Letter
 * records go through the set DriveLetterMemory or, without one, a process-local list.
 * bindFolderToLetter and unbindLetter edit those records and rebuild at once.
 */
#include "platform/drives.h"

#include "platform/driveassign.h"
#include "platform/driveoverride.h"
#include "platform/mounttable.h"
#include "platform/volumeprobe.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <algorithm>

namespace cv::platform {
namespace {

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcDriveTable, "corvane.platform.drives")

const char kOverrideVar[] = "CORVANE_DRIVES";

// Guards everything below except the table's own list.
QMutex g_stateMutex;
// Not owned; set by setDriveLetterMemory.
DriveLetterMemory* g_memory = nullptr;
QList<DriveLetterRecord> g_localRecords; // used while no memory is set
// False forces the next current() to rebuild.
bool g_loaded = false;
bool g_overrideSet = false;
// The value of CORVANE_DRIVES at the last rebuild, compared by isStale.
QByteArray g_overrideValue;

// A memory implementation may itself convert paths; it then sees the table
// as it was instead of recursing into another reload.
thread_local bool t_reloading = false;

DriveTable& table()
{
    // A function-local static, created on its first call.
    static DriveTable instance;
    return instance;
}

QList<DriveLetterRecord> loadRecords(DriveLetterMemory* memory)
{
    // The memory is called outside g_stateMutex, so it may ask for the table without locking
    // against this file.
    if (memory)
        return memory->load();
    QMutexLocker lock(&g_stateMutex);
    return g_localRecords;
}

void saveRecords(DriveLetterMemory* memory, const QList<DriveLetterRecord>& records)
{
    if (memory) {
        memory->save(records);
        return;
    }
    QMutexLocker lock(&g_stateMutex);
    g_localRecords = records;
}

QList<Drive> buildTable(bool overrideSet, const QByteArray& overrideValue, DriveLetterMemory* memory)
{
    const QList<MountEntry> mounts = readMountTable();
    // The override replaces detection completely: records are neither loaded nor saved.
    if (overrideSet) {
        QStringList errors;
        QList<Drive> drives = parseDriveOverride(QString::fromUtf8(overrideValue), &errors);
        for (const QString& e : errors)
            qCWarning(lcDriveTable).noquote() << e;
        for (Drive& d : drives) {
            if (d.nativeRoot.isEmpty())
                continue;
            if (const MountEntry* m = mountContaining(mounts, d.nativeRoot))
                d.fileSystem = m->fsType;
        }
        return drives;
    }
    const QList<DriveLetterRecord> remembered = loadRecords(memory);
    const DriveDetection detection = detectDrives(mounts, SysfsVolumeProbe(), remembered);
    // Records are written only when detection changed them.
    if (detection.recordsChanged)
        saveRecords(memory, detection.records);
    return detection.drives;
}

void rebuild()
{
    // A nested rebuild on the same thread returns at once, so current() hands back the existing
    // table.
    if (t_reloading)
        return;
    t_reloading = true;
    bool overrideSet = false;
    QByteArray overrideValue;
    DriveLetterMemory* memory = nullptr;
    {
        QMutexLocker lock(&g_stateMutex);
        // Marked loaded before building, so calls made during the build do not see the table as
        // stale again.
        g_overrideSet = overrideSet = qEnvironmentVariableIsSet(kOverrideVar);
        g_overrideValue = overrideValue = qgetenv(kOverrideVar);
        memory = g_memory;
        g_loaded = true;
    }
    QList<Drive> drives = buildTable(overrideSet, overrideValue, memory);
    // The guard is reset before replace, so the next change can rebuild.
    t_reloading = false;
    table().replace(std::move(drives));
}

bool isStale()
{
    QMutexLocker lock(&g_stateMutex);
    return !g_loaded || g_overrideSet != qEnvironmentVariableIsSet(kOverrideVar) ||
           g_overrideValue != qgetenv(kOverrideVar);
}

} // namespace

DriveLetterMemory::~DriveLetterMemory() = default;

DriveTable::DriveTable(QList<Drive> drives)
{
    replace(std::move(drives));
}

const DriveTable& DriveTable::current()
{
    if (isStale())
        rebuild();
    return table();
}

void DriveTable::replace(QList<Drive> drives)
{
    // Sorting here keeps drives() in letter order whatever the caller passes.
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    QMutexLocker lock(&m_mutex);
    m_drives = std::move(drives);
}

QList<Drive> DriveTable::drives() const
{
    QMutexLocker lock(&m_mutex);
    return m_drives;
}

std::optional<Drive> DriveTable::drive(QChar letter) const
{
    const QChar upper = letter.toUpper();
    QMutexLocker lock(&m_mutex);
    for (const Drive& d : m_drives) {
        if (d.letter == upper)
            return d;
    }
    return std::nullopt;
}

QString DriveTable::nativeRoot(QChar letter) const
{
    const QChar upper = letter.toUpper();
    QMutexLocker lock(&m_mutex);
    for (const Drive& d : m_drives) {
        if (d.letter == upper)
            return d.nativeRoot;
    }
    return {};
}

std::optional<Drive> DriveTable::driveForNativePath(const QString& nativePath) const
{
    QMutexLocker lock(&m_mutex);
    const Drive* best = nullptr;
    for (const Drive& d : m_drives) {
        // The longest root wins: with C at "/" and E at "/media/usb", "/media/usb/a" belongs to E.
        if (!d.nativeRoot.isEmpty() && isAtOrBelow(nativePath, d.nativeRoot) &&
            (!best || d.nativeRoot.size() > best->nativeRoot.size()))
            best = &d;
    }
    return best ? std::optional<Drive>(*best) : std::nullopt;
}

void reloadDriveTable()
{
    rebuild();
}

void setDriveLetterMemory(DriveLetterMemory* memory)
{
    QMutexLocker lock(&g_stateMutex);
    g_memory = memory;
    // Clearing g_loaded makes the next current() load the records from the new memory.
    g_loaded = false;
}

bool bindFolderToLetter(QChar letter, const QString& nativeFolder, DriveType type, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QChar upper = letter.toUpper();
    if (upper < u'A' || upper > u'Z' || upper == u'C')
        return fail(u"Laufwerksbuchstabe %1: ist nicht verfügbar."_s.arg(upper));
    if (!nativeFolder.startsWith(u'/'))
        return fail(u"Der Ordner %1 ist kein absoluter Pfad."_s.arg(nativeFolder));
    QString folder = nativeFolder;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);

    DriveLetterMemory* memory = nullptr;
    {
        QMutexLocker lock(&g_stateMutex);
        memory = g_memory;
    }
    // A present bound folder may be rebound to another folder; a present volume keeps its letter.
    if (const auto present = DriveTable::current().drive(upper); present && !present->boundFolder)
        return fail(u"Laufwerksbuchstabe %1: ist bereits belegt."_s.arg(upper));
    QList<DriveLetterRecord> records = loadRecords(memory);
    const QString data = u"folder:"_s + folder;
    // An absent volume that held the letter gets a new one when it returns.
    records.removeIf(
        [&](const DriveLetterRecord& r) { return r.letter.toUpper() == upper || r.data == data; });
    records.append({upper, data, type == DriveType::Unknown ? DriveType::Fixed : type});
    saveRecords(memory, records);
    reloadDriveTable();
    return true;
}

bool unbindLetter(QChar letter)
{
    const QChar upper = letter.toUpper();
    DriveLetterMemory* memory = nullptr;
    {
        QMutexLocker lock(&g_stateMutex);
        memory = g_memory;
    }
    QList<DriveLetterRecord> records = loadRecords(memory);
    // Only folder records are removed; a volume's record for the letter stays.
    const qsizetype removed = records.removeIf([&](const DriveLetterRecord& r) {
        return r.letter.toUpper() == upper && r.data.startsWith(u"folder:"_s);
    });
    if (removed == 0)
        return false;
    saveRecords(memory, records);
    reloadDriveTable();
    return true;
}

QString driveTypeName(DriveType type)
{
    switch (type) {
    case DriveType::Fixed:
        return u"fixed"_s;
    case DriveType::Removable:
        return u"removable"_s;
    case DriveType::Network:
        return u"network"_s;
    case DriveType::Optical:
        return u"optical"_s;
    case DriveType::Unknown:
        break;
    }
    return u"unknown"_s;
}

std::optional<DriveType> driveTypeFromName(const QString& name)
{
    // Exact lowercase names only: "Fixed" gives nullopt.
    for (DriveType t : {DriveType::Unknown, DriveType::Fixed, DriveType::Removable, DriveType::Network,
                        DriveType::Optical}) {
        if (name == driveTypeName(t))
            return t;
    }
    return std::nullopt;
}

} // namespace cv::platform
