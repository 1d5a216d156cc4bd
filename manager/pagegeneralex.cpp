/*
 * Builds the advanced options page for mirror clean-up and the e-mail status report, and moves
 * TAdvancedOptions between its controls and the core. The constructor lays out the clean-up box
 * with a day count and +/- buttons, the report level, the recipient and account groups, and a test
 * button, wiring every edit to MarkModified. Load copies ReadAdvancedOptions into the controls.
 * Save copies them back through SaveAdvancedOptions and shows the error when that fails. An event
 * filter on the sender field fills it from the recipient on focus.
 */
#include "manager/pagegeneralex.h"

#include "jobmodel/launch.h"
#include "manager/mainform.h"
#include "manager/model/settingsadvanced.h"
#include "support/messagedisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QIntValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

TPageGeneralEx::TPageGeneralEx(TfCVUI5& form)
    : TSettingsPage(form, TPageId::GeneralEx, u"Erweiterte Optionen"_s)
{
    m_cleanup = new QCheckBox(
        u"Dateien und Ordner im Ziel-Archiv löschen, wenn diese im Quellordner gelöscht wurden"_s);
    m_cleanup->setObjectName(u"cbMirrorCleanup"_s);
    connect(m_cleanup, &QCheckBox::toggled, this, [this] { MarkModified(); });
    Content().addWidget(m_cleanup);

    auto* delayLabel = new QLabel(u"Verzögerung für Bereinigung:"_s);
    m_delay = new QLineEdit;
    m_delay->setObjectName(u"edCleanupDelay"_s);
    m_delay->setAccessibleName(u"Verzögerung für Bereinigung in Tagen"_s);
    // Only whole numbers from 0 to 99999 can be typed, so delayDays never sees signs or letters.
    m_delay->setValidator(new QIntValidator(0, 99999, m_delay));
    // Width for six digit glyphs plus 16 pixels of padding.
    m_delay->setMaximumWidth(m_delay->fontMetrics().horizontalAdvance(u"999999"_s) + 16);
    delayLabel->setBuddy(m_delay);
    // Uses textChanged rather than textEdited, so the +/- buttons, which change the text through
    // setText, also mark the page modified.
    connect(m_delay, &QLineEdit::textChanged, this, [this] { MarkModified(); });
    auto* minus = new QToolButton;
    minus->setObjectName(u"btDelayMinus"_s);
    minus->setText(u"-"_s);
    minus->setAccessibleName(u"Verzögerung verringern"_s);
    connect(minus, &QToolButton::clicked, this, [this] { stepDelay(-1); });
    auto* plus = new QToolButton;
    plus->setObjectName(u"btDelayPlus"_s);
    plus->setText(u"+"_s);
    plus->setAccessibleName(u"Verzögerung erhöhen"_s);
    connect(plus, &QToolButton::clicked, this, [this] { stepDelay(1); });
    auto* delayRow = new QHBoxLayout;
    // Indents the delay row under the clean-up check box.
    delayRow->addSpacing(24);
    delayRow->addWidget(delayLabel);
    delayRow->addWidget(m_delay);
    delayRow->addWidget(minus);
    delayRow->addWidget(plus);
    delayRow->addWidget(new QLabel(u"Tage"_s));
    delayRow->addStretch(1);
    Content().addLayout(delayRow);
    Content().addSpacing(12);

    m_email = new QCheckBox(u"E-Mail-Benachrichtigungen mit Statusinformationen versenden:"_s);
    m_email->setObjectName(u"cbEmailReport"_s);
    connect(m_email, &QCheckBox::toggled, this, [this] { MarkModified(); });
    m_level = new QComboBox;
    m_level->setObjectName(u"cmbLevel"_s);
    // Item order matters: Load and Save keep the selected index, so 0 is Immer and 1 is Nur bei
    // Fehlern.
    m_level->addItems({u"Immer"_s, u"Nur bei Fehlern"_s});
    m_level->setAccessibleName(u"Benachrichtigung senden"_s);
    connect(m_level, &QComboBox::currentIndexChanged, this, [this] { MarkModified(); });
    auto* emailRow = new QHBoxLayout;
    emailRow->addWidget(m_email);
    emailRow->addWidget(m_level);
    emailRow->addStretch(1);
    Content().addLayout(emailRow);

    auto* recipient = new QGroupBox(u"Geben Sie hier die E-Mail-Adresse des Nachrichtenempfängers an."_s);
    auto* recipientForm = new QFormLayout(recipient);
    m_to = addField(*recipientForm, u"E-Mail-Adresse:"_s, u"edTo"_s);
    // The recipient and account address fields share the caption E-Mail-Adresse, so each gets its
    // own accessible name after addField.
    m_to->setAccessibleName(u"E-Mail-Adresse des Empfängers"_s);
    Content().addWidget(recipient);

    auto* account = new QGroupBox(u"Geben Sie hier die Informationen des zu verwendenden E-Mail-Kontos an."_s);
    auto* accountForm = new QFormLayout(account);
    m_from = addField(*accountForm, u"E-Mail-Adresse:"_s, u"edFrom"_s);
    m_from->setAccessibleName(u"E-Mail-Adresse des Kontos"_s);
    // Routes the sender field's events through eventFilter below.
    m_from->installEventFilter(this);
    m_host = addField(*accountForm, u"Postausgangsserver (SMTP):"_s, u"edHost"_s);
    m_user = addField(*accountForm, u"Benutzername:"_s, u"edUsername"_s);
    m_password = addField(*accountForm, u"Kennwort:"_s, u"edMailPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    // Caps the typed length at EmailPasswordMaxChars.
    m_password->setMaxLength(EmailPasswordMaxChars);
    m_auth = new QCheckBox(u"Der Postausgangsserver (SMTP) erfordert Authentifizierung"_s);
    m_auth->setObjectName(u"cbAuthType"_s);
    connect(m_auth, &QCheckBox::toggled, this, [this] { MarkModified(); });
    accountForm->addRow(m_auth);
    Content().addWidget(account);

    auto* test = new QPushButton(u"&Testnachricht versenden"_s);
    test->setObjectName(u"btTestMail"_s);
    test->setAccessibleName(u"Testnachricht versenden"_s);
    test->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(test, &QPushButton::clicked, this, &TPageGeneralEx::sendTestMessage);
    Content().addWidget(test, 0, Qt::AlignLeft);
    Content().addStretch(1);
}

QLineEdit* TPageGeneralEx::addField(QFormLayout& form, const QString& caption, const QString& name)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    // The accessible name drops every colon of the caption, so Kennwort: becomes Kennwort.
    field->setAccessibleName(QString(caption).remove(u':'));
    // textEdited ignores the setText calls in Load, so loading does not mark the page modified.
    connect(field, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    form.addRow(caption, field);
    return field;
}

int TPageGeneralEx::delayDays() const
{
    return m_delay->text().toInt(); // the validator allows digits only; empty is 0
}

void TPageGeneralEx::stepDelay(int step)
{
    // Clamps at zero: with text 0 and step -1, max(0, -1) gives 0. An empty field counts as 0, so
    // + turns it into 1.
    m_delay->setText(QString::number(std::max(0, delayDays() + step)));
}

bool TPageGeneralEx::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the empty sender field offers the recipient's address.
    if (watched == m_from && event->type() == QEvent::FocusIn && m_from->text().isEmpty() &&
        !m_to->text().isEmpty()) {
        // setText does not emit textEdited, so the change is marked here.
        m_from->setText(m_to->text());
        MarkModified();
    }
    // The event is always passed on, so the field still takes focus as usual.
    return TSettingsPage::eventFilter(watched, event);
}

void TPageGeneralEx::Load()
{
    const TAdvancedOptions o = ReadAdvancedOptions(Form().Core());
    m_cleanup->setChecked(o.mirrorCleanup);
    m_delay->setText(QString::number(o.mirrorCleanupDelay));
    m_email->setChecked(o.emailReport);
    m_level->setCurrentIndex(o.level);
    m_to->setText(o.to);
    m_from->setText(o.from);
    m_host->setText(o.host);
    m_user->setText(o.username);
    m_password->setText(o.password);
    m_auth->setChecked(o.authType);
}

bool TPageGeneralEx::Save()
{
    TAdvancedOptions o;
    o.mirrorCleanup = m_cleanup->isChecked();
    // The delay is saved as the parsed number, so an empty field stores 0.
    o.mirrorCleanupDelay = delayDays();
    o.emailReport = m_email->isChecked();
    o.level = m_level->currentIndex();
    o.to = m_to->text();
    o.from = m_from->text();
    o.host = m_host->text();
    o.username = m_user->text();
    o.password = m_password->text();
    o.authType = m_auth->isChecked();
    QString error;
    if (!SaveAdvancedOptions(Form().Core(), o, &error)) {
        // Returns false with the edits still in the controls.
        MessageDisplay().ShowMessageBox(error);
        return false;
    }
    return true;
}

// Only a failed launch is reported; a successful one shows nothing here.
void TPageGeneralEx::sendTestMessage()
{
    // The executor reads the stored account, not what this page shows unsaved.
    if (!LaunchExecutor(TestMailParameters))
        MessageDisplay().ShowMessageBox(u"Das Programm für den Versand der Testnachricht konnte nicht gestartet "
                                        "werden."_s);
}

} // namespace cv::manager
