/*
 * Optical media for a target run. A disc engine is driven through its signals, and the pool folder
 * is burned whenever the next file would not fit and once more at the end. Admit charges each file
 * against a capacity computed in SetUp; on overflow, BurnPool writes the current disc, the user
 * inserts the next one, and WaitForMedium waits for it. The signal handlers set m_busy,
 * m_burnFailed and m_eraseFailed and restart m_lastEvent. waitForEngine polls these, with events
 * running, to detect completion, cancel and stalls.
 */
#include "executor/media/opticalmedium.h"

#include "disc/burnengine.h"
#include "disc/pseudodrive.h"
#include "disc/traycontrol.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/copywriter.h"
#include "executor/target/foldericons.h"
#include "executor/target/targetnaming.h"
#include "executor/target/targetrun_context.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/mediaset.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/wait.h"
#include "support/comnutil.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

constexpr qint64 kBlock = 2048;
// 2 GiB: Admit refuses any larger file.
constexpr qint64 kMaxFileSize = 2LL * 1073741824LL;
// Room for the image's own structures (system area, volume descriptors,
// path tables, the root directories of three name trees) that no admitted
// file pays for.
constexpr qint64 kFileSystemReserve = 256 * kBlock;
// An engine that reports nothing for this long is taken as gone.
constexpr qint64 kStallMs = 10 * 60 * 1000;
// After a cancel the engine gets this long to end its write.
constexpr qint64 kCancelGraceMs = 60 * 1000;

// Empty unless SetDiscEngineFactory set it; makeEngine then falls back to BurnEngine.
TDiscEngineFactory g_engineFactory;

std::unique_ptr<disc::DiscEngine> makeEngine()
{
    std::unique_ptr<disc::DiscEngine> engine = g_engineFactory ? g_engineFactory() : nullptr;
    if (!engine)
        engine = std::make_unique<disc::BurnEngine>();
    engine->initialise(0);
    return engine;
}

bool hasTray(QChar letter)
{
    const auto drive = platform::DriveTable::current().drive(letter);
    // A drive with a pseudo burn address has no tray, so the tray waits are shortened.
    return drive && !disc::isPseudoAddress(drive->burnAddress);
}

} // namespace

void SetDiscEngineFactory(TDiscEngineFactory factory)
{
    g_engineFactory = std::move(factory);
}

void CloseDriveTray(QChar driveLetter)
{
    const auto drive = platform::DriveTable::current().drive(driveLetter);
    // Only drives of optical type get the close command.
    if (drive && drive->type == platform::DriveType::Optical)
        disc::closeDriveTray(drive->burnAddress);
}

qint64 TOpticalMediumHandler::DiscSpaceOf(qint64 size)
{
    // Rounds the size up to whole 2048-byte blocks and adds one block. 0 bytes take 2048, 1 and
    // 2048 bytes both take 4096, and 2049 bytes take 6144. Negative sizes count as 0.
    return (qMax<qint64>(0, size) + kBlock - 1) / kBlock * kBlock + kBlock;
}

TOpticalMediumHandler::TOpticalMediumHandler(TExecutor& executor, std::unique_ptr<disc::DiscEngine> engine)
    : m_executor(executor), m_engine(engine ? std::move(engine) : makeEngine())
{
    disc::DiscEngine* eng = m_engine.get();
    // Every engine signal restarts this timer; waitForEngine counts the time since the last one to
    // detect a stall.
    m_lastEvent.start();
    QObject::connect(eng, &disc::DiscEngine::writeStatus, eng, [this](const disc::WriteProgress& p) {
        m_lastEvent.restart();
        TExecutor& e = m_executor;
        switch (p.status) {
        case disc::kWriteClosing:
            e.Progress().SetJobText(m_jobName, u"Brennvorgang wird abgeschlossen"_s);
            break;
        case disc::kWriteEndedFailed:
            m_busy = false;
            break;
        case disc::kWriteEndedWell:
            m_busy = false;
            if (m_device)
                m_engine->afterWrite(*m_device);
            break;
        default:
            e.Progress().SetFileProgress(u"-"_s, p.blocksWritten, p.totalBlocks);
        }
        // A cancel noticed in any progress report is passed on to the engine while a write is
        // running.
        if (e.State().abortRequested.load() && m_busy && m_device)
            m_engine->cancelWrite(m_engine->writeProject(), *m_device);
    });
    QObject::connect(eng, &disc::DiscEngine::writeError, eng, [this](int, const disc::WriteError& err) {
        m_lastEvent.restart();
        TExecutor& e = m_executor;
        m_burnFailed = true;
        e.AddProtocolLine(TProtocolLevel::Error,
                          u"Fehler bei Medienerstellung: # "_s + QString::number(err.code) + u", # "_s +
                              QString::number(err.secondCode) + u" ("_s + err.text + u')');
        // A failed burn stops the whole spooler run.
        e.State().abortRequested = true;
        m_busy = false;
    });
    QObject::connect(eng, &disc::DiscEngine::eraseStatus, eng, [this](int, int status, int) {
        m_lastEvent.restart();
        // Intermediate erase reports only keep the stall timer fresh. Only the two end states
        // finish the wait.
        if (status == disc::kEraseEndedWell || status == disc::kEraseEndedFailed) {
            m_eraseFailed = status == disc::kEraseEndedFailed;
            m_busy = false;
        }
    });
    QObject::connect(eng, &disc::DiscEngine::itemAdded, eng, [this](int, const QString&) {
        m_lastEvent.restart();
        // A cancel also stops the write while items are still being added to the project.
        if (m_executor.State().abortRequested.load() && m_device)
            m_engine->cancelWrite(m_engine->writeProject(), *m_device);
    });
}

TOpticalMediumHandler::~TOpticalMediumHandler() = default;

bool TOpticalMediumHandler::PrepareMedium(TTargetContext& c)
{
    TExecutor& e = m_executor;
    m_jobName = c.jobName;
    m_device = nullptr;
    for (int i = 0; i < m_engine->deviceCount(); ++i) {
        disc::DiscDevice* d = m_engine->device(i);
        // Drive letters match case-insensitively; the first usable device on the set's letter is
        // taken.
        if (d && d->driveLetter().toUpper() == c.mediaSet.driveLetter.toUpper() && d->usable()) {
            m_device = d;
            break;
        }
    }
    if (!m_device)
        return false;
    m_engine->readMedium(*m_device, -1);
    m_engine->mediumInformation(*m_device);

    m_engine->readMedium(*m_device, -1);
    const disc::MediumInfo info = m_engine->mediumInformation(*m_device);
    // No disc is inserted.
    if (info.mediumPresent == 0)
        return false;
    if (info.erasable) {
        TExecOptions& o = e.State().options;
        // Asked only once. After "Ja", the confirmation is stored in the settings and in the
        // options, so later checks erase without asking. "Nein" refuses the medium and is logged
        // as an error.
        if (!o.eraseRWConfirmed) {
            const QString question =
                u"Alle vorhandenen Daten auf optischen RW-Medien werden vor jeder Speicherung "
                "von Backup-Archiven vollständig gelöscht und der Datenträger wird neu "
                "formatiert.\r\n\r\nVorgang fortsetzen?"_s;
            if (!e.Messages().AskYesNo(question)) {
                e.AddProtocolLine(TProtocolLevel::Error,
                                  u"Autorisation zum Formatieren von optischen RW-Medien verweigert"_s);
                return false;
            }
            e.Settings().WriteString(u"Info"_s, u"EraseRWConfirmation"_s,
                                     EncodeHexTimeStamp8(platform::Clock::current().now()));
            o.eraseRWConfirmed = true;
            e.AddProtocolLine(TProtocolLevel::History,
                              u"Autorisation zum Formatieren von optischen RW-Medien erteilt"_s);
        }
        e.Progress().SetJobText(c.jobName, u"Medium wird formatiert"_s);
        e.Progress().SetFileProgress(u"-"_s, 0, 0);
        // The erase result is not checked here; readiness follows from the free blocks.
        EraseDisc();
    }
    return m_engine->freeBlocks(*m_device, 0) > 0;
}

void TOpticalMediumHandler::BeforeFirstWait(TTargetContext& c)
{
    CloseDriveTray(c.mediaSet.driveLetter);
    if (hasTray(c.mediaSet.driveLetter))
        Delay(5000);
}

void TOpticalMediumHandler::PauseBeforeRetry(TTargetContext& c)
{
    CloseDriveTray(c.mediaSet.driveLetter);
    // A retry waits 10 s on a drive with a tray and 1 s without one.
    Delay(hasTray(c.mediaSet.driveLetter) ? 10000 : 1000);
}

bool TOpticalMediumHandler::SetUp(TTargetContext& c)
{
    TExecutor& e = m_executor;
    // With no device the pool size is 0, which makes the capacity negative and SetUp fail.
    const qint64 poolSize = m_device ? m_engine->freeBlocks(*m_device, -1) * kBlock : 0;
    e.AddProtocolLine(TProtocolLevel::Other, u"Ermittelte Medienpool-Größe: "_s + FormatSize(poolSize));
    qint64 listChars = 0;
    for (const TListedFile& f : e.State().selectedFiles)
        listChars += f.path.size() + 2; // one line each, CR LF
    // For example, 100000 free blocks give a pool of 204800000 bytes. 1000 selected paths of 48
    // characters give listChars of 50000. The capacity is then 204800000 - 100000 - 524288 =
    // 204175712.
    m_capacity = poolSize - 2 * listChars - kFileSystemReserve;
    // The counters and disc numbering start afresh in every target run.
    m_used = m_charged = 0;
    m_discNumber = 1;
    m_writtenIndex.clear();
    if (m_capacity < 0) {
        e.AddProtocolLine(TProtocolLevel::Error, u"Datenträgerpool konnte nicht errichtet werden"_s);
        return false;
    }
    if (!CreatePoolFolder(c))
        return false;
    c.mediaBase = c.mediumRoot;
    c.finalRoot = QString(c.mediaSet.driveLetter) + u":\\"_s;
    c.multipart = -1; // until a second disc is needed, this is the last
    return true;
}

bool TOpticalMediumHandler::Admit(TTargetContext& c, qint64 size)
{
    TExecutor& e = m_executor;
    const qint64 need = DiscSpaceOf(size);
    // A file that would not fit even on an empty disc is refused outright, without a disc change.
    if (need > m_capacity) {
        e.AddProtocolLine(TProtocolLevel::Error, u"Dateigröße übersteigt Medienkapazität"_s);
        return false;
    }
    if (size > kMaxFileSize) {
        e.AddProtocolLine(TProtocolLevel::Error, u"Dateigröße übersteigt Clustergröße"_s);
        return false;
    }
    // The file does not fit on this disc. The pool is burned as a disc that is not the last, the
    // user inserts the next disc, and the file is charged to the fresh pool. A failed burn, or a
    // next medium that does not become ready, refuses the file.
    if (m_charged + need > m_capacity) {
        e.AddProtocolLine(TProtocolLevel::Other, u"Medienpool-Transfer: "_s + FormatSize(m_used));
        if (!BurnPool(c, false))
            return false;
        e.Messages().ShowMessageBox(u"Bitte legen Sie jetzt den nächsten Datenträger ein."_s);
        if (m_device)
            m_engine->beforeNextDisc(*m_device);
        if (!WaitForMedium(c)) {
            e.AddProtocolLine(TProtocolLevel::Error, u"Nächstes Zielmedium nicht bereit"_s);
            return false;
        }
    }
    // m_used counts raw bytes for the transfer line and for Deliver; m_charged counts
    // block-rounded space against m_capacity.
    m_used += size;
    m_charged += need;
    return true;
}

bool TOpticalMediumHandler::Deliver(TTargetContext& c)
{
    // With an empty pool or after a cancel there is no final burn, and this step does not fail the
    // run.
    if (m_used == 0 || m_executor.State().abortRequested.load())
        return true;
    if (BurnPool(c, true))
        return true;
    c.errorFlag = true;
    return false;
}

void TOpticalMediumHandler::Release(TTargetContext&)
{
    // PrepareMedium looks the device up again in the next target run.
    m_device = nullptr;
}

bool TOpticalMediumHandler::waitForEngine(Wait what)
{
    TExecutor& e = m_executor;
    // The stall timer starts fresh for each wait.
    m_lastEvent.restart();
    QElapsedTimer sinceCancel;
    while (m_busy) {
        // Runs events for 20 ms so the engine's signal handlers can clear m_busy.
        platform::pumpWait(20);
        if (!m_busy)
            break;
        // The first cancel starts the grace timer once and, for a write, asks the engine to stop.
        if (e.State().abortRequested.load() && !sinceCancel.isValid()) {
            sinceCancel.start();
            if (what == Wait::Write && m_device)
                m_engine->cancelWrite(m_engine->writeProject(), *m_device);
        }
        // Erasing cannot be cancelled; neither wait lasts for ever.
        if ((sinceCancel.isValid() && sinceCancel.elapsed() > kCancelGraceMs) ||
            m_lastEvent.elapsed() > kStallMs) {
            // A timeout without a prior cancel is logged like an engine error and cancels the
            // whole run. After a cancel, no line is added.
            if (what == Wait::Write && !e.State().abortRequested.load()) {
                e.AddProtocolLine(TProtocolLevel::Error,
                                  u"Fehler bei Medienerstellung: # 0, # 0 (Zeitüberschreitung)"_s);
                e.State().abortRequested = true;
            }
            // Both flags are set, so either kind of wait reports failure.
            m_burnFailed = m_eraseFailed = true;
            m_busy = false;
        }
    }
    return what == Wait::Write ? !m_burnFailed : !m_eraseFailed;
}

bool TOpticalMediumHandler::EraseDisc()
{
    // A disc that is not erasable needs no erase, so the call counts as success.
    if (!m_device || !m_engine->mediumInformation(*m_device).erasable)
        return true;
    m_busy = true;
    m_eraseFailed = false;
    m_engine->erase(*m_device, -1, m_engine->eraseMode(*m_device));
    return waitForEngine(Wait::Erase);
}

void TOpticalMediumHandler::writePoolIndex(TTargetContext& c)
{
    TExecutor& e = m_executor;
    // Each line carries the number of the disc it went to, as "2\t<source>><relative path>". The
    // context's index is then emptied so the next disc records only its own files.
    for (const TPoolEntry& entry : c.poolIndex)
        m_writtenIndex.append(QString::number(m_discNumber) + u'\t' + entry.source + u'>' +
                              entry.relativePath);
    c.poolIndex.clear();
    const QString path = c.ArchiveFolderPhysical() + PoolIndexName;
    QSaveFile file(platform::toNativePath(path));
    // The text starts with the UTF-8 byte-order mark. The file is rewritten whole for each disc
    // and holds the lines of all discs so far.
    QByteArray text("\xEF\xBB\xBF");
    for (const QString& line : std::as_const(m_writtenIndex))
        text += line.toUtf8() + "\r\n";
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous index in
    // place.
    if (!QDir().mkpath(QFileInfo(file.fileName()).path()) || !file.open(QIODevice::WriteOnly) ||
        file.write(text) != text.size() || !file.commit()) {
        e.AddProtocolLine(TProtocolLevel::Error, u"Pool-Index konnte nicht geschrieben werden: "_s + path);
    }
}

void TOpticalMediumHandler::addPoolFolderIcons(TTargetContext& c)
{
    TExecutor& e = m_executor;
    const TRunState& s = e.State();
    const QString category =
        s.options.categoryGrouping && c.category >= 0 && c.category < s.categoryNames.size()
            ? s.categoryNames.at(c.category) + u'\\'
            : QString();
    // An alternate target path has no media, user or category folders.
    if (c.relativeFolder != RelativeTargetFolder(c.mediaSet.folder, s.userFolder, category, false, QString()))
        return;
    TTargetFolders folders = TargetFolderChain(c.mediaBase, c.mediaSet.folder, s.userFolder, category);
    folders.category = c.category;
    folders.archiveFolder = c.ArchiveFolderPhysical();
    AddTargetFolderIcons(e, folders);
}

bool TOpticalMediumHandler::BurnPool(TTargetContext& c, bool lastDisc)
{
    TExecutor& e = m_executor;
    TRunState& s = e.State();
    e.FlushProtocol();
    // Formats 1 and 4 get no restore header or pool index. For the other formats, multipart is the
    // disc number, negated on the last disc: the final burn of disc 2 writes -2.
    if (c.format != 1 && c.format != 4) {
        c.multipart = lastDisc ? -m_discNumber : m_discNumber;
        WriteRestoreHeader(c);
        writePoolIndex(c);
    }
    addPoolFolderIcons(c);

    QString label = c.jobName;
    // From disc 2 on, the label is cut to 27 characters before " #n" is added. A 40-character job
    // name on disc 3 gives a 30-character label.
    if (m_discNumber >= 2)
        label = label.left(27) + u" #"_s + QString::number(m_discNumber);
    e.AddProtocolLine(TProtocolLevel::History,
                      u"Erstellung des Zielmediums wird gestartet: \""_s + label + u'"');

    const QString poolNative = platform::toNativePath(c.poolFolder);
    disc::WriteProject& project = m_engine->writeProject();
    project.clearLayout();
    // The whole content of the pool goes to the disc root.
    project.addFolderContent(poolNative + u"*.*"_s, u"\\"_s);
    project.setVolumeLabel(label);
    project.setTempFolder(platform::toNativePath(s.options.tempPath));
    m_burnFailed = false;
    e.Progress().SetJobText(c.jobName, u"Medium wird erstellt"_s);
    e.Progress().SetFileProgress(u"-"_s, 0, 0);

    if (!m_device || !m_engine->startWrite(project, *m_device)) {
        e.AddProtocolLine(TProtocolLevel::Error, u"Fehler beim Initiieren der Zielmedium-Erstellung"_s);
        return false;
    }
    m_busy = true;
    s.burnInProgress = true;
    // A cancel during the write counts as failure even if the engine reported success.
    const bool ok = waitForEngine(Wait::Write) && !s.abortRequested.load();
    s.burnInProgress = false;

    if (m_device)
        m_engine->afterWrite(*m_device);
    m_used = m_charged = 0;
    ++m_discNumber;
    // The next disc counts as the last until Admit needs another.
    c.multipart = -m_discNumber;
    // The pool starts empty for the next disc; the folder stays in the
    // clean-up list, the writers make it again.
    QDir(poolNative).removeRecursively();
    ResetTargetFolderCache();
    return ok;
}

} // namespace cv
