/*
 * Copies the chosen sections of another job file into a job. Element sections are emptied first
 * only when replace is set, but each chosen target section is always erased so that the imported
 * one replaces it. All section names then go to ImportJobSections in one call, and UpdateFile
 * writes the job once and returns the status.
 */
#include "manager/model/jobimportrules.h"

#include "jobmodel/jobfile.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace cv::manager {

IniStatus ImportJobSettings(const QString& jobPath, const TImportChoice& choice)
{
    QStringList elements;
    if (choice.files)
        elements.append(jobsec::Files);
    if (choice.fileTypes)
        elements.append(jobsec::FileTypes);
    if (choice.folders)
        elements.append(jobsec::Folder);

    TIniFile job(jobPath);
    if (choice.replace) {
        for (const QString& section : elements)
            job.EraseSection(section);
    }
    QStringList sections = elements;
    for (int n = 1; n <= TargetCount; ++n) {
        if (!choice.targets[std::size_t(n - 1)])
            continue;
        job.EraseSection(TargetSection(n));
        sections.append(TargetSection(n));
    }
    ImportJobSections(choice.sourcePath, job, sections);
    return job.UpdateFile();
}

QString ImportDoneText()
{
    return u"Die ausgewählten Einstellungen wurden importiert."_s;
}

} // namespace cv::manager
