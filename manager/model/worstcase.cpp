/*
 * Holds the fixed table of six worst-case scenarios. Each has a number, a title, a description,
 * two lists stored as CR LF text, and a final integer. description() gives every scenario the same
 * opening sentence. Shared sentences are defined once and reused across the lists. WorstCaseLines
 * turns such a list text back into separate trimmed lines.
 */
#include "manager/model/worstcase.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

QString lines(std::initializer_list<QString> items)
{
    QString text;
    // Every item, the last one included, ends in CR LF. Splitting therefore leaves a trailing
    // empty part, which WorstCaseLines drops.
    for (const QString& item : items)
        text += item + u"\r\n"_s;
    return text;
}

// Sentences that several scenarios share.
const QString RegularBackups =
    u"Richten Sie regelmäßige Datensicherungen von wichtigen Dateien und Ordnern ein"_s;
const QString Rotation =
    u"Lassen Sie bei sehr wichtigen Dokumenten mehrere Kopien durch Archivrotation erstellen"_s;
const QString Encrypted = u"Wählen Sie bei sensiblen Daten immer ein verschlüsseltes Archivformat aus"_s;
const QString SeveralMedia = u"Verteilen Sie die Datensicherung stets auf mehrere Sicherungsmedien"_s;
const QString PrintPlan = u"Drucken Sie einen aktuellen Notfallplan bzw. Notfall-Datenkarte aus"_s;
const QString SafePlace = u"Verwahren Sie die Backup-Medien an einem sicheren Ort auf"_s;
const QString UseFtp = u"Nutzen Sie einen FTP-Server, um Backups zusätzlich an einem anderen Ort zu lagern"_s;
const QString CopiesElsewhere =
    u"Lagern Sie Kopien Ihrer Backup-Medien zusätzlich an einem anderen Ort auf"_s;
const QString FindLastCopy =
    u"Ermitteln Sie, auf welchem Medium die letzte Kopie der Datei gesichert wurde"_s;
const QString RestoreFile = u"Stellen Sie die Datei über die entsprechende Programmfunktion wieder her"_s;
const QString RestoreData =
    u"Stellen Sie die gesicherten Daten je nach Bedarf über die entsprechende Funktion wieder her"_s;
const QString FindPassword =
    u"Ermitteln Sie das verwendete Kennwort für die Datenverschlüsselung und andere Zugangsdaten"_s;
const QString FindRemainingMedia =
    u"Ermitteln Sie, auf welchen noch verfügbaren Medien zuletzt Sicherungskopien erstellt wurden"_s;

QString description(const QString& what)
{
    // The scenario text continues the shared sentence opening, so each `what` must read as the end
    // of that sentence.
    return u"Dieses Szenario behandelt den Fall, bei dem "_s + what;
}

} // namespace

const QList<TWorstCase>& WorstCases()
{
    // A function-local static is built once, on the first call, with initialisation that is
    // thread-safe under the C++ standard. The returned reference stays valid until the program
    // ends.
    static const QList<TWorstCase> cases{
        {1, u"Verlust einer Datei"_s,
         description(
             u"eine wichtige Datei unwiederbringlich gelöscht bzw. teilweise oder komplett zerstört wurde."_s),
         lines({RegularBackups, Rotation, Encrypted, SeveralMedia}),
         lines({u"Prüfen Sie, ob der Datenträger, auf dem die Datei gespeichert war, einwandfrei arbeitet"_s,
                FindLastCopy, RestoreFile}),
         4},
        {2, u"Veränderte Dateiversion"_s,
         description(
             u"eine Datei bearbeitet bzw. verändert wurde, aber eine vorherige Dateiversion benötigt wird."_s),
         lines({RegularBackups, Rotation,
                u"Führen Sie bei der Arbeit an Projekten zusätzlich manuell Datensicherungen aus"_s,
                SeveralMedia}),
         lines({FindLastCopy, RestoreFile}), 7},
        {3, u"Ausfall des Systemlaufwerkes"_s,
         description(
             u"das Windows-Laufwerk komplett ausgefallen ist und Windows neu installiert werden muss."_s),
         lines({RegularBackups, Rotation, SeveralMedia, PrintPlan}),
         lines({u"Installieren Sie das Betriebssystem und alle Anwendungsprogramme neu"_s,
                u"Ermitteln Sie, auf welchen Medien jeweils aktuelle Kopien Ihrer Daten gesichert wurden"_s,
                FindPassword, RestoreData}),
         3},
        {4, u"Zerstörtes Backup-Medium"_s,
         description(u"durch äußere Einwirkung ein oder mehrere Backup-Datenträger zerstört wurden."_s),
         lines({SeveralMedia, SafePlace, UseFtp, CopiesElsewhere}), lines({FindRemainingMedia, RestoreData}),
         4},
        {5, u"Diebstahl von Backup-Medien"_s,
         description(
             u"Ihre Backup-Datenträger durch Diebstahl entwendet worden oder verloren gegangen sind."_s),
         lines({Encrypted, SeveralMedia, SafePlace, CopiesElsewhere}),
         lines({FindRemainingMedia, RestoreData}), 1},
        {6, u"Zerstörte IT-Infrastruktur"_s,
         description(
             u"durch Brand, Wasserschäden etc. Ihr Computer und gelagerte Backup-Medien zerstört wurden."_s),
         lines({SeveralMedia, UseFtp, CopiesElsewhere, PrintPlan}),
         lines({FindRemainingMedia, FindPassword, RestoreData}), 1},
    };
    return cases;
}

QStringList WorstCaseLines(const QString& text)
{
    QStringList result;
    // Text is split only at CR LF, so a lone LF stays inside a line. "A\r\n\r\n B \r\n" gives "A"
    // and "B".
    for (const QString& line : text.split(u"\r\n"_s)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

} // namespace cv::manager
