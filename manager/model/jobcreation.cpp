/*
 * Turns a typed job name into a job file path and creates the job file, optionally filled from a
 * template search. CreateJob builds the whole document in memory and writes it in one transaction,
 * so a cancelled or fruitless search returns before any file is touched.
 */
#include "manager/model/jobcreation.h"

#include "jobmodel/jobfile.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

QString NewJobPath(const QString& jobFolder, const QString& typedName)
{
    const QString name = typedName.trimmed();
    // A name with a backslash gives an empty path, the same as one that fails the job path check.
    if (name.isEmpty() || name.contains(u'\\'))
        return {};
    const QString path = JobFilePath(jobFolder, name);
    return IsValidJobPath(path) ? path : QString();
}

QString ChooseTemplateText()
{
    return u"Bitte wählen Sie die zu verwendene Vorlage aus."_s;
}

QString ReplaceJobQuestion()
{
    return u"Ein Backup-Auftrag mit dieser Bezeichnung existiert bereits.\r\n\r\nMöchten Sie ihn jetzt ersetzen?"_s;
}

QString NothingFoundText()
{
    return u"Es wurden keine der ausgewählten Vorlage entsprechenden Elemente auf Ihrem Computer gefunden."_s;
}

TCreateResult CreateJob(const QString& jobPath, int category, const TJobTemplate* jobTemplate,
                        const TTemplateSearch& search)
{
    IniDocument job;
    const QString general(jobsec::General);
    job.addSection(general);
    job.setValue(general, QString(jobkey::Category), QString::number(category));
    if (jobTemplate) {
        const TTemplateResult found = ApplyTemplate(*jobTemplate, search);
        // Cancellation is checked first, so a stopped search reports Cancelled even when it had
        // found entries.
        if (found.cancelled)
            return {TCreateOutcome::Cancelled, {}};
        if (!found.found)
            return {TCreateOutcome::NothingFound, {}};
        for (const TJobEntry& e : found.entries) {
            // A folder name the file format cannot hold is left out rather than stored changed.
            if (IniDocument::isValidKey(e.key) && IniDocument::isValidValue(e.value))
                job.setValue(e.section, e.key, e.value);
        }
    }
    // The transaction replaces the whole document with the built one, so nothing an existing file
    // held is kept.
    const IniStatus written = TIniFile::Transact(jobPath, [&job](IniDocument& doc, bool) {
        doc = job;
        return true;
    });
    // The write's failure message is passed on to the caller.
    if (!written)
        return {TCreateOutcome::WriteFailed, written.message};
    return {TCreateOutcome::Created, {}};
}

} // namespace cv::manager
