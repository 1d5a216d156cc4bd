/*
 * Builds the settings page for the archive password: two masked fields, a tips browser below them,
 * and the load, save and leave steps. Load puts the stored password into both fields. Editing
 * either field marks the page modified, and Return in the confirmation field saves and goes back.
 * Save passes both texts to SaveArchivePassword, which decides whether they are stored. A mismatch
 * moves the focus to the confirmation field. After a successful save, the stored password from
 * before and after is compared to decide whether to offer a reprint of the emergency plan. Leaving
 * the page empties both fields.
 */
#include "manager/pageencryption.h"

#include "manager/emergencyprint.h"
#include "manager/mainform.h"
#include "manager/model/emergencyplan.h"
#include "manager/model/passwordchange.h"
#include "platform/wait.h"
#include "support/messagedisplay.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Makes a masked line edit. Both fields get the same cap of ArchivePasswordMaxChars characters.
QLineEdit* passwordField(const QString& name, const QString& accessibleName)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setAccessibleName(accessibleName);
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(ArchivePasswordMaxChars);
    return field;
}

// Rich text for the tips browser. setHtml renders the bold heading and the bullet list.
QString passwordTips()
{
    return u"<b>Tipps für ein sicheres Kennwort</b><ul>"
           "<li>Verwenden Sie mindestens 8, besser 12 oder mehr Zeichen.</li>"
           "<li>Mischen Sie Groß- und Kleinbuchstaben, Ziffern und Sonderzeichen.</li>"
           "<li>Verzichten Sie auf Namen, Geburtstage und Wörter aus dem Wörterbuch.</li>"
           "<li>Bewahren Sie das Kennwort sicher auf: Ohne das Kennwort lassen sich verschlüsselte "
           "Backup-Archive nicht wiederherstellen.</li></ul>"_s;
}

} // namespace

TPageEncryption::TPageEncryption(TfCVUI5& form)
    : TSettingsPage(form, TPageId::Encryption,
                    u"Wie soll das Kennwort für verschlüsselte Backup-Archive lauten?"_s)
{
    auto* firstLabel = new QLabel(
        u"Geben Sie hier das zum Ver- und Entschlüsseln zu verwendene Kennwort ein (max. 32 Zeichen):"_s);
    firstLabel->setWordWrap(true);
    m_password = passwordField(u"edPassword"_s, u"Kennwort"_s);
    firstLabel->setBuddy(m_password);
    auto* secondLabel = new QLabel(u"Geben Sie hier bitte zur Bestätigung das Kennwort erneut ein:"_s);
    secondLabel->setWordWrap(true);
    m_confirm = passwordField(u"edConfirm"_s, u"Kennwort bestätigen"_s);
    secondLabel->setBuddy(m_confirm);
    // textEdited fires only for user edits, so the setText calls in Load do not mark the page
    // modified.
    for (QLineEdit* field : {m_password, m_confirm})
        connect(field, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    // Return in the confirmation field calls SaveAndBack directly, with no extra click.
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] { SaveAndBack(); });

    auto* tips = new QTextBrowser;
    tips->setObjectName(u"mmTips"_s);
    tips->setAccessibleName(u"Tipps für ein sicheres Kennwort"_s);
    tips->setHtml(passwordTips());
    // NoFocus keeps Tab moving between the two fields and never into the read-only tips.
    tips->setFocusPolicy(Qt::NoFocus);

    Content().addWidget(firstLabel);
    Content().addWidget(m_password);
    Content().addSpacing(8);
    Content().addWidget(secondLabel);
    Content().addWidget(m_confirm);
    Content().addSpacing(12);
    Content().addWidget(tips, 1);
}

void TPageEncryption::Load()
{
    const QString stored = StoredArchivePassword(Form().Core());
    // Both fields get the same stored text, so saving an untouched page hands SaveArchivePassword
    // a matching pair.
    m_password->setText(stored);
    m_confirm->setText(stored);
}

bool TPageEncryption::Save()
{
    // The password stored before this save, compared further down with the one stored after it.
    const QString before = StoredArchivePassword(Form().Core());
    const TPasswordSave result = SaveArchivePassword(Form().Core(), m_password->text(), m_confirm->text(),
                                                     MessageDisplay(), [this](int ms) {
                                                         TfCVUI5::TBusy busy(Form());
                                                         platform::pumpWait(ms);
                                                     });
    // Only on a mismatch does the focus go to the confirmation field so it can be retyped.
    if (result == TPasswordSave::Mismatch)
        m_confirm->setFocus(Qt::OtherFocusReason);
    // Any result other than Saved returns false and keeps the page open.
    if (result != TPasswordSave::Saved)
        return false;
    // The reprint question is asked only when EmergencyReprintDue reports it for the old and new
    // password, and printing follows only on yes.
    if (EmergencyReprintDue(Form().Core(), before, StoredArchivePassword(Form().Core())) &&
        MessageDisplay().AskYesNo(EmergencyReprintQuestion()))
        PrintEmergencyPlan(Form());
    return true;
}

void TPageEncryption::PageLeaving()
{
    // The fields stay empty until Load fills them again.
    m_password->clear();
    m_confirm->clear();
}

} // namespace cv::manager
