/*
 * Proposes, checks and performs the copy of a job file within a job folder. CopyNameProposal and
 * CheckCopyName both test existence through jobExists, so a name the proposal skipped reports
 * Exists when it is typed. CopyJob copies first and clears the notes only when the copy succeeded.
 */
#include "manager/model/jobcopy.h"

#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

bool jobExists(const QString& jobPath)
{
    // A path that toNative cannot convert counts as no job.
    const QString native = TIniFile::toNative(jobPath);
    return !native.isEmpty() && QFileInfo::exists(native);
}

} // namespace

QString CopyPromptText()
{
    return u"Geben Sie eine Bezeichnung für die Auftragskopie an"_s;
}

QString InvalidCopyNameText()
{
    return u"Die eingegebene Auftragsbezeichnung ist ungültig."_s;
}

QString CopyNameProposal(const QString& jobFolder, const QString& jobName)
{
    QString proposal = u"Kopie von "_s + jobName;
    // Numbering starts at 2: when "Kopie von X" is taken, the next try is "Kopie (2) von X".
    for (int n = 2; jobExists(JobFilePath(jobFolder, proposal)); ++n)
        proposal = u"Kopie ("_s + QString::number(n) + u") von "_s + jobName;
    return proposal;
}

TCopyName CheckCopyName(const QString& jobFolder, const QString& sourcePath, const QString& typedName,
                        QString& targetPath)
{
    const QString name = typedName.trimmed();
    targetPath.clear();
    if (name.isEmpty())
        return TCopyName::Empty;
    const QString path = JobFilePath(jobFolder, name);
    if (name.contains(u'\\') || name.contains(u'.') || !IsValidJobPath(path) || name == JobNameFromPath(sourcePath))
        return TCopyName::Invalid;
    // targetPath stays empty for Empty and Invalid, so the caller gets a path only when the name
    // passed.
    targetPath = path;
    return jobExists(path) ? TCopyName::Exists : TCopyName::Free;
}

IniStatus CopyJob(const QString& sourcePath, const QString& targetPath, bool replace)
{
    if (const IniStatus copied = CopyJobFile(sourcePath, targetPath, replace); !copied)
        return copied;
    return WriteJobNotes(targetPath, QString());
}

} // namespace cv::manager
