/*
 * Reads, checks and writes a target's format, name suffix and further options in the job file. The
 * suffix cells depend on media type and mode. ExtensionCellCount bounds them, ExtensionAllowed
 * adds the mode rules, and FittingExtension picks a replacement after a change. The read functions
 * fall back to the media set's values and clamp out-of-range numbers. The write functions store
 * the values back in TargetSection(target).
 */
#include "manager/model/targetoptions.h"

#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

bool fewCells(int mediaType)
{
    // Optical and FTP media types get the short row of suffix cells.
    return mediaType == mtOptical || mediaType == mtFtp;
}

} // namespace

int ExtensionCellCount(int mediaType)
{
    return fewCells(mediaType) ? 7 : 15;
}

bool ExtensionAllowed(int mediaType, int mode, int extension)
{
    // Negatives and anything past the row are refused, for example extension 9 on an FTP set with
    // 7 cells.
    if (extension < 0 || extension >= ExtensionCellCount(mediaType))
        return false;
    // Mode 3 allows only the counter, 2, without consulting IsTargetModeAccepted.
    if (mode == 3)
        return extension == 2;
    return IsTargetModeAccepted(mediaType, mode, extension);
}

int FittingExtension(int mediaType, int mode, int extension)
{
    if (ExtensionAllowed(mediaType, mode, extension))
        return extension;
    // Mode 3 with extension 5 gives 2. Any other mode whose suffix is refused falls back to 1.
    return mode == 3 ? 2 : 1;
}

QString ExtensionDescription(int extension)
{
    const QString start = u"Bei dieser Erweiterung erhält das Archiv als Namenszusatz "_s;
    switch (extension) {
    case 0:
        return u"Bei dieser Option wird bei der Erstellung des Archives kein Namenszusatz automatisch hinzugefügt."_s;
    case 1:
        return start + u"das Datum und die Uhrzeit der Erstellung."_s;
    case 2:
        return start + u"eine kontinuierlich fortlaufende Nummer."_s;
    case 3:
        return start + u"den Wochentag, an dem das Archiv erstellt wurde."_s;
    case 4:
        return start + u"den Monatsnamen, an dem das Archiv erstellt wurde."_s;
    case 5:
        return start + u"die Nummer der Woche, in der das Archiv erstellt wurde."_s;
    case 6:
        return start + u"das jeweilige Datum, an dem das Archiv erstellt wurde."_s;
    default:
        // Extensions 7 to 14 share one text; any other number gives an empty string.
        return extension >= 7 && extension <= 14
                   ? start + u"die Nummer der durchgeführten Archiv-Rotationen."_s
                   : QString();
    }
}

TTargetFormat ReadTargetFormat(const TIniFile& job, int target, const TMediaSet& set)
{
    const QString s = TargetSection(target);
    TTargetFormat f;
    // A missing Format or Mode key takes the set's value, but a value out of range becomes 1
    // whatever the set said.
    f.format = job.ReadInteger(s, jobkey::Format, set.format);
    f.mode = job.ReadInteger(s, jobkey::Mode, set.mode);
    if (f.format < 1 || f.format > 6)
        f.format = 1;
    if (f.mode < 1 || f.mode > 3)
        f.mode = 1;
    const int extension = job.ReadInteger(s, jobkey::Extension, 0);
    // No valid cell: date and time.
    f.extension = extension >= 0 && extension < ExtensionCellCount(set.mediaType) ? extension : 1;
    return f;
}

void WriteTargetFormat(TIniFile& job, int target, const TTargetFormat& format)
{
    const QString s = TargetSection(target);
    job.WriteInteger(s, jobkey::Format, format.format);
    job.WriteInteger(s, jobkey::Mode, format.mode);
    job.WriteInteger(s, jobkey::Extension, format.extension);
    // ForceExecution is set to true in both the target section and [General] on every write.
    job.WriteBool(s, jobkey::ForceExecution, true);
    job.WriteBool(jobsec::General, jobkey::ForceExecution, true);
}

bool NeedsUnencryptedQuestion(const TMediaSet& set, int format)
{
    return set.isFtp() && format >= 1 && format <= 3;
}

QString UnencryptedFtpQuestion()
{
    return u"Sind Sie sicher, dass Sie kein verschlüsseltes Archivformat für den FTP-Server verwenden "
           u"möchten, um "
           u"die Backups vor dem Zugriff durch Unbefugte zu schützen?"_s;
}

TTargetExtras ReadTargetExtras(const TIniFile& job, int target, const TMediaSet& set)
{
    const QString s = TargetSection(target);
    TTargetExtras e;
    e.compression = job.ReadInteger(s, jobkey::Compression, set.compression);
    // Compression outside 1 to 3 becomes 2, even when the set's own default was out of range.
    if (e.compression < 1 || e.compression > 3)
        e.compression = 2;
    e.ignoreAdvisor = job.ReadBool(s, jobkey::IgnoreAdvisor, false);
    e.userPrompt = job.ReadBool(s, jobkey::UserPrompt, false);
    e.forceAlternatePath = job.ReadBool(s, jobkey::ForceAlternatePath, false);
    e.alternatePath = job.ReadString(s, jobkey::AlternatePath);
    return e;
}

void WriteTargetExtras(TIniFile& job, int target, const TTargetExtras& extras)
{
    const QString s = TargetSection(target);
    job.WriteInteger(s, jobkey::Compression, extras.compression);
    job.WriteBool(s, jobkey::IgnoreAdvisor, extras.ignoreAdvisor);
    job.WriteBool(s, jobkey::UserPrompt, extras.userPrompt);
    job.WriteBool(s, jobkey::ForceAlternatePath, extras.forceAlternatePath);
    // An empty string is written while the alternate path is off, so a path typed earlier does not
    // remain in the file.
    job.WriteString(s, jobkey::AlternatePath, extras.forceAlternatePath ? extras.alternatePath : QString());
}

bool IsValidAlternatePath(const QString& path)
{
    // "\Backup\Daily\" splits into "", "Backup", "Daily" and "". The edge removals below leave
    // "Backup" and "Daily".
    QStringList parts = path.split(u'\\');
    // One leading and one trailing "\" are what the executor trims anyway.
    if (!parts.isEmpty() && parts.first().isEmpty())
        parts.removeFirst();
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    // "", "\" and "\\" are all invalid. The first two leave no part. The last leaves one empty
    // part, which the loop refuses.
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts) {
        // Empty parts from a doubled "\" are refused, as are "." and ".." and parts made only of
        // spaces.
        if (part.isEmpty() || part == u"."_s || part == u".."_s || part.trimmed().isEmpty())
            return false;
        for (QChar c : part) {
            // Control characters and : * ? " < > | / are refused in every part; ":" keeps a drive
            // letter out.
            if (c.unicode() < 32 || u":*?\"<>|/"_s.contains(c))
                return false;
        }
    }
    return true;
}

QString InvalidAlternatePathText()
{
    return u"Der angegebene Zielpfad ist ungültig. Bitte geben Sie einen Ordner unterhalb des Laufwerks ohne "
           u"die Zeichen : * ? \" < > | an."_s;
}

} // namespace cv::manager
