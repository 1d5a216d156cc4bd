#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace cv {

class TExecutor;
struct TRunState;
struct TTargetContext;

// What one medium family does for a target run: readiness, the place the
// writers write to, admission of each file or archive, the final delivery
// and the release at the end. Local media (hard disk, removable, network)
// are written directly; optical and FTP media are written into a media pool
// (a "$" folder below TempPath) first.
//
// Order in the target run: BeforeFirstWait, WaitForMedium (PrepareMedium,
// question, PauseBeforeRetry ...), SetUp, the writers (Admit before each
// file or archive enters the pool, then RecordPoolEntry), Deliver, Release,
// then the pool folders of CleanupFolders are deleted.
class TMediumHandler
{
public:
    virtual ~TMediumHandler() = default;

    // One readiness check, without asking anybody.
    virtual bool PrepareMedium(TTargetContext& context) = 0;
    // Before the first readiness check (optical: close the tray, pause).
    virtual void BeforeFirstWait(TTargetContext&) {}
    // After the user answered "Ja" to the not-ready question, before the
    // next check. Default: one second with events running.
    virtual void PauseBeforeRetry(TTargetContext& context);

    // After the medium is ready: free-space or pool-size line, pool folder,
    // and the context's mediumRoot, finalRoot and mediaBase. False ends the
    // target run as failed (its protocol line is written).
    virtual bool SetUp(TTargetContext& context) = 0;

    // Last-write time of a file an earlier backup left on the medium (the
    // rotation of name suffixes compares them); physical path in Windows
    // form. nullopt: not there. Default: the local file.
    virtual std::optional<QDateTime> EarlierBackupTime(TTargetContext& context, const QString& physicalPath);

    // Called before a file (copy formats, its source size) or an archive
    // (ZIP formats, its size) enters the pool. False: it must not enter;
    // the handler wrote the protocol line. Copy formats then stop the run
    // (stop flag); ZIP formats set the error flag and AbortRequested.
    virtual bool Admit(TTargetContext&, qint64 /*size*/) { return true; }
    // Copy formats, before Admit: false drops the file (neither copied nor
    // listed, not counted) after the handler's protocol line.
    virtual bool AcceptsPath(TTargetContext&, const QString& /*source*/, const QString& /*target*/) { return true; }
    // ZIP archives are written outside the pool and moved in after Admit,
    // so their size is known before they are admitted.
    virtual bool StagesArchives() const { return false; }
    // Copies whose target folder plus source path reach 240 characters get
    // a short name (4 hex digits + extension).
    virtual bool ShortNames() const { return false; }

    // After writing (not when cancelled): upload, last burn. The handler
    // sets the context's error or stop flag. False: the target run ends at
    // once (failed, or cancelled when AbortRequested or the stop flag is
    // set), without statistics or keys.
    virtual bool Deliver(TTargetContext&) { return true; }

    // End of every target run, successful or not, before FinalCommand:
    // close connections, release devices. Errors are ignored.
    virtual void Release(TTargetContext&) {}
};

// The handler for a media type; nullptr for a type this build cannot
// write (the target run refuses it).
std::unique_ptr<TMediumHandler> MakeMediumHandler(TExecutor& executor, int mediaType);

// WaitForMedium of the target run: checks until ready, asks the timed
// yes/no question after every failed check. "Nein", the time-out or a
// cancel give false.
bool WaitForMedium(TTargetContext& context);

// Pooled media: creates the pool folder TempPath + "$" + DOS date-time (8
// hex digits) + milliseconds (3 digits), enters it into CleanupFolders and
// sets poolFolder, poolPrefixLength and mediumRoot. False after the
// protocol line when it cannot be created.
bool CreatePoolFolder(TTargetContext& context);

// Pool index: the writers record every file or archive placed in the pool
// (source path > path relative to the pool folder). Nothing happens for
// media that are not pooled.
void RecordPoolEntry(TTargetContext& context, const QString& sourcePath, const QString& physicalPath);
// The index as text lines "source>relative path".
QStringList PoolIndexLines(const TTargetContext& context);
// Sources recorded for a pool file (relative path, "\" separators).
QStringList PoolSourcesOf(const TTargetContext& context, const QString& relativePath);

// Where a ZIP archive is written: its place in the pool, or a staging path
// outside the pool when the handler stages archives.
QString ArchiveWritePath(TTargetContext& context, const QString& archivePath);
enum class TPlacement {
    Placed,      // in its place (or nothing was written)
    NotAdmitted, // Admit refused it: error flag and AbortRequested
    Failed,      // could not be moved: the archive failed
};
// Brings a staged archive into the pool: Admit with its size, then the
// move. The staged archive is deleted when it does not get there; protocol
// lines are written. Placed at once when writePath is the archive's place.
TPlacement PlaceArchive(TTargetContext& context, const QString& writePath, const QString& archivePath);

// Takes the sources out of SavedFiles (and their sizes out of SavedBytes),
// so that they are neither indexed nor versioned; the number removed.
int ForgetSavedFiles(TRunState& state, const QStringList& sources);

// Deletes the media pool folders of the clean-up list (those whose path
// holds "$"); a folder that cannot be deleted stays listed.
void RemovePoolFolders(TExecutor& executor);

} // namespace cv
