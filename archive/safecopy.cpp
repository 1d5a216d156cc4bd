/*
 * Writes files atomically for the copy-tree formats. Each writer opens a temporary name beside the
 * target (.name.cvpart), fills it, sets times and permission bits, closes it and renames it over
 * the target. Until commit, a TempGuard unlinks the temporary file on every return path. Plain
 * copies move data chunk by chunk through copy_file_range, falling back to read/write, and check
 * the abort flag and the test fault hook after each chunk. The encrypting copy lets the cipher
 * write the temporary file, and a timer turns the abort flag into a cipher cancel.
 */
#include "archive/safecopy.h"

#include "platform/uniquefd.h"
#include "support/crypts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// CopyFileSafely reads this after every chunk without a lock, so it must be set before any copies
// run.
TCopyFaultHook g_copyFaultHook;

using Fd = cv::platform::UniqueFd;

// Removes the temporary file unless the copy was committed.
class TempGuard
{
public:
    explicit TempGuard(QByteArray path) : m_path(std::move(path)) {}
    // Runs on every early return of the writers, so a failed or cancelled copy leaves no .cvpart
    // file behind; the result of unlink is ignored.
    ~TempGuard()
    {
        if (!m_committed)
            ::unlink(m_path.constData());
    }
    void commit() { m_committed = true; }

private:
    QByteArray m_path;
    bool m_committed = false;
};

// One chunk from in to out: the kernel's copy where it can, else read/write.
// Returns bytes copied, 0 at the end, -1 on error (errno set).
ssize_t copyChunk(int in, int out, qint64 chunk, bool& useKernel, QByteArray& buffer)
{
    if (useKernel) {
        // Null offsets use and advance both descriptors' file positions, so kernel chunks and
        // read/write chunks can alternate and each continues where the other stopped.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(chunk), 0);
        if (n >= 0)
            return n;
        // These errors mean the kernel copy does not work for this pair of files, for example
        // across file systems; any other error is a real failure.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return -1;
        // Stays off for the rest of this copy, so the fallback is chosen only once.
        useKernel = false;
    }
    // The 1 MiB buffer is allocated only when the fallback is first needed, then reused. A read
    // may return less than the chunk, which the caller's loop handles.
    if (buffer.isEmpty())
        buffer.resize(1024 * 1024);
    ssize_t n;
    do {
        n = ::read(in, buffer.data(), size_t(buffer.size()));
    } while (n < 0 && errno == EINTR);
    if (n > 0 && !WriteAll(out, buffer.constData(), size_t(n)))
        return -1;
    return n;
}

bool finishAttributes(int fd, const struct stat& st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(fd, times) != 0)
        return false;
    // Permission bits only: set-id bits on a copy help nobody.
    ::fchmod(fd, st.st_mode & 0777);
    return true;
}

TCopyOutcome failed(int error)
{
    // A zero errno becomes EIO, so a failure always carries a nonzero code.
    return {TCopyResult::Failed, error ? error : EIO};
}

TCopyOutcome succeeded(const struct stat& source)
{
    TCopyOutcome out;
    out.sourceSize = qint64(source.st_size);
    // Example: an mtime of tv_sec 1 and tv_nsec 500000000 gives 1500000000 ns.
    out.sourceMtimeNs = qint64(source.st_mtim.tv_sec) * 1000000000LL + source.st_mtim.tv_nsec;
    return out;
}

// TemporaryCopyName on the encoded target: one path conversion per copy.
QByteArray temporaryName(const QByteArray& target)
{
    // Example: /a/b.txt gives /a/.b.txt.cvpart. Without a slash, lastIndexOf returns -1, the
    // prefix is empty and b.txt gives .b.txt.cvpart.
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray tmp;
    tmp.reserve(target.size() + 8);
    tmp.append(target.constData(), slash + 1)
        .append('.')
        .append(target.constData() + slash + 1, target.size() - slash - 1);
    return tmp.append(".cvpart");
}

// Creates the temporary file; a missing folder is made, a leftover from a
// killed run replaced. Only on these failures a second system call is spent.
int createTemporary(const QByteArray& tmp, const QString& targetNative)
{
    // With O_EXCL and O_NOFOLLOW the open fails instead of following a link or reusing an existing
    // file at the temporary name; those cases go to the retries below.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(tmp.constData(), flags, 0666);
    // ENOENT means the target folder is missing; the folder is created with its parents and the
    // open is tried once more.
    if (fd < 0 && errno == ENOENT && QDir().mkpath(QFileInfo(targetNative).absolutePath()))
        fd = ::open(tmp.constData(), flags, 0666);
    // EEXIST means a leftover is present; it is removed and the open is tried once more. A second
    // failure returns -1 with errno set.
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.constData()) == 0)
        fd = ::open(tmp.constData(), flags, 0666);
    return fd;
}

} // namespace

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // write may take less than asked; the loop moves past what was written and retries on
        // EINTR.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteFileSafely(const QString& targetNative, const std::function<bool(int fd)>& fill,
                     const QDateTime& lastWrite)
{
    const QByteArray dst = QFile::encodeName(targetNative);
    const QByteArray tmp = temporaryName(dst);
    Fd out(createTemporary(tmp, targetNative));
    if (!out.valid())
        return false;
    TempGuard guard(tmp);
    if (!fill(out.get()))
        return false;
    if (lastWrite.isValid()) {
        const qint64 ms = lastWrite.toMSecsSinceEpoch();
        // Floor division for times before 1970: ms -1500 gives seconds -2 and a remainder of 500
        // ms, so tv_nsec stays within 0..999999999.
        const qint64 seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        // UTIME_OMIT leaves the access time as it is; only the modification time is set.
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {time_t(seconds), long(ms - seconds * 1000) * 1000000L}};
        if (::futimens(out.get(), times) != 0)
            return false;
    }
    // release hands the descriptor to close so the UniqueFd does not close it again; a close error
    // counts as a failure before the rename.
    if (::close(out.release()) != 0 || ::rename(tmp.constData(), dst.constData()) != 0)
        return false;
    guard.commit();
    return true;
}

void SetCopyFaultHook(TCopyFaultHook hook)
{
    g_copyFaultHook = std::move(hook);
}

QString TemporaryCopyName(const QString& targetNative)
{
    const qsizetype slash = targetNative.lastIndexOf(u'/');
    // Same layout as temporaryName, but on the QString path, because EncryptFileSafely passes the
    // name to the cipher as a QString.
    return targetNative.left(slash + 1) + u'.' + targetNative.mid(slash + 1) + u".cvpart"_s;
}

TCopyOutcome CopyFileSafely(const QString& sourceNative, const QString& targetNative,
                            const std::atomic_bool* abort)
{
    const QByteArray src = QFile::encodeName(sourceNative);
    const QByteArray dst = QFile::encodeName(targetNative);
    const QByteArray tmp = temporaryName(dst);

    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return failed(errno);
    struct stat st
    {
    };
    if (::fstat(in.get(), &st) != 0)
        return failed(errno);
    // Only regular files are copied; directories, devices and pipes fail with EINVAL.
    if (!S_ISREG(st.st_mode))
        return failed(EINVAL);

    // O_TRUNC without O_EXCL reuses a leftover temporary file, and no folder is created here. Mode
    // 0600 keeps the partial copy private until finishAttributes applies the source's bits.
    Fd out(::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0)
        return failed(errno);
    TempGuard guard(tmp);

    bool useKernel = true;
    QByteArray buffer;
    qint64 done = 0;
    for (;;) {
        // Checked before each chunk, so a cancel costs at most one more chunk.
        if (abort && abort->load())
            return {TCopyResult::Cancelled, 0};
        const ssize_t n = copyChunk(in.get(), out.get(), CopyChunkSize, useKernel, buffer);
        if (n < 0)
            return failed(errno);
        if (n == 0)
            break;
        done += n;
        if (g_copyFaultHook && !g_copyFaultHook(sourceNative, done))
            return failed(EIO);
        // The size seen at opening ends the copy without one more call to
        // find the end; a file growing meanwhile is copied as it was then,
        // matching the size and time recorded for it.
        if (done == qint64(st.st_size))
            break;
    }
    // A cancel that arrives after the last chunk still discards the finished temporary file
    // instead of renaming it.
    if (abort && abort->load())
        return {TCopyResult::Cancelled, 0};
    if (!finishAttributes(out.get(), st))
        return failed(errno);
    if (::close(out.release()) != 0)
        return failed(errno);
    // Until this rename succeeds, the previous target stays untouched.
    if (::rename(tmp.constData(), dst.constData()) != 0)
        return failed(errno);
    guard.commit();
    return succeeded(st);
}

TCopyOutcome EncryptFileSafely(const QString& sourceNative, const QString& targetNative, const QString& seed,
                               const QString& password, const std::atomic_bool* abort)
{
    const QByteArray src = QFile::encodeName(sourceNative);
    const QByteArray dst = QFile::encodeName(targetNative);
    const QString tmpName = TemporaryCopyName(targetNative);
    const QByteArray tmp = QFile::encodeName(tmpName);

    struct stat st
    {
    };
    // stat by name, since the cipher gets the source path rather than a descriptor.
    if (::stat(src.constData(), &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode))
        return failed(EINVAL);
    // The guard is set before encryption, so partial output from the cipher is removed on cancel
    // or failure.
    TempGuard guard(tmp);

    // The cipher lets events run between chunks; a timer turns the abort
    // flag (set by a signal or the cancel button) into its cancel call.
    QTimer watch;
    bool cancelled = false;
    if (abort) {
        watch.setInterval(50);
        // Captures cancelled and abort by reference; it can only run while the cipher lets events
        // run, before watch.stop.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (abort->load()) {
                cancelled = true;
                CancelFileCipher();
            }
        });
        watch.start();
    }
    // Cleared so the errno read right after the call comes from the cipher; it is saved before
    // stop can change it.
    errno = 0;
    const bool ok = EncryptFileWithPassword(sourceNative, tmpName, seed, password);
    const int error = errno;
    watch.stop();
    // Cancel is checked before ok, so a cancelled run reports Cancelled rather than Failed.
    if (cancelled || (abort && abort->load()))
        return {TCopyResult::Cancelled, 0};
    if (!ok)
        return failed(error);

    // Reopened without O_CREAT only to put the source's times and permission bits on the cipher's
    // output.
    Fd out(::open(tmp.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (out.get() < 0 || !finishAttributes(out.get(), st))
        return failed(errno);
    if (::close(out.release()) != 0)
        return failed(errno);
    if (::rename(tmp.constData(), dst.constData()) != 0)
        return failed(errno);
    guard.commit();
    return succeeded(st);
}

} // namespace cv
