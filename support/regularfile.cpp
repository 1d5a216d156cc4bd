/*
 * Reads a whole file into memory only when it is a regular file no larger than a given limit, and
 * sorts every failure into missing, not regular, too large or unreadable, each with a German
 * message that names the file. The path is opened without blocking, and the checks run with fstat
 * on the opened descriptor, so they apply to the very file being read. Reading then continues to
 * end of file in a buffer that grows but never past limit + 1 bytes. A small owner of the
 * descriptor closes it on every return.
 */
#include "support/regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

QString systemError(int err)
{
    // strerror gives text in the local 8-bit encoding, so it is converted from that.
    return QString::fromLocal8Bit(std::strerror(err));
}

class Descriptor
{
public:
    // Owns the descriptor; a negative value, as from a failed open, is never closed.
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

FileReadResult ReadRegularFile(const QString& native, qint64 limit, QByteArray& bytes, struct stat* st)
{
    // Cleared first, so every failing return leaves bytes empty.
    bytes.clear();
    if (native.isEmpty())
        return {FileReadStatus::Missing, u"Datei ohne Pfad"_s};
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const Descriptor fd(
        ::open(QFile::encodeName(native).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int err = errno;
        // ENOTDIR means a component of the path is not a folder, which is reported as missing too.
        if (err == ENOENT || err == ENOTDIR)
            return {FileReadStatus::Missing, u"Datei nicht gefunden: "_s + native};
        return {FileReadStatus::Unreadable,
                u"Datei kann nicht geöffnet werden: "_s + native + u" ("_s + systemError(err) + u')'};
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0)
        return {FileReadStatus::Unreadable,
                u"Datei kann nicht gelesen werden: "_s + native + u" ("_s + systemError(errno) + u')'};
    // Filled before the regular-file check, so callers also get the status for NotRegular and
    // TooLarge results.
    if (st)
        *st = info;
    // open follows links, so a link to a folder or device is reported here as NotRegular.
    if (!S_ISREG(info.st_mode))
        return {FileReadStatus::NotRegular, u"Keine reguläre Datei: "_s + native};
    const auto tooLarge = [&] {
        return FileReadResult{FileReadStatus::TooLarge, u"Datei ist zu groß (mehr als "_s +
                                                            QString::number(limit) + u" Bytes): "_s + native};
    };
    if (info.st_size > limit)
        return tooLarge();
    // The size may change while we read: read to the end, but never past
    // the limit.
    bytes.resize(qsizetype(info.st_size) + 1);
    // The buffer is one byte larger than the size fstat reported, which exposes growth. With
    // st_size 100 and limit 100 the buffer holds 101 bytes; if the file has grown, the read fills
    // all 101, the next pass finds total equal to the size and above the limit, and TooLarge is
    // returned.
    qint64 total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > limit) {
                bytes.clear();
                return tooLarge();
            }
            // Grows to double plus 4096, capped at limit + 1. With total 101 and limit 1000 this
            // is min(1001, 4298) = 1001.
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, total * 2 + 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR)
                continue;
            const int err = errno;
            bytes.clear();
            return {FileReadStatus::Unreadable,
                    u"Datei kann nicht gelesen werden: "_s + native + u" ("_s + systemError(err) + u')'};
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > limit) {
        bytes.clear();
        return tooLarge();
    }
    // Trims to what was actually read, so a file that shrank after fstat yields only its current
    // content.
    bytes.resize(qsizetype(total));
    return {};
}

} // namespace cv
