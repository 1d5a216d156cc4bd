#include "executor/target/targetrecords.h"

#include "executor/run/executor.h"
#include "executor/target/targetrun_context.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "platform/clock.h"
#include "support/foundation.h"
#include "support/quickdatabase.h"

using namespace Qt::StringLiterals;

namespace cv {

namespace {

void writeRunState(TTargetContext& c, const QDateTime& end, qint64 durationMs, int selected)
{
    TExecutor& e = c.executor;
    const TRunState& s = e.State();
    if (s.savedFiles.isEmpty() && s.errorCount == selected)
        return;
    const QString section = TargetSection(c.target);
    if (c.extension == 2 && s.savedFiles.isEmpty()) {
        const int counter = c.job.ReadInteger(section, jobkey::ExecCounter, 0);
        if (counter >= 2)
            c.job.WriteInteger(section, jobkey::ExecCounter, counter - 1);
    }
    TRunResult r;
    r.executed = end;
    // Cut down to its second: a file changed later in the start second must
    // count as newer next time.
    r.fileScanTime = c.jobStart.addMSecs(-c.jobStart.time().msec());
    r.fileCount = selected;
    r.errorCount = s.errorCount;
    r.pathToRestore = c.archiveFolder;
    r.durationMs = durationMs;
    for (const QString& sec : {QString(jobsec::General), section}) {
        // A failed file must count as newer again next time: with errors the
        // scan time stays where it was.
        const QString oldScan = c.job.ReadString(sec, jobkey::FileScanTime);
        WriteRunResult(c.job, sec, r);
        if (s.errorCount > 0)
            c.job.WriteString(sec, jobkey::FileScanTime, oldScan.isEmpty() ? u"00000000"_s : oldScan);
        c.job.WriteBool(sec, jobkey::ForceExecution, false);
    }
    e.Settings().WriteString(MediaSetSection(c.target), QString(mediaset::LastUsage),
                             EncodeHexTimeStamp(end));
}

bool saveVersionStore(TExecutor& e)
{
    const TRunState& s = e.State();
    TQuickDatabase* store = s.versionStore;
    if (!store || !store->IsOpen() || !store->Modified() || store->Save())
        return true;
    e.AddLastSystemError();
    e.AddProtocolLine(TProtocolLevel::Error,
                      u"Beim Schreiben der Protokolldaten ist ein Fehler aufgetreten ("_s +
                          QString::number(store->LastError()) + u')');
    return false;
}

} // namespace

bool RecordTargetRun(TTargetContext& c, const QDateTime& runStart)
{
    TExecutor& e = c.executor;
    TRunState& s = e.State();
    const QDateTime end = platform::Clock::current().now();
    const qint64 duration = qMax<qint64>(0, runStart.msecsTo(end));
    const int selected = int(s.selectedFiles.size());
    bool recorded = true;
    if (!s.savedFiles.isEmpty()) {
        const QString id = e.GetArchiveId(c.archiveFolder);
        recorded = !id.isEmpty();
        if (recorded) {
            recorded = e.WriteArchiveIndexEntry(id, c.jobName, duration, c.mode, s.errorCount, selected,
                                                c.category, c.format, c.target, c.jobStart);
            e.RecordFileVersions(id, !c.noFileReport);
        }
    }
    // The version records are on disk before the job file names the new scan
    // time, and never before the copies they describe: a crash in between
    // only copies the changed files once more. A failed save keeps the old
    // scan time for the same reason.
    if (!recorded) {
        e.AddLastSystemError();
        e.AddProtocolLine(TProtocolLevel::Error,
                          u"Beim Schreiben der Protokolldaten ist ein Fehler aufgetreten (Index.dat)"_s);
    }
    const bool saved = saveVersionStore(e) && recorded;
    if (!saved)
        ++s.errorCount;
    e.WriteSummaryLines(selected, duration, c.archiveFolder);
    writeRunState(c, end, duration, selected);
    return saved;
}

void RecordStoppedCopies(TTargetContext& c)
{
    TExecutor& e = c.executor;
    const int type = c.mediaSet.mediaType;
    const bool inPlace = type == mtHardDisk || type == mtRemovable || type == mtNetwork;
    const bool copyTree = c.format == 2 || c.format == 5;
    if (!inPlace || !copyTree || c.noFileReport || e.State().savedFiles.isEmpty())
        return;
    const QString id = e.GetArchiveId(c.archiveFolder);
    if (id.isEmpty())
        return;
    e.RecordFileVersions(id, true);
    saveVersionStore(e);
}

} // namespace cv
