/*
 * Walks a folder tree depth first, using an explicit stack of pending folders and keeping one
 * directory descriptor open at a time, and hands each regular file to the caller's callback in
 * Windows form. WalkFolder builds a Walker around the caller's event pump, or its own. run opens
 * the start and drains the stack; list reads one directory, reports its files and pushes its
 * sub-folders; openSubfolder decides whether a pushed folder is really entered. The device and
 * inode of each listed folder are remembered, so a folder that can be reached twice is listed
 * once. The process-wide cancel flag is checked before each directory entry and before each
 * pending folder.
 */
#include "jobmodel/folderwalk.h"

#include "platform/drives.h"
#include "platform/fileattributes.h"
#include "platform/paths.h"
#include "platform/wait.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <atomic>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv {
namespace {

// Shared by all walks of the process and only ever set to true here; the loops read it with
// relaxed order because it only has to be seen eventually.
std::atomic_bool g_walksCancelled{false};

// Birth time is requested, but a file system may not supply it, so factsOf checks stx_mask before
// using it.
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME;

// Compares nanoseconds only when the seconds are equal; for example {5 s, 900 ns} is not later
// than {6 s, 0 ns}.
bool later(const statx_timestamp& a, const statx_timestamp& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The change time is the latest of mtime, ctime and the birth time, when one is reported;
// lastWrite keeps the plain mtime. For example, mtime 100 s, ctime 120 s and birth 90 s give
// change 120 s and lastWrite 100 s.
TFileFacts factsOf(const struct statx& sx)
{
    statx_timestamp change = sx.stx_mtime;
    if (later(sx.stx_ctime, change))
        change = sx.stx_ctime;
    // A birth time of all zeros counts as absent even when its mask bit is set.
    const bool hasBirth = (sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0);
    if (hasBirth && later(sx.stx_btime, change))
        change = sx.stx_btime;
    TFileFacts f;
    f.size = qint64(sx.stx_size);
    f.lastWriteSec = sx.stx_mtime.tv_sec;
    f.lastWriteNsec = qint32(sx.stx_mtime.tv_nsec);
    f.changeSec = change.tv_sec;
    f.changeNsec = qint32(change.tv_nsec);
    return f;
}

// `folder` followed by the name; null when the bytes are not UTF-8 or the
// name cannot be written in Windows form: such a name would be misrouted
// by every text format.
QString pathOfName(const QString& folder, const char* name, qsizetype length)
{
    // Most names are printable ASCII: one pass over the bytes decides them,
    // and the path is made without a string of the name alone.
    bool plain = true;
    // Control bytes, "\", ">" and every non-ASCII byte send the name to the slow path, where
    // isExpressibleName judges it.
    for (qsizetype i = 0; i < length && plain; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        plain = c >= 0x20 && c < 0x7F && c != '\\' && c != '>';
    }
    // An empty name also takes the slow path.
    if (plain && length > 0) {
        QString path;
        path.reserve(folder.size() + length);
        // The Latin-1 view is exact here because every byte is below 0x7F.
        path.append(folder).append(QLatin1StringView(name, length));
        return path;
    }
    // Decoded into the path itself: UTF-8 never has fewer bytes than the
    // name has UTF-16 units.
    QString path(folder.size() + length, Qt::Uninitialized);
    std::copy(folder.cbegin(), folder.cend(), path.begin());
    // Stateless makes a truncated sequence an error rather than carrying it over;
    // ConvertInitialBom keeps a leading mark as a character, so the name is exactly what its bytes
    // say.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = utf8.appendToBuffer(path.data() + folder.size(), QByteArrayView(name, length));
    if (utf8.hasError())
        return QString();
    // Cuts the unused reserve; for example, a 6-byte name of three 2-byte characters fills 3 of
    // the 6 reserved units.
    path.truncate(end - path.constData());
    // Only the name part is tested; the folder prefix was accepted before.
    return platform::isExpressibleName(QStringView(path).mid(folder.size())) ? path : QString();
}

// Strips trailing slashes but keeps a lone "/", so "/mnt/d//" becomes "/mnt/d", which is the form
// stored in m_otherRoots.
QByteArray withoutSlash(QByteArray native)
{
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    return native;
}

class Walker
{
public:
    Walker(const TWalkOptions& options, const std::function<bool(const TWalkedFile&)>& onFile, TEventPump& pump)
        : m_options(options), m_onFile(onFile), m_pump(pump)
    {
    }

    TWalkEnd run(const QString& windowsFolder);

private:
    // A sub-folder waiting to be listed; parentDevice lets openSubfolder notice a mount boundary.
    struct Pending
    {
        QByteArray native; // with trailing "/"
        QString windows;   // with trailing "\"
        dev_t parentDevice;
    };

    void collectOtherRoots(QChar letter);
    int openSubfolder(const Pending& folder, dev_t& device);
    TWalkEnd list(int fd, const QByteArray& native, const QString& windows, dev_t device);
    void reportUnexpressible(const QByteArray& native, const char* name);

    // References to the caller's objects; a Walker lives only inside WalkFolder, so they outlive
    // it.
    const TWalkOptions& m_options;
    const std::function<bool(const TWalkedFile&)>& m_onFile;
    TEventPump& m_pump;
    QSet<QByteArray> m_otherRoots;         // native, without trailing "/"
    QSet<QPair<quint64, quint64>> m_seen; // device and inode of listed folders
    // LIFO: the folder pushed last is listed next, which gives the depth-first order.
    std::vector<Pending> m_pending;
    // Counts listed folders; each list call takes the next number as the folderSerial of its
    // files.
    quint64 m_serial = 0;
};

// Gathers the cleaned native roots of the other lettered drives, so the walk does not step into
// another drive mounted below this one. A drive whose root equals this drive's own root is left
// out and stays reachable.
void Walker::collectOtherRoots(QChar letter)
{
    const platform::DriveTable& table = platform::DriveTable::current();
    const auto own = table.drive(letter);
    const QString ownRoot = own ? QDir::cleanPath(own->nativeRoot) : QString();
    for (const platform::Drive& d : table.drives()) {
        if (d.letter == letter || d.nativeRoot.isEmpty())
            continue;
        const QString root = QDir::cleanPath(d.nativeRoot);
        if (root != ownRoot)
            m_otherRoots.insert(QFile::encodeName(root));
    }
}

// native already ends in "/", so the concatenation is a full path.
void Walker::reportUnexpressible(const QByteArray& native, const char* name)
{
    if (m_options.unexpressible)
        m_options.unexpressible(QFile::decodeName(native + name));
}

// Adds a trailing "\" to the start. An unmapped or system start reports Finished with no files;
// otherwise the start is listed and the stack is drained until it is empty or a listing ends
// another way.
TWalkEnd Walker::run(const QString& windowsFolder)
{
    QString windows = windowsFolder;
    if (!windows.endsWith(u'\\'))
        windows += u'\\';
    const QString native = platform::toNativePath(windows);
    if (native.isEmpty() || platform::isSystem(windows))
        return TWalkEnd::Finished;
    collectOtherRoots(windows.at(0).toUpper());

    QByteArray nativeBytes = QFile::encodeName(native);
    if (!nativeBytes.endsWith('/'))
        nativeBytes += '/';
    // Opened without O_NOFOLLOW, so a link named as the start is followed; sub-folders are opened
    // with it.
    const int fd = ::open(nativeBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return TWalkEnd::Finished;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return TWalkEnd::Finished;
    }
    // Recording the start keeps a bind mount or a loop back to it from listing it a second time.
    m_seen.insert({quint64(st.st_dev), quint64(st.st_ino)});
    TWalkEnd end = list(fd, nativeBytes, windows, st.st_dev);

    while (end == TWalkEnd::Finished && !m_pending.empty()) {
        // Moved out before pop_back destroys the back element.
        const Pending next = std::move(m_pending.back());
        m_pending.pop_back();
        if (g_walksCancelled.load(std::memory_order_relaxed))
            return TWalkEnd::Cancelled;
        // Pumps between folders too, not only between entries.
        m_pump.poll();
        // A rejected folder drops everything below it, because sub-folders are pushed only when
        // their parent is listed.
        if (m_options.enterFolder && !m_options.enterFolder(next.windows))
            continue;
        dev_t device = 0;
        const int subFd = openSubfolder(next, device);
        // A folder that cannot be opened, or that is skipped, adds nothing, and the loop goes on.
        if (subFd >= 0)
            end = list(subFd, next.native, next.windows, device);
    }
    return end;
}

// -1 when the folder is not to be listed: gone, a link, seen before (a bind
// mount showing it twice), on a kernel file system or another drive's root.
int Walker::openSubfolder(const Pending& folder, dev_t& device)
{
    // O_NOFOLLOW makes open fail on a link. This stops a DT_UNKNOWN entry that statx resolved
    // through a link to a folder.
    const int fd = ::open(folder.native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    // Device and inode come from the opened descriptor, so the checks apply to the folder actually
    // opened.
    bool skip = ::fstat(fd, &st) != 0 || m_seen.contains({quint64(st.st_dev), quint64(st.st_ino)}) ||
                m_otherRoots.contains(withoutSlash(folder.native));
    // Kernel file systems are mounts of their own: only a change of device
    // can lead onto one.
    if (!skip && st.st_dev != folder.parentDevice)
        skip = platform::isSystem(folder.windows);
    if (skip) {
        ::close(fd);
        return -1;
    }
    // Marked as seen only once it will really be listed.
    m_seen.insert({quint64(st.st_dev), quint64(st.st_ino)});
    device = st.st_dev;
    return fd;
}

// Reads one directory. Files are reported at once, in readdir order, while sub-folder names are
// only collected and are pushed after the directory is closed. A stop or a cancel returns before
// anything is pushed.
TWalkEnd Walker::list(int fd, const QByteArray& native, const QString& windows, dev_t device)
{
    DIR* dir = ::fdopendir(fd);
    // On failure the descriptor still belongs to this function, so it is closed here; on success
    // closedir closes it.
    if (!dir) {
        ::close(fd);
        return TWalkEnd::Finished;
    }
    // dfd stays owned by dir; statx resolves names relative to it, so no path is built for the
    // stat.
    const int dfd = ::dirfd(dir);
    const quint64 serial = ++m_serial;
    m_pump.setFolder(windows);
    std::vector<QByteArray> subfolders;
    TWalkEnd end = TWalkEnd::Finished;
    while (const struct dirent* de = ::readdir(dir)) {
        if (g_walksCancelled.load(std::memory_order_relaxed)) {
            end = TWalkEnd::Cancelled;
            break;
        }
        m_pump.poll();
        const char* name = de->d_name;
        // Skips "." and "..".
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const unsigned char type = de->d_type;
        // DT_DIR is trusted without a stat; DT_UNKNOWN is resolved by statx below.
        if (type == DT_DIR) {
            if (m_options.subfolders)
                subfolders.emplace_back(name);
            continue;
        }
        if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
            continue; // fifo, socket, device
        struct statx sx
        {
        };
        // A DT_LNK entry is stat'ed through to its target; a regular or unknown entry is first
        // stat'ed as itself.
        const int follow = type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
        if (::statx(dfd, name, AT_STATX_SYNC_AS_STAT | follow, kStatxMask, &sx) != 0)
            continue; // gone, or a dangling link
        // An unknown entry that turns out to be a link gets a second, following statx, so it
        // counts as its target, like a DT_LNK entry.
        if (S_ISLNK(sx.stx_mode) &&
            ::statx(dfd, name, AT_STATX_SYNC_AS_STAT, kStatxMask, &sx) != 0)
            continue;
        // Only an entry not reported as DT_LNK can become a sub-folder here; a DT_LNK to a folder
        // fails the regular-file test below.
        if (S_ISDIR(sx.stx_mode) && follow != 0) {
            if (m_options.subfolders)
                subfolders.emplace_back(name);
            continue;
        }
        if (!S_ISREG(sx.stx_mode))
            continue;
        const QString path = pathOfName(windows, name, qsizetype(std::strlen(name)));
        if (path.isNull()) {
            reportUnexpressible(native, name);
            continue;
        }
        const TFileFacts facts = factsOf(sx);
        // The TWalkedFile refers to locals, so the callback must not keep it.
        if (!m_onFile(TWalkedFile{path, windows, serial, facts})) {
            end = TWalkEnd::Stopped;
            break;
        }
    }
    ::closedir(dir);
    if (end != TWalkEnd::Finished)
        return end;
    // Last pushed is listed next: push in reverse to keep the listing order.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
        const QString path = pathOfName(windows, it->constData(), it->size());
        if (path.isNull()) {
            reportUnexpressible(native, it->constData());
            continue;
        }
        // The native path gets "/" and the Windows path gets "\", the trailing forms that Pending
        // expects; this folder's device becomes the parent device.
        m_pending.push_back({native + *it + '/', path + u'\\', device});
    }
    return TWalkEnd::Finished;
}

} // namespace

void CancelFolderWalks()
{
    g_walksCancelled.store(true);
}

bool FolderWalksCancelled()
{
    return g_walksCancelled.load();
}

// Follows links, unlike the first statx of a walk entry, and gives the same facts as factsOf gives
// the walk.
std::optional<TFileFacts> RegularFileFacts(const QString& nativePath)
{
    if (nativePath.isEmpty())
        return std::nullopt;
    struct statx sx
    {
    };
    if (::statx(AT_FDCWD, QFile::encodeName(nativePath).constData(), AT_STATX_SYNC_AS_STAT, kStatxMask, &sx) != 0 ||
        !S_ISREG(sx.stx_mode))
        return std::nullopt;
    return factsOf(sx);
}

TEventPump::TEventPump(std::function<void()> onPump) : m_onPump(std::move(onPump))
{
    // Starting the timer here makes the first pump wait a full interval.
    m_timer.start();
}

// Runs the progress hook before the pending events are processed; restarting the timer measures
// the next interval from this pump.
void TEventPump::now()
{
    if (m_onPump)
        m_onPump();
    platform::pumpWait(0);
    m_timer.restart();
}

// Returns Cancelled without touching the disk once the flag is set; ownPump is used only when
// options.pump is null and lives as long as this call.
TWalkEnd WalkFolder(const QString& windowsFolder, const TWalkOptions& options,
                    const std::function<bool(const TWalkedFile&)>& onFile)
{
    if (g_walksCancelled.load())
        return TWalkEnd::Cancelled;
    TEventPump ownPump;
    Walker walker(options, onFile, options.pump ? *options.pump : ownPump);
    return walker.run(windowsFolder);
}

} // namespace cv
