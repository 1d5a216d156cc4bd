/*
 * Reads the stored emergency secrets, lays them out as a printable emergency plan and guards
 * printing with a password question. FillEmergencyPlan writes one document block: the archive
 * password or a blank writing line, the four access lines, then each worst case with its steps.
 * EC0 holds the time of the last printout, and EmergencyReprintDue checks it after a password
 * change. TPrintAuthorisation asks for the current password and waits longer after each wrong
 * answer.
 */
#include "manager/model/emergencyplan.h"

#include "jobmodel/hexcodes.h"
#include "manager/model/txtblock.h"
#include "manager/model/worstcase.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

TEmergencyValues ReadEmergencyValues(TFoundation& core)
{
    const QString section = EmergencySection;
    // The braces fill TEmergencyValues by position, so the keys must stay in the order of its
    // members.
    return {core.ReadSecureString(section, u"EC2"_s), core.ReadSecureString(section, u"EC3"_s),
            core.ReadSecureString(section, u"EC4"_s), core.ReadSecureString(section, u"EC5"_s),
            core.ReadSecureString(section, u"EC6"_s)};
}

QStringList EmergencyAccessLines(const TEmergencyValues& values)
{
    return {u"FTP-Server   : "_s + values.ftpServer, u"Benutzer     : "_s + values.ftpUser,
            u"Passwort     : "_s + values.ftpPassword, u"Speicherpfad : "_s + values.ftpPath};
}

QString EmergencyPlanTitle()
{
    return u"Corvane Backup v5 - Notfallplan"_s;
}

QString EmergencyPlanPrintedText()
{
    return u"Der Notfallplan wurde ausgedruckt.\r\n\r\nBewahren Sie dieses Dokument bitte an einem sicheren "
           u"Ort "
           "auf, da es sehr sensible und wichtige Daten enthält."_s;
}

void FillEmergencyPlan(TTxtDocument& document, const TEmergencyValues& values)
{
    document.BeginBlock();
    document.AddHeading(u"Zugangsdaten für die Wiederherstellung von Daten"_s);
    document.AddEmptyLine();
    document.AddLine(u"Das verwendete Kennwort für die Datenverschlüsselung lautet:"_s);
    document.AddEmptyLine();
    // When no password is stored, a line is printed for writing one in by hand.
    if (values.password.isEmpty())
        document.AddWritingLine();
    else
        document.AddFixed(u"   "_s + values.password);
    document.AddEmptyLine();
    document.AddLine(u"Weitere Zugangsdaten (Internet, FTP-Server usw.) für die Datenwiederherstellung:"_s);
    document.AddEmptyLine();
    for (const QString& line : EmergencyAccessLines(values))
        document.AddFixed(u"   "_s + line);
    document.AddEmptyLine();
    document.AddHeading(u"So verhalten Sie sich im Notfall"_s);
    // Each scenario gets its bold title followed by its steps as bullets.
    for (const TWorstCase& scenario : WorstCases()) {
        document.AddEmptyLine();
        document.AddBold(scenario.title);
        document.AddHalfLineUp();
        for (const QString& step : WorstCaseLines(scenario.steps))
            document.AddBullet(step);
    }
    document.EndBlock();
}

bool EmergencyReprintDue(TFoundation& core, const QString& passwordBefore, const QString& passwordAfter)
{
    // A reprint is due only when a password was stored before, the new one differs (an erased
    // password counts too), and EC0 shows a printout was made.
    return !passwordBefore.isEmpty() && passwordBefore != passwordAfter &&
           !core.ReadString(EmergencySection, u"EC0"_s, QString()).isEmpty();
}

QString EmergencyReprintQuestion()
{
    return u"Der letzte Ausdruck Ihres Notfallplanes ist mit dem geänderten Kennwort ungültig "
           u"geworden.\r\n\r\n"
           "Möchten Sie jetzt eine aktuellen Notfallplan ausdrucken?"_s;
}

void RecordEmergencyPrintout(TFoundation& core, const QDateTime& now)
{
    // EmergencyReprintDue only tests this value for not being empty.
    core.WriteString(EmergencySection, u"EC0"_s, EncodeHexTimeStamp8(now));
}

bool TPrintAuthorisation::Authorise(const TEmergencyValues& values, TMessageDisplay& messages,
                                    const std::function<void(int)>& wait)
{
    // With no secret stored there is nothing to protect; no question is asked and the delay stays
    // as it is.
    if (values.password.isEmpty() && values.ftpPassword.isEmpty())
        return true;
    // The archive password comes first: the FTP password is asked for only when no archive
    // password is stored.
    const bool archive = !values.password.isEmpty();
    const QString prompt = archive ? u"Aktuelles Kennwort für die Datenverschlüsselung"_s
                                   : u"Aktuelles Kennwort für Ihren FTP-Server"_s;
    QString answer;
    // Cancelling the question returns false without waiting and without growing the delay.
    if (!messages.AskText(prompt, QString(), u"Benutzer-Autorisation"_s, true, answer))
        return false;
    if (answer == (archive ? values.password : values.ftpPassword))
        return true;
    // The wait comes before the message, and each wrong answer adds 5 s, so the first three waits
    // are 1 s, 6 s and 11 s.
    wait(m_delayMs);
    m_delayMs += DelayStepMs;
    messages.ShowMessageBox(u"Das eingegebene Kennwort ist nicht korrekt."_s);
    return false;
}

} // namespace cv::manager
