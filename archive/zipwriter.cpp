#include "archive/zipwriter.h"

#include "archive/archivesink.h"
#include "archive/zipentrytable.h"
#include "archive/zipsources.h"
#include "platform/filelocks.h"
#include "platform/filetimes.h"
#include "platform/paths.h"
#include "records/protocolformat.h"
#include "records/versionrecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

QDateTime localTime(const struct timespec& t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

quint32 dosOf(time_t seconds)
{
    return platform::toDosDateTime(QDateTime::fromSecsSinceEpoch(qint64(seconds)));
}

QString libzipErrorText(zip_error_t* error)
{
    return QString::number(zip_error_code_zip(error)) + u" ("_s + QString::fromUtf8(zip_error_strerror(error))
           + u')';
}

class ZipWriter
{
public:
    ZipWriter(TArchiveSink& sink, const QString& archivePath, const TZipWriteSettings& s)
        : e(sink), m_pump(sink), m_archivePath(archivePath), m_settings(s)
    {
    }
    ~ZipWriter()
    {
        // libzip hands the sources back (closes and frees them) here.
        if (m_sources)
            m_sources->EndAttempt();
        if (m_za)
            zip_discard(m_za);
    }

    TZipWriteResult run(const QStringList& files);
    void totalProgress(double fraction);
    bool cancelRequested();

private:
    bool openArchive(bool truncate);
    bool addFile(const QString& path);
    bool configureEntry(zip_uint64_t index, const QString& path, time_t mtime);
    void failFile(const QString& path, TProtocolLevel level, const QString& text, int systemError = 0);
    bool commit();
    void reportArchiveError(const QString& phase, zip_error_t* error, int listSize);

    TArchiveSink& e;
    TEventPump m_pump;
    QString m_currentFile; // the file libzip or the loop reads now
    QString m_archivePath;
    QString m_archiveNative;
    TZipWriteSettings m_settings;
    QByteArray m_password;
    zip_t* m_za = nullptr;
    TZipEntryTable m_entries;
    std::unique_ptr<TZipSources> m_sources; // made once the password is known
    qint64 m_entriesKept = 0; // entries that survive (existing + added - dropped)
    int m_lastPercent = -1;
    TZipWriteResult m_result;
    QString m_phase;
};

void progressCallback(zip_t*, double fraction, void* userdata)
{
    static_cast<ZipWriter*>(userdata)->totalProgress(fraction);
}

int cancelCallback(zip_t*, void* userdata)
{
    return static_cast<ZipWriter*>(userdata)->cancelRequested() ? 1 : 0;
}

bool ZipWriter::cancelRequested()
{
    m_pump();
    return e.AbortRequested();
}

void ZipWriter::totalProgress(double fraction)
{
    const int percent = qBound(0, int(fraction * 100.0), 100);
    m_pump();
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    e.FileProgress(QString(), percent, 100);
    if (m_settings.targetShare > 0)
        e.TargetProgress(percent * m_settings.targetShare / 100);
}

void ZipWriter::failFile(const QString& path, TProtocolLevel level, const QString& text, int systemError)
{
    if (systemError > 0)
        e.SystemError(systemError);
    e.ProtocolLine(level, text);
    e.CountFailures(1);
    ++m_result.failedFiles;
    // A failed file whose older entry stays is still restorable.
    const QString name = ZipEntryName(path);
    if (!m_entries.IsOriginal(m_entries.Locate(m_za, name.toUtf8(), name)))
        m_result.missingFiles.append(path);
}

bool ZipWriter::openArchive(bool truncate)
{
    if (m_za) {
        zip_discard(m_za);
        m_za = nullptr;
    }
    m_entries.Clear();
    int code = 0;
    m_za = zip_open(QFile::encodeName(m_archiveNative).constData(), ZIP_CREATE | (truncate ? ZIP_TRUNCATE : 0),
                    &code);
    if (!m_za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        m_phase = u"zip_open"_s;
        reportArchiveError(m_phase, &error, 0);
        zip_error_fini(&error);
        return false;
    }
    m_entries.Load(m_za);
    if (!m_password.isEmpty() && zip_set_default_password(m_za, m_password.constData()) != 0) {
        m_phase = u"zip_open"_s;
        reportArchiveError(m_phase, zip_get_error(m_za), 0);
        return false;
    }
    m_entriesKept = m_entries.OriginalCount();
    zip_register_progress_callback_with_state(m_za, 0.005, progressCallback, nullptr, this);
    zip_register_cancel_callback_with_state(m_za, cancelCallback, nullptr, this);
    return true;
}

bool ZipWriter::configureEntry(zip_uint64_t index, const QString& path, time_t mtime)
{
    const bool stored = IsZipStoredFile(path);
    if (zip_set_file_compression(m_za, index, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 stored ? 0 : zip_uint32_t(m_settings.level))
        != 0)
        return false;
    // No password per entry: libzip would then encrypt what the deflater
    // already encrypted. What libzip reads itself (stored and empty files)
    // it encrypts with the archive's default password.
    if (!m_password.isEmpty() && zip_file_set_encryption(m_za, index, ZIP_EM_AES_256, nullptr) != 0)
        return false;
    return zip_file_set_mtime(m_za, index, mtime, 0) == 0;
}

bool ZipWriter::addFile(const QString& path)
{
    const QString name = ZipEntryName(path);
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t known = m_entries.Locate(m_za, utf8, name);
    // Listed twice: the first took care of it.
    if (known >= m_entries.OriginalCount() || (known >= 0 && m_entries.Touched(known)))
        return true;
    const QString native = platform::toNativePath(path);
    const QByteArray encoded = QFile::encodeName(native);
    struct stat sb{};
    // Missing, not a regular file or not readable: the file is skipped now,
    // before libzip would fail the whole archive on it at zip_close.
    int fd = native.isEmpty() ? -1 : ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const int openError = native.isEmpty() ? ENOENT : errno;
    if (fd >= 0 && (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        failFile(path, TProtocolLevel::Other, u"Compression skipped: "_s + path + u" (Filen Open Error)"_s,
                 openError);
        return true;
    }
    ::close(fd);
    if (platform::fileLockedNative(native)) {
        failFile(path, TProtocolLevel::Error, u"Exklusiver Dateizugriff gesperrt:"_s + ProtocolFileMark + path);
        return true;
    }
    const bool exists = known >= 0;
    if (exists) {
        m_entries.Touch(known);
        zip_stat_t zs;
        if (zip_stat_index(m_za, zip_uint64_t(known), 0, &zs) == 0 && (zs.valid & ZIP_STAT_MTIME)) {
            // Compared as DOS date-times (2-second steps): a finer time would
            // make every file look newer than its entry.
            const quint32 fileDos = platform::toDosDateTime(localTime(sb.st_mtim));
            const quint32 entryDos = dosOf(zs.mtime);
            const bool sizeDiffers = (zs.valid & ZIP_STAT_SIZE) && zs.size != zip_uint64_t(sb.st_size);
            // A change within the same 2 seconds shows only in the size.
            if (fileDos < entryDos || (fileDos == entryDos && !sizeDiffers)) {
                ++m_result.keptEntries;
                return true;
            }
        }
    }

    auto file = std::make_unique<TZipSourceFile>();
    TZipSourceFile* src = file.get();
    src->path = path;
    // An exact copy: the conversion reserves three bytes per character.
    src->native = QByteArray(encoded.constData(), encoded.size());
    src->size = qint64(sb.st_size);
    src->mtime = sb.st_mtim.tv_sec;
    zip_source_t* zsrc = m_sources->Add(m_za, std::move(file));
    if (!zsrc)
        return false;
    zip_int64_t index;
    if (exists) {
        index = known;
        if (zip_file_replace(m_za, zip_uint64_t(known), zsrc, 0) != 0) {
            zip_source_free(zsrc);
            return false;
        }
        src->replaces = true;
    } else {
        index = zip_file_add(m_za, utf8.constData(), zsrc, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(zsrc);
            return false;
        }
        ++m_entriesKept;
    }
    src->index = zip_uint64_t(index);
    return configureEntry(src->index, path, src->mtime);
}

void ZipWriter::reportArchiveError(const QString& phase, zip_error_t* error, int listSize)
{
    const int code = error ? zip_error_code_zip(error) : ZIP_ER_INTERNAL;
    if (code == ZIP_ER_CRC)
        e.ProtocolLine(TProtocolLevel::Error, u"Prüfsummenfehler im ZIP-Archiv"_s);
    if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
        e.ProtocolLine(TProtocolLevel::Error, u"Kennwort ZIP-Archiv ungültig"_s);
    e.ProtocolLine(TProtocolLevel::Error, u"Fehler bei ZIP-Archiv-Erstellung: "_s + m_archivePath);
    e.ProtocolLine(TProtocolLevel::Other,
                      u"ZIP-Fehlercode: "_s + (error ? libzipErrorText(error) : u"interner Fehler"_s));
    e.ProtocolLine(TProtocolLevel::Other, u"ZIP-Fehlerposition: "_s + phase);
    e.ProtocolLine(TProtocolLevel::Other, u"ZIP-Fehlerdatei: "_s + m_currentFile);
    Q_UNUSED(listSize)
}

// zip_close writes everything. A file that turns unreadable only now fails
// alone: its entry is dropped (or its old entry kept) and the archive is
// written again without it.
bool ZipWriter::commit()
{
    for (;;) {
        if (m_entriesKept <= 0) {
            // libzip would delete an existing archive that ends up empty.
            zip_discard(m_za);
            m_za = nullptr;
            return true;
        }
        m_lastPercent = -1;
        m_phase = u"zip_close"_s;
        m_sources->BeginAttempt();
        const int closed = zip_close(m_za);
        m_sources->EndAttempt();
        if (closed == 0) {
            m_za = nullptr;
            return true;
        }
        if (e.AbortRequested()) {
            m_result.cancelled = true;
            return false;
        }
        bool dropped = false;
        for (auto& src : m_sources->Files()) {
            if (!src->failed || src->reported)
                continue;
            src->reported = true;
            dropped = true;
            failFile(src->path, TProtocolLevel::Error,
                     u"Datei konnte nicht verarbeitet werden:"_s + ProtocolFileMark + src->path, src->systemError);
            if (src->replaces) {
                zip_unchange(m_za, src->index);
            } else {
                zip_delete(m_za, src->index);
                --m_entriesKept;
            }
        }
        if (!dropped) {
            const int listSize = int(m_sources->Files().size());
            reportArchiveError(m_phase, zip_get_error(m_za), listSize);
            return false;
        }
        zip_error_clear(m_za);
    }
}

TZipWriteResult ZipWriter::run(const QStringList& files)
{
    auto failAll = [&]() {
        // Every file of the list that has not failed on its own fails now.
        e.CountFailures(qMax(0, int(files.size()) - m_result.failedFiles));
        m_result.failedFiles = int(files.size());
        m_result.savedFiles = 0;
        m_result.missingFiles = files;
        m_result.ok = false;
        return m_result;
    };

    // 1: the folder.
    const QString folder = m_archivePath.left(m_archivePath.lastIndexOf(u'\\') + 1);
    m_archiveNative = platform::toNativePath(m_archivePath);
    const QString folderNative = platform::toNativePath(folder);
    errno = 0;
    if (m_archiveNative.isEmpty() || folderNative.isEmpty() || !QDir().mkpath(folderNative)) {
        if (errno == 0)
            errno = ENOENT;
        e.SystemError(errno);
        e.ProtocolLine(TProtocolLevel::Error, u"Fehler bei Pfad-Erstellung: "_s + folder);
        return failAll();
    }
    // 2: a locked archive is only a warning; the rename replaces it anyway.
    if (QFileInfo(m_archiveNative).isFile() && platform::fileLockedNative(m_archiveNative))
        e.ProtocolLine(TProtocolLevel::Other, u"Dateisperrenwarnung: "_s + m_archivePath);
    RemoveStaleZipTemporaries(m_archiveNative);

    m_password = m_settings.password.toUtf8();
    if (!m_password.isEmpty() && !zip_encryption_method_supported(ZIP_EM_AES_256, 1)) {
        reportArchiveError(u"AES-256"_s, nullptr, int(files.size()));
        return failAll();
    }
    m_sources = std::make_unique<TZipSources>(
        e, m_pump, TZipSources::TSettings{m_settings.level, m_settings.deflateThreads, m_password}, m_currentFile);
    if (!openArchive(false))
        return failAll();
    if (m_entries.OriginalCount() > 0 && ZipNeedsRewrite(m_za, m_password)) {
        e.ProtocolLine(TProtocolLevel::History,
                          u"Archivkennwort geändert, das Archiv wird neu geschrieben: "_s + m_archivePath);
        m_result.rewritten = true;
        if (!openArchive(true))
            return failAll();
    }

    // 3: the files. Locks and readability are tested here, one by one.
    QElapsedTimer shown;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files.at(i);
        m_currentFile = path;
        e.CurrentFile(path);
        if (!shown.isValid() || shown.elapsed() >= 50) {
            e.FileProgress(path, i, files.size());
            shown.restart();
        }
        m_pump();
        if (e.AbortRequested()) {
            m_result.cancelled = true;
            return m_result;
        }
        if (!addFile(path)) {
            m_phase = u"zip_file_add, "_s + path;
            reportArchiveError(m_phase, zip_get_error(m_za), int(files.size()));
            return failAll();
        }
    }

    if (!commit()) {
        if (m_result.cancelled)
            return m_result;
        return failAll();
    }

    // After each file (in the order written): its saved record.
    std::vector<const TZipSourceFile*> written;
    for (const auto& src : m_sources->Files()) {
        if (!src->failed && src->openOrder >= 0)
            written.push_back(src.get());
    }
    std::sort(written.begin(), written.end(),
              [](const TZipSourceFile* a, const TZipSourceFile* b) { return a->openOrder < b->openOrder; });
    for (const TZipSourceFile* src : written) {
        const qint64 size = src->openedSize;
        const qint64 mtimeNs = qint64(src->openedMtime.tv_sec) * 1000000000 + src->openedMtime.tv_nsec;
        e.FileSaved(src->path, FileTimeFromUnixNs(mtimeNs), size);
        ++m_result.savedFiles;
    }

    // 5
    m_pump(true);
    if (e.AbortRequested()) {
        m_result.cancelled = true;
        return m_result;
    }
    m_result.ok = true;
    return m_result;
}

} // namespace

const QStringList& ZipStoredExtensions()
{
    static const QStringList list = {
        u"GIF"_s, u"JPG"_s, u"JPEG"_s, u"PNG"_s, u"MP3"_s, u"RM"_s,  u"WMV"_s, u"MPG"_s, u"AVI"_s,
        u"MPEG"_s, u"FLY"_s, u"ITS"_s, u"ARC"_s, u"ARJ"_s, u"B64"_s, u"BHX"_s, u"CAB"_s, u"RAR"_s,
        u"GZ"_s,  u"HQX"_s, u"LHA"_s, u"LZH"_s, u"MIM"_s, u"ISO"_s, u"TAR"_s, u"TAZ"_s, u"TGZ"_s,
        u"TZ"_s,  u"UU"_s,  u"GZIP"_s, u"UUE"_s, u"XXE"_s, u"Z"_s,   u"ZIP"_s};
    return list;
}

bool IsZipStoredFile(const QString& path)
{
    // The mask "*.<ext>" looks at the name after its last dot.
    const qsizetype slash = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < slash)
        return false;
    const QStringView ext = QStringView(path).mid(dot + 1);
    for (const QString& stored : ZipStoredExtensions()) {
        if (ext.compare(stored, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ZipEntryName(const QString& windowsPath)
{
    return QString(windowsPath).replace(u'\\', u'/');
}

TZipWriteResult WriteZipArchiveEx(TArchiveSink& sink, const QStringList& files, const QString& archivePath,
                                  const TZipWriteSettings& settings)
{
    // libzip allocates and frees a few hundred KiB per entry (deflate and
    // AES state, buffers). With glibc's defaults that memory went back to
    // the kernel after every entry and came again (mmap, brk, page faults,
    // clearing): for small files most of the time went there. Keeping
    // freed memory up to a bound costs nothing in a short-lived executor.
    static const bool tuned =
        ::mallopt(M_MMAP_THRESHOLD, 512 << 10) != 0 && ::mallopt(M_TRIM_THRESHOLD, 8 << 20) != 0;
    Q_UNUSED(tuned)
    ZipWriter writer(sink, archivePath, settings);
    return writer.run(files);
}

} // namespace cv
