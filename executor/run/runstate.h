#pragma once

#include "jobmodel/mediaset.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace cv {

class TQuickDatabase;

// Run modes, chosen from the first command-line argument.
enum TRunMode : int {
    rmNone = 0,
    rmSpooler = 1,       // "/11"
    rmAdvisorPass = 2,   // "/12"
    rmCatchUp = 3,       // "/16"
    rmAdvisorQuery = 4,  // "/17"
    rmTestMail = 5,      // "/18"
    rmRestorePoint = 6,  // "/19"
    rmExecJob = 7,       // "/EXECJOB"
};

// Exact, case-sensitive comparison; anything else is rmNone.
TRunMode RunModeFromArgument(const QString& argument);

// A file of the current job's selection or of the target run's saved list.
struct TListedFile
{
    QString path;
    qint64 value = 0; // what the owning list keeps per entry (size, flags)
    // The source as the collection's walk found it, so that a copy decision
    // need not stat it again; size -1: not known.
    qint64 size = -1;
    qint64 lastWriteNs = 0; // mtime, nanoseconds since 1970 (UTC)
};

// A file saved by the current target run, in saving order.
struct TSavedFile
{
    QString sourcePath;
    // Its version record is made of these two when it is recorded: as text
    // it would cost more than the path for each of 100,000 files.
    quint64 fileTime = 0; // last write, FILETIME
    qint64 size = 0;
};

// The options of the settings store as the executor uses them.
struct TExecOptions
{
    bool highPrio = true;
    bool progressEx = true;
    bool userGrouping = true;
    bool categoryGrouping = true;
    bool addFolderIcons = true;
    bool showShutdownScreen = true;
    int finishSound = 10;            // minutes
    int userPromptTimeOut = 120000;  // milliseconds, at least 15000
    int mirrorCleanupDelay = -1;     // days; -1 = clean-up off
    int emailReportLevel = -1;       // -1 = no e-mail report
    int maxErrorFiles = 50;          // percent
    QString encryptionPassword;      // empty = none; the cipher makes it 8-bit (FileKeyOfPassword)
    bool eraseRWConfirmed = false;
    QString dataPath;                // Windows form, one trailing "\"
    QString tempPath;                // Windows form, one trailing "\"
};

// The executor's state for the whole process. Owned by TExecutor; the mode
// routines of later stages work on it.
struct TRunState
{
    TRunMode runMode = rmNone;
    QStringList arguments; // after the program name
    TExecOptions options;

    QString jobFolder; // dataPath + "Config\"
    TMediaTable mediaTable;
    QStringList categoryNames;
    QString todayText;      // "2013-05-02", the protocol day
    QString userFolder;     // cleaned user name + "\", or empty
    QString appDataPath, localAppDataPath, profilePath; // Windows form, "\" at the end
    QString computerName, userName, systemId, programVersion;
    bool adminRights = false;
    int osMajorVersion = 0; // 0 = none
    QString encipheredEngineKey; // the decoded constant kept for the file cipher

    QList<TListedFile> selectedFiles;
    QList<TSavedFile> savedFiles;
    QStringList cleanupFolders;
    QStringList runReport;
    int targetsPlanned = 0;
    int targetsDone = 0;
    int errorCount = 0;
    qint64 savedBytes = 0;

    // Written by the signal watcher and read between steps.
    std::atomic_bool abortRequested{false};
    bool busy = false;
    bool shutdownMode = false;
    bool anyTargetFailed = false;
    bool progressWindowFailed = false;
    bool burnInProgress = false;
    int lastNotifiedPercent = 0;
    QString lastCreatedFolder;
    QString lastProcessedFile;
    bool finished = false;

    // The file version store while a spooler run has it open (not owned).
    TQuickDatabase* versionStore = nullptr;
};

} // namespace cv
