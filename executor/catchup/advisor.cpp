/*
 * Finds the jobs whose files changed since their last scan, and either queues them or answers a
 * query with them. AdvisorPass lists the job files and takes each one's reference time from
 * AdvisorReferenceTime. It skips ignored jobs and, in a query, jobs of other categories, and calls
 * CollectFiles in advisor mode for the rest. In run mode rmAdvisorPass the due jobs become spooler
 * entries and the spooler may run. Otherwise they are written as recommendations with the caller's
 * token, followed by an answer notification. The run state's abortRequested flag, checked between
 * jobs and inside the walks, ends the pass early.
 */
#include "executor/catchup/advisor.h"

#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/spooler/spooler.h"
#include "jobmodel/filecollection.h"
#include "jobmodel/folderwalk.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/paths.h"

#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv {

int AdvisorCategoryFilter(const QString& argument)
{
    // Only ASCII digits pass, so "-3", "+3" or " 3" give -1; toInt still fails on overflow, so
    // "99999999999" gives -1, while "007" gives 7.
    if (argument.isEmpty() ||
        !std::all_of(argument.cbegin(), argument.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return -1;
    bool ok = false;
    const int category = argument.toInt(&ok);
    return ok ? category : -1;
}

QStringList AdvisorJobFiles(const QString& jobFolder)
{
    const QString native = platform::toNativePath(jobFolder);
    // A folder without a native path yields no files.
    if (native.isEmpty())
        return {};
    QString folder = jobFolder;
    // Paths are built in Windows form: "C:\Jobs" gives "C:\Jobs\Daily.cvj".
    if (!folder.endsWith(u'\\'))
        folder += u'\\';
    QStringList files;
    // Unsorted: the order in which the file system lists the folder.
    QDirIterator it(native, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // A name that is only the extension has no job name, and entries that are not regular
        // files are left out.
        if (!name.endsWith(QString(JobFileExtension), Qt::CaseSensitive) ||
            name.size() == JobFileExtension.size() || name.contains(u'\\') || !it.fileInfo().isFile())
            continue;
        files.append(folder + name);
    }
    return files;
}

QDateTime AdvisorReferenceTime(const TIniFile& job)
{
    // Forced or failed jobs get no reference time, which makes them due without comparing any
    // files.
    if (job.ReadBool(jobsec::General, jobkey::ForceExecution, false) ||
        job.ReadInteger(jobsec::General, jobkey::ErrorCount, 0) > 0)
        return {};
    return DecodeHexTimeStamp(job.ReadString(jobsec::General, jobkey::FileScanTime));
}

TAdvisor::TAdvisor(std::unique_ptr<TSpoolerRoutine> spooler) : m_spooler(std::move(spooler))
{
    // Without an injected spooler routine, the program's own TSpooler runs the queue.
    if (!m_spooler)
        m_spooler = std::make_unique<TSpooler>();
}

TAdvisor::~TAdvisor() = default;

void TAdvisor::AdvisorPass(TExecutor& e)
{
    TRunState& s = e.State();
    TFoundation& settings = e.Settings();
    const bool queueing = s.runMode == rmAdvisorPass;
    const QString token = s.arguments.value(1);

    // 1-2: the query ("/17") neither reads nor sets the presence flags.
    int filter = -1;
    bool progressShown = false;
    // Only a queueing pass sets the presence flag, and it shows progress only when no spooler is
    // present.
    if (queueing) {
        e.SetPresence(TPresence::Advisor, true);
        if (!SpoolerPresent(settings)) {
            e.Progress().ShowProgress();
            progressShown = true;
        }
    } else {
        // The query takes its category from the third argument; the token in the second goes with
        // each recommendation.
        filter = AdvisorCategoryFilter(s.arguments.value(2));
    }

    // 3: events run during the walks; a stop request ends them.
    TCollectHooks hooks;
    // Keeps events flowing during long walks, and cancels both the file collection and the folder
    // walks once a stop is requested.
    hooks.progress = [&e, &s](qint64, const QString&) {
        e.ProcessEvents();
        if (s.abortRequested) {
            CancelFileCollection();
            CancelFolderWalks();
        }
    };

    // 4-5
    QStringList due;
    for (const QString& jobFile : AdvisorJobFiles(s.jobFolder)) {
        QDateTime reference;
        bool skip = false;
        {
            // The job's settings object lives only in this block, so it is destroyed before
            // CollectFiles is called for the same job file.
            const TIniFile job(jobFile);
            reference = AdvisorReferenceTime(job);
            skip = job.ReadBool(jobsec::General, jobkey::IgnoreAdvisor, false);
            if (!skip && filter >= 0 && job.ReadInteger(jobsec::General, jobkey::Category, -1) != filter)
                skip = true;
        }
        if (!skip) {
            if (queueing)
                e.Progress().SetJobText(JobNameFromPath(jobFile), u"wird geprüft"_s);
            bool isDue = !reference.isValid();
            if (!isDue) {
                TCollectResult unused;
                // A false result from CollectFiles in advisor mode marks the job due; the
                // collected files are discarded.
                isDue = !CollectFiles(jobFile, cmAdvisor, unused, reference, hooks);
            }
            if (isDue)
                due.append(jobFile);
        }
        e.ProcessEvents();
        // Also the query stops: a signal ends it, and its answer is not
        // written then.
        if (s.abortRequested)
            break;
    }

    // 6-7
    if (!queueing)
        ClearAdvisorAnswer(settings);
    // A query clears its previous answer even when stopped, so a stopped query leaves an empty
    // answer yet still sends its notification.
    bool added = false;
    if (!s.abortRequested) {
        const QDateTime now = platform::Clock::current().now();
        for (const QString& jobFile : std::as_const(due)) {
            if (queueing) {
                // All entries share one time stamp; added records whether any call reported a new
                // entry.
                if (AddSpoolerEntry(settings, jobFile, stAdvisor, AllTargetsMask, now))
                    added = true;
                e.ProcessEvents();
            } else {
                WriteAdvisorRecommendation(settings, JobNameFromPath(jobFile), token);
            }
        }
    }

    // 9
    if (!queueing) {
        // A query ends here without touching the presence flag or progress.
        e.Notify(ncAdvisorAnswer);
        return;
    }

    // 8: entries queued earlier by anyone count too; a cancelled pass
    // starts nothing.
    const bool wanted = !s.abortRequested && (added || CountQueuedJobs(settings) > 0);
    // The presence flag is cleared before the spooler may run; progress shown at the start is
    // hidden unless the spooler run follows.
    e.SetPresence(TPresence::Advisor, false);
    if (wanted && !SpoolerPresent(settings)) {
        m_spooler->SpoolerRun(e);
    } else if (progressShown) {
        e.Progress().HideProgress();
    }
}

} // namespace cv
