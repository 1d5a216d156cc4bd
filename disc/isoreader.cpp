/*
 * Reads an ISO 9660 image file through libisofs without mounting it. open builds a data source and
 * an image filesystem, both held in Impl, and the filesystem stays open for every later stat, list
 * and extract. Each of these resolves a path to a file source with get_by_path and holds it in a
 * SourceRef, so its reference is dropped on every return path. Failures come back as text in
 * *error, as nullopt or as an empty list.
 */
#include "disc/isoreader.h"

#include "disc/isolibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libisofs/libisofs.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace cv::disc {

namespace {

constexpr size_t kChunk = 64 * 1024;
// No image of ours is tied to a libisofs image context.
constexpr int kNoImageMessages = 0x1fffff;

// "a\b/c" -> "/a/b/c"; empty levels dropped.
QByteArray imagePath(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    // Skipping empty parts collapses doubled separators, and an empty path or a lone separator
    // yields "/", the image root.
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    return (u'/' + parts.join(u'/')).toUtf8();
}

// Holds one reference to a libisofs file source and drops it when the scope ends, so each early
// return leaks nothing.
struct SourceRef
{
    IsoFileSource* src = nullptr;
    ~SourceRef()
    {
        if (src)
            iso_file_source_unref(src);
    }
};

// Only regular files get a size; directories and other types report 0. A time at or before the
// epoch leaves modified invalid.
IsoReader::Entry entryOf(const QString& name, const struct stat& st)
{
    IsoReader::Entry e;
    e.name = name;
    e.directory = S_ISDIR(st.st_mode);
    e.size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    if (st.st_mtime > 0)
        e.modified = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtime));
    return e;
}

} // namespace

struct IsoReader::Impl
{
    IsoLibraryUse library; // first member: released after the image
    IsoDataSource* source = nullptr;
    IsoImageFilesystem* fs = nullptr;
    // fs is closed before its reference is dropped, and it goes before the data source it reads
    // from.
    ~Impl()
    {
        if (fs) {
            fs->close(fs);
            iso_filesystem_unref(fs);
        }
        if (source)
            iso_data_source_unref(source);
    }
    // Succeeds only when get_by_path returns 1 and sets a source; out then owns that reference.
    bool find(const QString& path, SourceRef* out) const
    {
        return fs->get_by_path(fs, imagePath(path).constData(), &out->src) == 1 && out->src;
    }
};

IsoReader::IsoReader(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
IsoReader::~IsoReader() = default;

std::unique_ptr<IsoReader> IsoReader::open(const QString& imageNative, QString* error)
{
    const auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!QFileInfo(imageNative).isFile())
        return failed(u"Abbilddatei nicht vorhanden"_s);
    auto impl = std::make_unique<Impl>();
    if (!impl->library.ok())
        return failed(u"Abbilddatei kann nicht gelesen werden"_s);
    if (iso_data_source_new_from_file(QFile::encodeName(imageNative).constData(), &impl->source) < 0)
        return failed(u"Abbilddatei kann nicht gelesen werden"_s);
    IsoReadOpts* opts = nullptr;
    if (iso_read_opts_new(&opts, 0) < 0)
        return failed(u"Abbilddatei kann nicht gelesen werden"_s);
    const int made = iso_image_filesystem_new(impl->source, opts, kNoImageMessages, &impl->fs);
    iso_read_opts_free(opts);
    // fs is cleared so that ~Impl never closes or unrefs a pointer left by a failed call.
    if (made < 0 || !impl->fs) {
        impl->fs = nullptr;
        return failed(u"Kein lesbares ISO-9660-Abbild"_s);
    }
    // Kept open: a restore reads many files from the same image.
    if (impl->fs->open(impl->fs) < 0)
        return failed(u"Abbilddatei kann nicht gelesen werden"_s);
    // new is used because the constructor is private, which make_unique cannot reach.
    return std::unique_ptr<IsoReader>(new IsoReader(std::move(impl)));
}

QString IsoReader::volumeId() const
{
    const char* id = iso_image_fs_get_volume_id(d->fs);
    return id ? QString::fromUtf8(id) : QString();
}

std::optional<IsoReader::Entry> IsoReader::stat(const QString& path) const
{
    SourceRef file;
    struct stat st
    {
    };
    if (!d->find(path, &file) || iso_file_source_lstat(file.src, &st) < 0)
        return std::nullopt;
    // The name is the last non-empty section, so "a\b\" gives "b" and the root gives an empty
    // name.
    QString p = path;
    p.replace(u'\\', u'/');
    return entryOf(p.section(u'/', -1, -1, QString::SectionSkipEmpty), st);
}

QList<IsoReader::Entry> IsoReader::list(const QString& folder) const
{
    QList<Entry> entries;
    SourceRef dir;
    // A path that is not found returns an empty list; the directory must be opened before readdir.
    if (!d->find(folder, &dir) || iso_file_source_open(dir.src) < 0)
        return entries;
    IsoFileSource* child = nullptr;
    // Reading stops at the first result other than 1. Each child goes into a SourceRef so its
    // reference is released on every pass.
    while (iso_file_source_readdir(dir.src, &child) == 1 && child) {
        SourceRef held{child};
        struct stat st
        {
        };
        // Entries whose name or lstat fails are skipped, and the name copy is freed either way.
        char* name = iso_file_source_get_name(child);
        if (name && iso_file_source_lstat(child, &st) >= 0)
            entries.append(entryOf(QString::fromUtf8(name), st));
        std::free(name);
        child = nullptr;
    }
    iso_file_source_close(dir.src);
    return entries;
}

bool IsoReader::extract(const QString& path, const QString& targetNative, QString* error) const
{
    const auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    SourceRef file;
    struct stat st
    {
    };
    if (!d->find(path, &file) || iso_file_source_lstat(file.src, &st) < 0)
        return failed(u"Datei nicht im Abbild"_s);
    if (!S_ISREG(st.st_mode))
        return failed(u"Keine Datei"_s);

    // The bytes go to target + ".~iso" and are renamed only after success, so the target never
    // holds a partial file.
    const QString temp = targetNative + u".~iso"_s;
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(out.errorString());
    if (iso_file_source_open(file.src) < 0) {
        out.remove();
        return failed(u"Lesefehler im Abbild"_s);
    }
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 copied = 0;
    bool ok = true;
    for (;;) {
        // A return of 0 ends the file; a negative read or a short write stops the copy as failed.
        const int n = iso_file_source_read(file.src, buffer.data(), kChunk);
        if (n == 0)
            break;
        if (n < 0 || out.write(buffer.constData(), n) != n) {
            ok = false;
            break;
        }
        copied += n;
    }
    iso_file_source_close(file.src);
    // A short read (an image cut off) must not pass as the whole file.
    if (!ok || copied != qint64(st.st_size) || !out.flush()) {
        out.close();
        out.remove();
        return failed(u"Lesefehler im Abbild"_s);
    }
    // The time is set on the temporary file, and the rename carries it over to the target.
    if (st.st_mtime > 0)
        out.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(st.st_mtime)),
                        QFileDevice::FileModificationTime);
    out.close();
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(targetNative).constData()) != 0) {
        // errno is saved first because QFile::remove may change it.
        const int err = errno;
        QFile::remove(temp);
        return failed(QString::fromLocal8Bit(std::strerror(err)));
    }
    return true;
}

} // namespace cv::disc
