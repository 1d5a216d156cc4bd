/*
 * Job-file helpers built on TIniFile and IniDocument: building and checking paths, listing a job
 * folder, copying, importing and renaming jobs, notes files, and reading or writing a target's
 * settings and a run's results. Copies go through TIniFile::Transact, so the target is rewritten
 * under its lock. Imports and run results are gathered in a TIniFile object and reach the disk
 * only when that object writes. Run-state keys are dropped whenever a job is copied or imported,
 * so the new job starts without the old one's execution history.
 */
#include "jobmodel/jobfile.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "support/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// IsRunStateKey matches these as case-insensitive prefixes, so "executed" and "ExecCounter2" both
// count as run state.
constexpr std::array<QStringView, 9> kRunStateKeys{u"Executed",     u"FileScanTime", u"ErrorCount",
                                                   u"ForceExecution", u"FileCount",  u"ExecCounter",
                                                   u"PathToRestore", u"ExecDuration", u"DisableAutoCleanup"};

IniStatus failure(const QString& message)
{
    return {false, message};
}

// Keeps everything up to and including the last backslash after turning "/" into "\":
// "C:/Jobs/a.cvj" gives "C:\Jobs\". With no separator at all, lastIndexOf gives -1 and the result
// is empty.
QString folderOf(const QString& windowsPath)
{
    QString p = windowsPath;
    p.replace(u'/', u'\\');
    return p.left(p.lastIndexOf(u'\\') + 1);
}

} // namespace

QString TargetSection(int target)
{
    return u"Target#"_s + QString::number(target);
}

QString JobFilePath(const QString& jobFolder, const QString& jobName)
{
    return jobFolder + jobName + JobFileExtension;
}

QString NotesFilePath(const QString& jobPath)
{
    return folderOf(jobPath) + JobNameFromPath(jobPath) + NotesFileExtension;
}

IniStatus CreateJobFile(const QString& jobPath)
{
    return TIniFile::CreateFile(jobPath, jobsec::General);
}

bool IsValidJobPath(const QString& jobPath)
{
    if (jobPath.size() < 5 || jobPath.size() >= 260)
        return false;
    for (QChar c : jobPath) {
        if (c.unicode() < 32 || QStringView(u"\"*/<>?|").contains(c))
            return false;
    }
    // Without a backslash the index is -1 + 1 = 0, and the whole path is checked as the name.
    const QStringView name = QStringView(jobPath).mid(jobPath.lastIndexOf(u'\\') + 1);
    return !name.startsWith(u'.');
}

// An empty result means the job is usable. A read error is reported first, and a file without any
// section counts as empty or damaged.
QString JobFileDefect(const TIniFile& job)
{
    const QString unreadable = job.ReadError();
    if (!unreadable.isEmpty())
        return unreadable;
    if (job.ReadSections().isEmpty())
        return u"Die Auftragsdatei ist leer oder beschädigt."_s;
    return {};
}

QStringList ListJobFiles(const QString& jobFolder)
{
    const QString native = TIniFile::toNative(jobFolder);
    if (native.isEmpty())
        return {};
    QStringList names;
    const QFileInfoList infos = QDir(native).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : infos) {
        // Keeps only file entries whose name ends exactly, case included, with the job extension.
        if (fi.fileName().endsWith(QString(JobFileExtension), Qt::CaseSensitive) && fi.isFile())
            names.append(fi.fileName());
    }
    // Orders names without regard to case and breaks ties by code unit, so "A.cvj" and "a.cvj"
    // always come out in the same order, with "A.cvj" first.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    QStringList out;
    QString folder = jobFolder;
    // Appends a separator in the path's own style: "/" for native paths starting with "/", "\"
    // otherwise.
    if (!folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += folder.startsWith(u'/') ? u'/' : u'\\';
    for (const QString& n : std::as_const(names))
        out.append(folder + n);
    return out;
}

QStringList RunStateKeys()
{
    QStringList out;
    for (QStringView k : kRunStateKeys)
        out.append(k.toString());
    return out;
}

bool IsRunStateKey(QStringView key)
{
    for (QStringView k : kRunStateKeys) {
        if (key.startsWith(k, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void DropRunState(IniDocument& doc, QStringView section)
{
    // The key list is copied before any removal, so removing keys does not disturb the loop.
    const QStringList keys = doc.keys(section);
    for (const QString& k : keys) {
        if (IsRunStateKey(k))
            doc.removeKey(section, k);
    }
}

void DropRunState(TIniFile& file, QAnyStringView section)
{
    const QStringList keys = file.ReadSection(section);
    for (const QString& k : keys) {
        if (IsRunStateKey(k))
            file.DeleteKey(section, k);
    }
}

IniStatus CopyJobFile(const QString& sourcePath, const QString& targetPath, bool replaceExisting)
{
    QByteArray bytes;
    if (const FileReadResult r = ReadRegularFile(TIniFile::toNative(sourcePath), IniFileLimit, bytes); !r)
        return failure(u"Auftrag kann nicht gelesen werden: "_s + sourcePath + u" ("_s + r.message + u')');
    bool existed = false;
    // Runs under the target's lock. An existing target without replaceExisting returns false,
    // which leaves it untouched. Otherwise the parsed source replaces the whole content, stripped
    // of run state in every section.
    const IniStatus st = TIniFile::Transact(targetPath, [&](IniDocument& doc, bool exists) {
        if (exists && !replaceExisting) {
            existed = true;
            return false;
        }
        doc = IniDocument::parse(bytes);
        const QStringList sections = doc.sections();
        for (const QString& s : sections)
            DropRunState(doc, s);
        // Transact creates no missing file for an empty document, so a General section is added to
        // make the copy exist.
        if (doc.isEmpty())
            doc.addSection(QString(jobsec::General));
        return true;
    });
    // Transact succeeded without writing, so the refusal is turned into a failure here.
    if (st && existed)
        return failure(u"Auftrag existiert bereits: "_s + targetPath);
    return st;
}

void ImportJobSections(const QString& sourcePath, TIniFile& target, const QStringList& sections)
{
    const TIniFile source(sourcePath);
    for (const QString& section : sections) {
        const auto entries = source.ReadSectionValues(section);
        // Entries pass through WriteString, which silently skips names it rejects. They stay
        // gathered in the target until it writes.
        for (const auto& [key, value] : entries) {
            if (!IsRunStateKey(key))
                target.WriteString(section, key, value);
        }
    }
}

IniStatus RenameJobFile(const QString& oldPath, const QString& newPath)
{
    const QString from = TIniFile::toNative(oldPath);
    const QString to = TIniFile::toNative(newPath);
    if (from.isEmpty() || to.isEmpty())
        return failure(u"Pfad ohne Laufwerkszuordnung"_s);
    // No-replace rename: another job of that name must never be overwritten.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE)
        != 0) {
        return failure(u"Auftrag kann nicht umbenannt werden: "_s + QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Notes are moved only when present. If this step fails, the job file has already been
    // renamed.
    const QString notesFrom = TIniFile::toNative(NotesFilePath(oldPath));
    const QString notesTo = TIniFile::toNative(NotesFilePath(newPath));
    if (QFileInfo::exists(notesFrom)
        && std::rename(QFile::encodeName(notesFrom).constData(), QFile::encodeName(notesTo).constData()) != 0)
        return failure(u"Notizen können nicht umbenannt werden: "_s + QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

QString ReadJobNotes(const QString& jobPath)
{
    QByteArray bytes;
    // Any read failure, including a missing notes file, reads as no notes. A leading UTF-8
    // byte-order mark is dropped.
    if (!ReadRegularFile(TIniFile::toNative(NotesFilePath(jobPath)), SmallTextFileLimit, bytes))
        return QString();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

IniStatus WriteJobNotes(const QString& jobPath, const QString& text)
{
    const QString native = TIniFile::toNative(NotesFilePath(jobPath));
    if (native.isEmpty())
        return failure(u"Pfad ohne Laufwerkszuordnung"_s);
    // Empty text is stored as the absence of a notes file.
    if (text.isEmpty()) {
        if (QFileInfo::exists(native) && !QFile::remove(native))
            return failure(u"Notizen können nicht gelöscht werden: "_s + native);
        return {};
    }
    QString body = text;
    // CR LF and lone CR first become LF, and only then does every LF become CR LF: "a\rb\r\nc"
    // becomes "a\nb\nc" and then "a\r\nb\r\nc". Converting LF first would double the CRs.
    body.replace(u"\r\n"_s, u"\n"_s);
    body.replace(u'\r', u'\n');
    body.replace(u"\n"_s, u"\r\n"_s);
    // QSaveFile replaces the notes only on commit, so a failed write leaves the old file.
    QSaveFile f(native);
    if (!f.open(QIODevice::WriteOnly))
        return failure(f.errorString());
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + body.toUtf8();
    if (f.write(bytes) != bytes.size() || !f.commit())
        return failure(f.errorString());
    return {};
}

TTargetSettings ReadTargetSettings(const TIniFile& job, int target, const TMediaSet& mediaSet)
{
    const QString s = TargetSection(target);
    TTargetSettings t;
    t.target = target;
    t.switchedOn = job.ReadBool(s, jobkey::Enabled, false);
    // A target takes part only when both the job's switch and the media set are on. Format, mode
    // and compression fall back to the media set's values when the key is missing.
    t.takesPart = t.switchedOn && mediaSet.enabled;
    t.format = job.ReadInteger(s, jobkey::Format, mediaSet.format);
    t.mode = job.ReadInteger(s, jobkey::Mode, mediaSet.mode);
    t.compression = job.ReadInteger(s, jobkey::Compression, mediaSet.compression);
    t.extension = job.ReadInteger(s, jobkey::Extension, 0);
    t.ignoreAdvisor = job.ReadBool(s, jobkey::IgnoreAdvisor, false);
    t.userPrompt = job.ReadBool(s, jobkey::UserPrompt, false);
    t.forceAlternatePath = job.ReadBool(s, jobkey::ForceAlternatePath, false);
    t.alternatePath = job.ReadString(s, jobkey::AlternatePath);
    t.forceExecution = job.ReadBool(s, jobkey::ForceExecution, false);
    t.execCounter = job.ReadInteger(s, jobkey::ExecCounter, 0);
    return t;
}

TRunResult ReadRunResult(const TIniFile& job, QAnyStringView section)
{
    TRunResult r;
    // Missing keys reach the decoders as null strings, and the counts default to 0.
    r.executed = DecodeHexTimeStamp(job.ReadString(section, jobkey::Executed));
    r.fileScanTime = DecodeHexTimeStamp(job.ReadString(section, jobkey::FileScanTime));
    r.fileCount = job.ReadInteger(section, jobkey::FileCount, 0);
    r.errorCount = job.ReadInteger(section, jobkey::ErrorCount, 0);
    r.pathToRestore = job.ReadString(section, jobkey::PathToRestore);
    r.durationMs = DecodeHexDuration(job.ReadString(section, jobkey::ExecDuration));
    return r;
}

void WriteRunResult(TIniFile& job, QAnyStringView section, const TRunResult& result)
{
    job.WriteString(section, jobkey::Executed, EncodeHexTimeStamp(result.executed));
    job.WriteString(section, jobkey::FileScanTime, EncodeHexTimeStamp(result.fileScanTime));
    job.WriteInteger(section, jobkey::FileCount, result.fileCount);
    job.WriteInteger(section, jobkey::ErrorCount, result.errorCount);
    job.WriteString(section, jobkey::PathToRestore, result.pathToRestore);
    // A result without a duration writes ExecDuration as an empty value instead of removing the
    // key.
    job.WriteString(section, jobkey::ExecDuration, result.durationMs ? EncodeHexDuration(*result.durationMs) : QString());
}

} // namespace cv
