#pragma once

#include "jobmodel/inifile.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace cv {

struct TMediaSet;

// A job is one job file "<job name>.cvj" in the job folder (jobFolder() of
// support/apppaths.h). Paths here are in Windows form; the job folder ends
// with "\". The job name comes from JobNameFromPath (spooler.h).

inline constexpr QLatin1StringView JobFileExtension{".cvj"};
inline constexpr QLatin1StringView NotesFileExtension{".cvn"};
inline constexpr int TargetCount = 5;

namespace jobsec {
inline constexpr QLatin1StringView General{"General"};
inline constexpr QLatin1StringView Files{"Files"};
inline constexpr QLatin1StringView FileTypes{"FileTypes"};
inline constexpr QLatin1StringView Folder{"Folder"};
inline constexpr QLatin1StringView Drives{"Drives"};
inline constexpr QLatin1StringView Batch{"Batch"};
} // namespace jobsec

namespace jobkey {
// [General]
inline constexpr QLatin1StringView Category{"Category"};
inline constexpr QLatin1StringView IgnoreAdvisor{"IgnoreAdvisor"};
inline constexpr QLatin1StringView IgnoreExclusions{"IgnoreExclusions"};
inline constexpr QLatin1StringView NoFileReport{"NoFileReport"};
inline constexpr QLatin1StringView HandleOutlook{"HandleOutlook"};
inline constexpr QLatin1StringView CheckImport{"CheckImport"};
inline constexpr QLatin1StringView ForceExecution{"ForceExecution"};
inline constexpr QLatin1StringView DisableAutoCleanup{"DisableAutoCleanup"};
// Run results, in [General] and in every target section.
inline constexpr QLatin1StringView Executed{"Executed"};
inline constexpr QLatin1StringView FileScanTime{"FileScanTime"};
inline constexpr QLatin1StringView FileCount{"FileCount"};
inline constexpr QLatin1StringView ErrorCount{"ErrorCount"};
inline constexpr QLatin1StringView PathToRestore{"PathToRestore"};
inline constexpr QLatin1StringView ExecDuration{"ExecDuration"};
// [Batch]
inline constexpr QLatin1StringView StartCommand{"StartCommand"};
inline constexpr QLatin1StringView Wait{"Wait"};
inline constexpr QLatin1StringView FinalCommand{"FinalCommand"};
// [Target#n]
inline constexpr QLatin1StringView Enabled{"Enabled"};
inline constexpr QLatin1StringView Format{"Format"};
inline constexpr QLatin1StringView Mode{"Mode"};
inline constexpr QLatin1StringView Extension{"Extension"};
inline constexpr QLatin1StringView Compression{"Compression"};
inline constexpr QLatin1StringView UserPrompt{"UserPrompt"};
inline constexpr QLatin1StringView ForceAlternatePath{"ForceAlternatePath"};
inline constexpr QLatin1StringView AlternatePath{"AlternatePath"};
inline constexpr QLatin1StringView SchedulePreset{"SchedulePreset"};
inline constexpr QLatin1StringView ScheduleStartup{"ScheduleStartup"};
inline constexpr QLatin1StringView ScheduleOnTime{"ScheduleOnTime"};
inline constexpr QLatin1StringView ScheduleShutdown{"ScheduleShutdown"};
inline constexpr QLatin1StringView ScheduleTimeRepeat{"ScheduleTimeRepeat"};
inline constexpr QLatin1StringView ScheduleTimeValue{"ScheduleTimeValue"};
inline constexpr QLatin1StringView ExecCounter{"ExecCounter"};
inline constexpr QLatin1StringView NextExecDate{"NextExecDate"};
} // namespace jobkey

// Default of a missing ScheduleTimeValue in every reader.
inline constexpr QLatin1StringView DefaultScheduleTime{"0C0000"};

// "Target#1" ... "Target#5".
QString TargetSection(int target);

QString JobFilePath(const QString& jobFolder, const QString& jobName);
// The notes file beside a job file: same folder, job name + ".cvn".
QString NotesFilePath(const QString& jobPath);

// A new job file holds the single line "[General]"; an existing file is
// left untouched.
IniStatus CreateJobFile(const QString& jobPath);

// At least 5 and fewer than 260 characters, no character below 32 nor one
// of " * / < > ? |, and a file name that does not begin with ".".
bool IsValidJobPath(const QString& jobPath);

// Why a job file cannot be run: it could not be read (a FIFO, a device,
// too large, no permission), or it holds no section at all, which no job
// file the product writes does (binary garbage, an emptied file). Empty
// for a usable job.
QString JobFileDefect(const TIniFile& job);

// Every regular file directly in the job folder whose name ends in ".cvj"
// (exact case: a job is opened as folder + name + ".cvj", so "X.CVJ" could
// never be opened by its name). Sorted by name without regard to case.
QStringList ListJobFiles(const QString& jobFolder);

// The nine run-state keys; a key is one when its name begins with one of
// them (without regard to case).
QStringList RunStateKeys();
bool IsRunStateKey(QStringView key);
void DropRunState(IniDocument& doc, QStringView section);
void DropRunState(TIniFile& file, QAnyStringView section);

// Byte copy of a job without its run state (every section) and without its
// notes. Refuses to replace an existing file unless `replaceExisting`, which
// swaps the new content in with one atomic write.
IniStatus CopyJobFile(const QString& sourcePath, const QString& targetPath, bool replaceExisting = false);
// Copies the entries of the named sections from another job file, leaving
// out run-state keys; the caller flushes `target`.
void ImportJobSections(const QString& sourcePath, TIniFile& target, const QStringList& sections);

// Renames a job file together with its notes file. Refuses when a job file
// of the new name exists; an orphaned notes file of the new name (its job
// was deleted) is replaced.
IniStatus RenameJobFile(const QString& oldPath, const QString& newPath);

// Notes: UTF-8 with byte-order mark. Reading accepts a file without mark;
// a missing file is empty text. Writing empty text deletes the file.
QString ReadJobNotes(const QString& jobPath);
IniStatus WriteJobNotes(const QString& jobPath, const QString& text);

// The settings of target n as the executor and the job page use them.
struct TTargetSettings
{
    int target = 0;
    bool switchedOn = false; // the job's own Enabled
    bool takesPart = false;  // switched on and media set n enabled
    int format = 1;          // Format, Mode, Compression: the job's value,
    int mode = 1;            // else the media set's current one
    int compression = 2;
    int extension = 0;
    bool ignoreAdvisor = false;
    bool userPrompt = false;
    bool forceAlternatePath = false;
    QString alternatePath;
    bool forceExecution = false;
    int execCounter = 0;
};
TTargetSettings ReadTargetSettings(const TIniFile& job, int target, const TMediaSet& mediaSet);

// The results the executor writes after a run, in [General] or a target section.
struct TRunResult
{
    QDateTime executed;     // invalid = never
    QDateTime fileScanTime; // invalid = never
    int fileCount = 0;
    int errorCount = 0;
    QString pathToRestore;
    std::optional<qint64> durationMs;
};
TRunResult ReadRunResult(const TIniFile& job, QAnyStringView section);
void WriteRunResult(TIniFile& job, QAnyStringView section, const TRunResult& result);

} // namespace cv
