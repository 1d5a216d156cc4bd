/*
 * Checks and stores the archive encryption password through the foundation's secure strings,
 * reporting each refusal through the message display. When a different password is already stored,
 * the save asks for it first and writes nothing until it is entered correctly.
 */
#include "manager/model/passwordchange.h"

#include "support/foundation.h"
#include "support/messagedisplay.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

QString StoredArchivePassword(TFoundation& core)
{
    return core.ReadSecureString(u"Options"_s, u"Encryption"_s);
}

TPasswordSave SaveArchivePassword(TFoundation& core, const QString& typed, const QString& confirmation,
                                  TMessageDisplay& messages, const std::function<void(int)>& wait)
{
    // The length is counted after trimming, so "  abc1234 " counts as 7 characters and is refused.
    const QString password = typed.trimmed();
    if (password.size() < ArchivePasswordMinChars) {
        messages.ShowMessageBox(
            u"Das Kennwort für die Datenverschlüsselung muss aus mindestens 8 Zeichen bestehen."_s);
        return TPasswordSave::TooShort;
    }
    // Trimmed like the password, so a trailing blank typed twice still matches.
    if (confirmation.trimmed() != password) {
        messages.ShowMessageBox(
            u"Die Bestätigungseingabe stimmt nicht mit dem vorgegebenen Kennwort überein."_s);
        return TPasswordSave::Mismatch;
    }
    // An empty stored value means there is no password yet. Saving the same password again skips
    // the old-password question.
    const QString stored = StoredArchivePassword(core);
    if (!stored.isEmpty() && stored != password) {
        QString answer;
        if (!messages.AskText(u"Bisher gültiges Kennwort"_s, QString(), u"Kennwortänderung bestätigen"_s, true,
                              answer))
            return TPasswordSave::OldCancelled;
        if (answer.trimmed() != stored) {
            messages.ShowMessageBox(u"Die Eingabe stimmt nicht mit dem vorherigen Kennwort überein."_s);
            return TPasswordSave::OldWrong;
        }
        // The pause runs only after a correct old password, and a null `wait` skips it.
        if (wait)
            wait(OldPasswordPauseMs);
    }
    // Both entries get the same password. Every refusal above returns before either is written.
    core.WriteSecureString(u"Options"_s, u"Encryption"_s, password);
    core.WriteSecureString(u"EmergencyCard"_s, u"EC2"_s, password);
    return TPasswordSave::Saved;
}

} // namespace cv::manager
