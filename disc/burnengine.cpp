/*
 * Writes ISO images to optical drives and pseudo-drives through libburn, building each image with
 * libisofs, and erases media. Library setup is reference-counted under a mutex and shared by every
 * engine; each BurnDevice grabs its drive lazily, asking the access service when needed, and lets
 * it go on release or before the next disc. startWrite or erase creates the single Job and starts
 * the poll timer; where nothing failed first, it launches the operation. poll turns libburn's
 * drive status into writeStatus or eraseStatus events until the drive is idle, then finishJob
 * reports the end. Errors found before launch wait in the job and come out through the same timer
 * path.
 */
#include "disc/burnengine.h"

#include "disc/accessclient.h"
#include "disc/isolibrary.h"
#include "disc/pseudodrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <functional>
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <mutex>

using namespace Qt::StringLiterals;
// libburn declares itself in namespace burn when compiled as C++; libisofs
// names the same C struct burn_source in the global namespace.
using namespace burn;

Q_LOGGING_CATEGORY(lcBurn, "corvane.disc.burn")

namespace cv::disc {

namespace {

// Bytes become blocks by dividing by this: for example, 4,700,000,000 bytes give 2,294,921 blocks,
// with the remainder dropped.
constexpr qint64 kBlock = 2048;
// The drive status is sampled ten times a second while a job exists.
constexpr int kPollMs = 100;
// ISO 9660 volume ids hold 32 bytes.
constexpr qsizetype kVolumeIdBytes = 32;
// Codes of errors the engine finds itself (libburn's own codes are larger).
constexpr int kCodeImage = 1;
constexpr int kCodeCapacity = 2;
constexpr int kCodeWriteType = 3;

// Guards g_libUsers, the number of engines that currently hold both libraries.
std::mutex g_libMutex;
int g_libUsers = 0;

// The first user initialises libburn, then libisofs; if libisofs fails, libburn is finished again
// and the count stays 0, so a later call tries again from scratch.
bool acquireLibraries()
{
    std::lock_guard lock(g_libMutex);
    if (g_libUsers == 0) {
        if (!burn_initialize())
            return false;
        if (!AcquireIsoLibrary()) {
            burn_finish();
            return false;
        }
        // Messages are queued and read after a failure, never printed.
        burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                 const_cast<char*>("libburn: "));
    }
    ++g_libUsers;
    return true;
}

void releaseLibraries()
{
    std::lock_guard lock(g_libMutex);
    // The last user releases the libraries in the reverse order of setup.
    if (--g_libUsers == 0) {
        ReleaseIsoLibrary();
        burn_finish();
    }
}

// Empties both libraries' queues, so that lastLibraryError afterwards sees only what the next
// operation queued. The loop bodies are empty because reading a message is what removes it.
void drainMessages()
{
    int code = 0, err = 0, imgid = 0;
    char text[8192];
    char severity[80];
    while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &err, severity) == 1) {
    }
    while (iso_obtain_msgs(const_cast<char*>("ALL"), &code, &imgid, text, severity) == 1) {
    }
}

// The most recent failure the libraries queued.
WriteError lastLibraryError()
{
    WriteError e;
    int code = 0, err = 0, imgid = 0;
    char text[8192];
    char severity[80];
    // Each pass overwrites e, so the last libburn message of severity SORRY or worse is kept. A
    // libisofs message is used only when libburn queued none, and its second code is 0; both
    // queues are emptied either way.
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &err, severity) == 1)
        e = {QString::fromUtf8(text).trimmed(), code, err};
    while (iso_obtain_msgs(const_cast<char*>("SORRY"), &code, &imgid, text, severity) == 1)
        if (e.text.isEmpty())
            e = {QString::fromUtf8(text).trimmed(), code, 0};
    return e;
}

// libburn refuses an operation while a worker of an earlier one has not yet
// left its list, although that drive already reports idle; the refusal
// comes only as a queued message. Starts `op`, retrying such refusals for
// a few seconds; false (with the reason) when it did not start.
bool launch(burn_drive* drive, const std::function<void()>& op, WriteError& refusal)
{
    constexpr int kBusyCode = 0x00020102; // "A drive operation is still going on"
    // At most 51 tries, 100 ms apart, so a busy refusal is retried for about five seconds.
    for (int attempt = 0;; ++attempt) {
        op();
        // A drive that is not idle right after op() means the operation is running.
        if (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE)
            return true;
        const WriteError e = lastLibraryError();
        // Idle with nothing queued means the operation already ran to its end.
        if (e.text.isEmpty())
            return true; // started and already done
        // Any other message, or still busy after attempt 50, is handed back through refusal.
        if (e.code != kBusyCode || attempt >= 50) {
            refusal = e;
            return false;
        }
        QThread::msleep(100);
    }
}

// Worked example: 31 ASCII bytes followed by "é" make 33 bytes; cutting at 32 leaves the lead byte
// 0xC3 with no continuation byte, so the loop removes nothing and the check after it chops 0xC3,
// giving 31 bytes.
QByteArray volumeId(const QString& label)
{
    QByteArray id = label.toUtf8();
    if (id.size() > kVolumeIdBytes) {
        id.truncate(kVolumeIdBytes);
        // Never end inside a UTF-8 sequence.
        while (!id.isEmpty() && (static_cast<unsigned char>(id.back()) & 0xC0) == 0x80)
            id.chop(1);
        if (!id.isEmpty() && (static_cast<unsigned char>(id.back()) & 0x80))
            id.chop(1);
    }
    return id;
}

} // namespace

// --- devices ---------------------------------------------------------------

class BurnDevice : public DiscDevice
{
public:
    // index is the device's position in the engine's m_devices, which is also what device(index)
    // and the erase events use.
    BurnDevice(int index, platform::Drive drive) : m_index(index), m_drive(std::move(drive)) {}
    ~BurnDevice() override { release(false); }

    QChar driveLetter() const override { return m_drive.letter; }
    // Checking usability opens the drive on the first call and keeps it open.
    bool usable() override { return grab(); }
    // The address depends on m_discNumber, which nextDisc increases, so each disc of a set is
    // grabbed at its own address.
    QString address() const override { return addressForDisc(m_drive.burnAddress, m_discNumber); }

    int index() const { return m_index; }
    bool pseudo() const { return isPseudoAddress(m_drive.burnAddress); }
    qint64 emulatedCapacity() const { return m_drive.emulatedCapacity; }
    burn_drive* drive() const { return m_handle; }

    // Returns at once when a handle is held. Otherwise it opens through openWithAccessRetry, which
    // checks the pseudo-drive's image file for a pseudo address and the address itself for a real
    // drive.
    bool grab()
    {
        if (m_handle)
            return true;
        const QString adr = address();
        const QString node = pseudo() ? pseudoImagePath(adr) : adr;
        // A mutable copy is kept because burn_drive_scan_and_grab takes a non-const char*.
        std::string buf = adr.toStdString();
        const bool ok = openWithAccessRetry(node, [&] {
            burn_drive_info* infos = nullptr;
            // Success means exactly one drive grabbed; on failure any info list returned is freed
            // here.
            if (burn_drive_scan_and_grab(&infos, buf.data(), 1) != 1) {
                if (infos)
                    burn_drive_info_free(infos);
                return false;
            }
            // m_infos is kept because release frees it after the drive is let go.
            m_infos = infos;
            m_handle = infos[0].drive;
            return true;
        });
        if (!ok)
            qCInfo(lcBurn) << "cannot open drive" << adr << lastLibraryError().text;
        return ok;
    }

    // eject passes 1 to libburn to eject the medium; clearing the pointers lets a later grab open
    // the drive again.
    void release(bool eject)
    {
        if (!m_handle)
            return;
        burn_drive_release(m_handle, eject ? 1 : 0);
        burn_drive_info_free(m_infos);
        m_handle = nullptr;
        m_infos = nullptr;
    }

    // Releases first, so the next grab opens the address of the next disc number.
    void nextDisc()
    {
        release(false);
        ++m_discNumber;
    }

private:
    int m_index;
    platform::Drive m_drive;
    int m_discNumber = 1;
    burn_drive_info* m_infos = nullptr;
    burn_drive* m_handle = nullptr;
};

// --- the running write or erase --------------------------------------------

struct BurnEngine::Job
{
    enum class Kind { Write, Erase } kind = Kind::Write;
    BurnDevice* device = nullptr;
    int imageId = 0;
    bool launched = false; // libburn works on it
    bool cancelled = false;
    bool completed = false;  // the burn took the whole image
    WriteError pendingError; // found before launching
    // The image's size in blocks; poll uses it while libburn reports no sector total, and
    // finishJob uses it for the final status.
    qint64 totalBlocks = 0;
    IsoImage* image = nullptr;
    burn::burn_source* source = nullptr;
    burn_disc* disc = nullptr;
    burn_session* session = nullptr;
    burn_track* track = nullptr;
    burn_write_opts* opts = nullptr;

    // Every pointer is checked, so a job that stopped while building frees only what it had
    // created.
    ~Job()
    {
        // Ends libisofs' image thread if the burn did not consume the image.
        if (source && !completed)
            source->cancel(source);
        if (opts)
            burn_write_opts_free(opts);
        if (disc)
            burn_disc_free(disc);
        if (session)
            burn_session_free(session);
        if (track)
            burn_track_free(track);
        if (source)
            burn_source_free(source);
        if (image)
            iso_image_unref(image);
    }
};

// --- engine ----------------------------------------------------------------

BurnEngine::BurnEngine(QObject* parent) : BurnEngine(platform::DriveTable::current().drives(), parent) {}

BurnEngine::BurnEngine(const QList<platform::Drive>& drives, QObject* parent) : DiscEngine(parent)
{
    // Only optical drives that have a burn address get a device, numbered in the order found.
    for (const platform::Drive& d : drives)
        if (d.type == platform::DriveType::Optical && !d.burnAddress.isEmpty())
            m_devices.push_back(std::make_unique<BurnDevice>(static_cast<int>(m_devices.size()), d));
    m_poll.setInterval(kPollMs);
    // Each timer tick runs poll in the engine's thread, so every status comes from the event loop.
    connect(&m_poll, &QTimer::timeout, this, &BurnEngine::poll);
}

BurnEngine::~BurnEngine()
{
    // A launched job is cancelled and waited on for at most 60 s, checking every 50 ms, before its
    // drive is released.
    if (m_job && m_job->launched && m_job->device->drive()) {
        // A drive must be idle before it is let go; writing can be cancelled,
        // erasing cannot, so give it a bounded time.
        burn_drive_cancel(m_job->device->drive());
        QElapsedTimer t;
        t.start();
        while (burn_drive_get_status(m_job->device->drive(), nullptr) != BURN_DRIVE_IDLE &&
               t.elapsed() < 60000)
            QThread::msleep(50);
    }
    // The job and the devices are freed while the libraries are still held: devices release their
    // drives, and the job frees its libburn and libisofs objects.
    m_job.reset();
    m_devices.clear();
    if (m_initialised)
        releaseLibraries();
}

void BurnEngine::initialise(int)
{
    // A failure leaves m_initialised false; deviceCount then reports 0, and a later call tries
    // again.
    if (!m_initialised)
        m_initialised = acquireLibraries();
    if (!m_initialised)
        qCWarning(lcBurn) << "libburn or libisofs could not be initialised";
}

int BurnEngine::deviceCount() const
{
    // Reports no devices before the libraries are set up, so callers never get a device that would
    // call libburn.
    return m_initialised ? static_cast<int>(m_devices.size()) : 0;
}

DiscDevice* BurnEngine::device(int index)
{
    if (index < 0 || index >= deviceCount())
        return nullptr;
    return m_devices[static_cast<size_t>(index)].get();
}

// Maps a DiscDevice back to one of this engine's devices; any other device gives nullptr, and
// every entry point then does nothing.
BurnDevice* BurnEngine::own(DiscDevice& device) const
{
    for (const auto& d : m_devices)
        if (d.get() == &device)
            return d.get();
    return nullptr;
}

// Busy for the whole life of a job, from startWrite or erase until finishJob, including a job that
// only carries an error found before launch.
bool BurnEngine::busy() const
{
    return m_job != nullptr;
}

void BurnEngine::readMedium(DiscDevice& device, int)
{
    BurnDevice* d = own(device);
    if (!d || busy())
        return;
    // A held real drive is re-assessed; a pseudo-drive or one not yet held is grabbed, which does
    // nothing for a held pseudo-drive.
    if (d->drive() && !d->pseudo())
        burn_drive_re_assess(d->drive(), 0); // the medium may have changed
    else
        d->grab();
}

MediumInfo BurnEngine::mediumInformation(DiscDevice& device)
{
    MediumInfo info;
    BurnDevice* d = own(device);
    if (!d || !d->drive())
        return info;
    const burn_disc_status s = burn_disc_get_status(d->drive());
    // Blank, appendable, full and unsuitable media count as present; any other status gives 0.
    info.mediumPresent = (s == BURN_DISC_BLANK || s == BURN_DISC_APPENDABLE || s == BURN_DISC_FULL ||
                          s == BURN_DISC_UNSUITABLE)
                             ? 1
                             : 0;
    // Only a medium that holds data and that libburn calls erasable can be erased.
    info.erasable = (s == BURN_DISC_FULL || s == BURN_DISC_APPENDABLE) && burn_disc_erasable(d->drive());
    return info;
}

qint64 BurnEngine::freeBlocks(DiscDevice& device, int)
{
    BurnDevice* d = own(device);
    if (!d || !d->drive())
        return 0;
    const burn_disc_status s = burn_disc_get_status(d->drive());
    // Only blank or appendable media report free blocks; every other status gives 0.
    if (s != BURN_DISC_BLANK && s != BURN_DISC_APPENDABLE)
        return 0;
    qint64 bytes = burn_disc_available_space(d->drive(), nullptr);
    // A pseudo-drive's image is written from its start: the whole emulated
    // medium is free, as far as the file system can hold it.
    if (d->pseudo() && d->emulatedCapacity() > 0)
        bytes = std::min(bytes, d->emulatedCapacity());
    return std::max<qint64>(0, bytes / kBlock);
}

int BurnEngine::eraseMode(DiscDevice&)
{
    return 1; // fast: only the disc's headers
}

// The job is created even when the drive cannot be grabbed or erased; launched then stays false,
// and the first timer tick reports a failed erase.
void BurnEngine::erase(DiscDevice& device, int, int mode)
{
    BurnDevice* d = own(device);
    if (!d || busy())
        return;
    m_job = std::make_unique<Job>();
    m_job->kind = Job::Kind::Erase;
    m_job->device = d;
    if (d->grab() && burn_disc_erasable(d->drive())) {
        // Cleared so that launch's check sees only messages queued by this erase.
        drainMessages();
        WriteError refused;
        // mode goes to burn_disc_erase unchanged; the refusal's text is not kept, and the erase
        // ends as failed.
        m_job->launched = launch(
            d->drive(), [&] { burn_disc_erase(d->drive(), mode); }, refused);
    }
    // The end (also of a refused erase) comes from the timer, never from here.
    m_poll.start();
}

namespace {

// Adds the entries of `folder` matching `mask` below `parent`; emits each
// file through `added`. False with `error` set on a failure.
bool addEntries(IsoImage* image, IsoDir* parent, const QString& folder, const QString& mask,
                const QString& discFolder, const std::function<bool(const QString&)>& added,
                WriteError& error)
{
    QDir dir(folder);
    // "*.*" and "*" mean no name filter. Any other mask also filters folder names at this level,
    // and subfolders are then walked with "*".
    const bool all = mask == u"*.*"_s || mask == u"*"_s;
    const QFileInfoList entries = dir.entryInfoList(
        all ? QStringList() : QStringList{mask},
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries) {
        const QByteArray name = fi.fileName().toUtf8();
        const QString discPath = discFolder + fi.fileName();
        // Symbolic links to folders are neither walked nor added; a link to a file counts as a
        // file.
        if (fi.isDir() && !fi.isSymLink()) {
            IsoNode* existing = nullptr;
            IsoDir* sub = nullptr;
            // A folder of the same name already in the image, for example from an earlier item, is
            // reused, so items merge into it.
            if (iso_dir_get_node(parent, name.constData(), &existing) == 1 &&
                iso_node_get_type(existing) == LIBISO_DIR)
                sub = reinterpret_cast<IsoDir*>(existing);
            else if (const int r = iso_tree_add_new_dir(parent, name.constData(), &sub); r < 0) {
                error = {u"%1: %2"_s.arg(discPath, QString::fromUtf8(iso_error_to_msg(r))), kCodeImage, 0};
                return false;
            }
            if (!addEntries(image, sub, fi.filePath(), u"*"_s, discPath + u'\\', added, error))
                return false;
        } else if (fi.isFile()) {
            const QByteArray path = QFile::encodeName(fi.filePath());
            if (const int r = iso_tree_add_node(image, parent, path.constData(), nullptr); r < 0) {
                error = {u"%1: %2"_s.arg(discPath, QString::fromUtf8(iso_error_to_msg(r))), kCodeImage, 0};
                return false;
            }
            // added returns false after a cancel; the walk stops without setting error.
            if (!added(discPath))
                return false;
        }
    }
    return true;
}

// Splits on either slash and skips empty parts. For example, "Sicherung/Teil\" walks root →
// Sicherung → Teil, creating whichever is missing, and an empty destination gives the root.
// nullptr when a folder cannot be created.
IsoDir* destinationDir(IsoDir* root, const QString& destination)
{
    IsoDir* dir = root;
    const QStringList parts = QString(destination).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QByteArray name = part.toUtf8();
        IsoNode* node = nullptr;
        IsoDir* sub = nullptr;
        if (iso_dir_get_node(dir, name.constData(), &node) == 1 && iso_node_get_type(node) == LIBISO_DIR)
            sub = reinterpret_cast<IsoDir*>(node);
        else if (iso_tree_add_new_dir(dir, name.constData(), &sub) < 0)
            return nullptr;
        dir = sub;
    }
    return dir;
}

} // namespace

// Returns false, with no job and no events, only for a foreign or busy device or one that cannot
// be grabbed. From the job's creation on it returns true, and a failure stays in pendingError:
// launched is false, so poll sees the drive idle and finishJob reports it.
bool BurnEngine::startWrite(WriteProject& project, DiscDevice& device)
{
    BurnDevice* d = own(device);
    if (!d || busy() || !d->grab())
        return false;
    drainMessages();
    m_job = std::make_unique<Job>();
    Job& job = *m_job;
    job.device = d;
    // The id grows with each write and tags itemAdded, writeStatus and writeError of this job.
    job.imageId = m_nextImageId++;
    m_poll.start(); // every outcome from here on comes as events

    if (iso_image_new(volumeId(project.volumeLabel()).constData(), &job.image) < 0) {
        job.pendingError = {u"Abbild kann nicht angelegt werden"_s, kCodeImage, 0};
        return true;
    }
    iso_image_set_ignore_aclea(job.image, 1 | 2); // no ACLs or xattrs on a disc
    IsoDir* root = iso_image_get_root(job.image);
    // Captures job by reference; job lives in m_job until finishJob.
    const auto added = [&](const QString& discPath) {
        Q_EMIT itemAdded(job.imageId, discPath);
        return !job.cancelled; // cancelWrite may come from a slot of itemAdded
    };
    for (const WriteProject::Item& item : project.items()) {
        IsoDir* dest = destinationDir(root, item.destination);
        QString discFolder = item.destination;
        if (!discFolder.endsWith(u'\\'))
            discFolder += u'\\';
        if (!dest) {
            job.pendingError = {u"Zielordner im Abbild: "_s + item.destination, kCodeImage, 0};
            return true;
        }
        if (!addEntries(job.image, dest, item.nativeFolder, item.mask, discFolder, added, job.pendingError)) {
            // A stop caused by a cancel is no error: pendingError is cleared, so finishJob emits
            // no writeError.
            if (job.cancelled)
                job.pendingError = {};
            return true;
        }
    }

    IsoWriteOpts* opts = nullptr;
    if (iso_write_opts_new(&opts, 0) < 0) {
        job.pendingError = {u"Abbildoptionen"_s, kCodeImage, 0};
        return true;
    }
    iso_write_opts_set_iso_level(opts, 3);
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_joliet(opts, 1);
    iso_write_opts_set_joliet_longer_paths(opts, 1);
    iso_write_opts_set_joliet_long_names(opts, 1);
    iso_write_opts_set_allow_deep_paths(opts, 1);
    iso_write_opts_set_allow_longer_paths(opts, 1);
    iso_write_opts_set_output_charset(opts, "UTF-8");
    iso_write_opts_set_relaxed_vol_atts(opts, 1); // the label as given, not upper-cased
    const int r =
        iso_image_create_burn_source(job.image, opts, reinterpret_cast<::burn_source**>(&job.source));
    iso_write_opts_free(opts);
    if (r < 0) {
        job.source = nullptr;
        job.pendingError = {QString::fromUtf8(iso_error_to_msg(r)), kCodeImage, 0};
        return true;
    }
    const qint64 imageBytes = job.source->get_size(job.source);
    job.totalBlocks = imageBytes / kBlock;
    // Only pseudo-drives with a known capacity are checked here; for example, an 800,000,000-byte
    // image on a 734,003,200-byte medium fails with kCodeCapacity before anything is written.
    if (d->pseudo() && d->emulatedCapacity() > 0 && imageBytes > d->emulatedCapacity()) {
        job.pendingError = {
            u"Abbild (%1 Byte) größer als das Medium (%2 Byte)"_s.arg(imageBytes).arg(d->emulatedCapacity()),
            kCodeCapacity, 0};
        return true;
    }

    // One session with one mode-1 data track fed by the image source.
    job.disc = burn_disc_create();
    job.session = burn_session_create();
    job.track = burn_track_create();
    burn_disc_add_session(job.disc, job.session, BURN_POS_END);
    burn_track_define_data(job.track, 0, 0, 0, BURN_MODE1);
    if (burn_track_set_source(job.track, job.source) != BURN_SOURCE_OK) {
        job.pendingError = {u"Datenquelle"_s, kCodeImage, 0};
        return true;
    }
    burn_session_add_track(job.session, job.track, BURN_POS_END);
    job.opts = burn_write_opts_new(d->drive());
    burn_write_opts_set_perform_opc(job.opts, 0);
    // A single session, so the disc is closed after this write.
    burn_write_opts_set_multi(job.opts, 0);
    burn_write_opts_set_underrun_proof(job.opts, 1);
    char reasons[BURN_REASONS_LEN] = {};
    // libburn chooses a write type for this disc and drive; when none fits, its reasons text
    // becomes the error.
    if (burn_write_opts_auto_write_type(job.opts, job.disc, reasons, 0) == BURN_WRITE_NONE) {
        job.pendingError = {QString::fromUtf8(reasons).trimmed(), kCodeWriteType, 0};
        return true;
    }
    if (d->pseudo()) {
        // An image left from an earlier run is replaced, not overwritten in part.
        QFile image(pseudoImagePath(d->address()));
        if (image.exists())
            image.resize(0);
    }
    // A refusal by launch goes straight into pendingError, where finishJob reports it.
    job.launched = launch(
        d->drive(), [&] { burn_disc_write(job.opts, job.disc); }, job.pendingError);
    return true;
}

void BurnEngine::cancelWrite(WriteProject&, DiscDevice& device)
{
    // Ignores a cancel when no job runs, when the job is an erase, or when the job uses another
    // device.
    if (!m_job || m_job->kind != Job::Kind::Write || m_job->device != own(device))
        return;
    // libburn is told only once and only while it is writing. The flag is set in every case, so a
    // job still building its image stops at the next added file, and finishJob treats the end as
    // no error.
    if (!m_job->cancelled && m_job->launched && m_job->device->drive())
        burn_drive_cancel(m_job->device->drive());
    m_job->cancelled = true;
}

void BurnEngine::afterWrite(DiscDevice& device)
{
    // Only between jobs; a real drive ejects its medium, a pseudo-drive only lets go.
    if (BurnDevice* d = own(device); d && !busy())
        d->release(!d->pseudo()); // a finished disc comes out of a real drive
}

void BurnEngine::beforeNextDisc(DiscDevice& device)
{
    if (BurnDevice* d = own(device); d && !busy())
        d->nextDisc();
}

void BurnEngine::poll()
{
    if (!m_job) {
        m_poll.stop();
        return;
    }
    Job& job = *m_job;
    burn_drive* drive = job.device->drive();
    burn_progress p{};
    // A job not launched, or with no drive held, counts as idle, so the next tick finishes it.
    const burn_drive_status s = job.launched && drive ? burn_drive_get_status(drive, &p) : BURN_DRIVE_IDLE;
    if (s != BURN_DRIVE_IDLE) {
        if (job.kind == Job::Kind::Erase) {
            // For example, sector 1,500 of 6,000 gives 25 percent.
            const int percent = p.sectors > 0 ? static_cast<int>(qint64(p.sector) * 100 / p.sectors) : 0;
            Q_EMIT eraseStatus(job.device->index(), kEraseRunning, percent);
            return;
        }
        WriteProgress w;
        w.imageId = job.imageId;
        // Falls back to the image's own block count while libburn reports no sector total.
        w.totalBlocks = p.sectors > 0 ? p.sectors : job.totalBlocks;
        w.blocksWritten = p.sector;
        w.imageProgress = w.totalBlocks > 0 ? static_cast<int>(w.blocksWritten * 100 / w.totalBlocks) : 0;
        w.currentTrack = p.track + 1;
        w.trackCount = p.tracks;
        // There is one track, so the track figures repeat the image figures.
        w.trackProgress = w.imageProgress;
        w.trackBlocksWritten = w.blocksWritten;
        w.trackTotalBlocks = w.totalBlocks;
        switch (s) {
        case BURN_DRIVE_SPAWNING:
        case BURN_DRIVE_GRABBING:
        case BURN_DRIVE_WRITING_LEADIN:
        case BURN_DRIVE_WRITING_PREGAP:
            w.status = kWritePreparing;
            break;
        case BURN_DRIVE_CLOSING_TRACK:
        case BURN_DRIVE_CLOSING_SESSION:
        case BURN_DRIVE_WRITING_LEADOUT:
        case BURN_DRIVE_WRITING_SYNC:
            w.status = kWriteClosing;
            break;
        default:
            w.status = kWriteWriting;
        }
        Q_EMIT writeStatus(w);
        return;
    }
    finishJob();
}

void BurnEngine::finishJob()
{
    m_poll.stop();
    // The job leaves m_job first, so busy() is already false in slots of the signals below, and
    // afterWrite, beforeNextDisc or a new job work from there.
    std::unique_ptr<Job> job = std::move(m_job);
    BurnDevice* d = job->device;
    if (job->kind == Job::Kind::Erase) {
        // An erase ends well only when it was launched, the drive is still held and libburn
        // reports that it wrote well.
        const bool ok = job->launched && d->drive() && burn_drive_wrote_well(d->drive());
        if (ok && !d->pseudo())
            burn_drive_re_assess(d->drive(), 0);
        Q_EMIT eraseStatus(d->index(), ok ? kEraseEndedWell : kEraseEndedFailed, 100);
        return;
    }
    const bool ok = job->launched && !job->cancelled && d->drive() && burn_drive_wrote_well(d->drive());
    // Tells the job's destructor that the image source was used up and must not be cancelled.
    job->completed = ok;
    if (!ok && !job->cancelled) {
        // The error text comes from the first of these that is non-empty: the error found before
        // launch, the libraries' last message, then a generic text.
        WriteError e = job->pendingError;
        if (e.text.isEmpty())
            e = lastLibraryError();
        if (e.text.isEmpty())
            e = {u"Schreibvorgang fehlgeschlagen"_s, kCodeImage, 0};
        Q_EMIT writeError(job->imageId, e);
    }
    // The drive is released before its image file is removed.
    if (!ok && job->launched && d->pseudo()) {
        // A half-written image is no disc: it goes away.
        d->release(false);
        QFile::remove(pseudoImagePath(d->address()));
    }
    WriteProgress w;
    w.imageId = job->imageId;
    w.totalBlocks = job->totalBlocks;
    w.blocksWritten = ok ? job->totalBlocks : 0;
    w.imageProgress = ok ? 100 : 0;
    w.status = ok ? kWriteEndedWell : kWriteEndedFailed;
    // The image, the source and the libburn objects are freed before the final status goes out.
    job.reset();
    Q_EMIT writeStatus(w);
}

} // namespace cv::disc
