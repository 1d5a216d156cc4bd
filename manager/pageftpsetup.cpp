/*
 * Builds the FTP setup page for the media set the form has open: server address, storage path,
 * user, password, passive mode, and the format and mode cells, all inside a scroll area. Load
 * reads the stored setup into these fields. Save writes them back and then reloads the form's
 * media table. The connection test uses the typed values and the page's own m_client, and the page
 * is disabled while the test runs. Any user edit marks the page modified.
 */
#include "manager/pageftpsetup.h"

#include "jobmodel/mediaset.h"
#include "manager/mainform.h"
#include "manager/model/ftpsetup.h"
#include "manager/pagemediacells.h"
#include "manager/pagemediascroll.h"
#include "support/apppaths.h"
#include "support/messagedisplay.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TPageFtpSetup::TPageFtpSetup(TfCVUI5& form)
    : TSettingsPage(form, TPageId::MediaSetupB,
                    u"Wie lauten die Zugangsdaten für den als Backup-Medium zu verwendenen FTP-Server?"_s)
{
    auto* inner = new QVBoxLayout;
    m_fields = new QFormLayout;
    // The fields stretch with the page width.
    m_fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    inner->addLayout(m_fields);
    m_address = addField(u"Server-&Adresse:"_s, u"edAddress"_s, u"Server-Adresse"_s);
    m_address->setPlaceholderText(FtpAddressPlaceholder());
    m_path = addField(u"Speicher&pfad:"_s, u"edPath"_s, u"Speicherpfad"_s);
    m_user = addField(u"&Benutzername:"_s, u"edUser"_s, u"Benutzername"_s);
    m_password = addField(u"&Kennwort:"_s, u"edPassword"_s, u"Kennwort"_s);
    m_password->setEchoMode(QLineEdit::Password);

    m_passive = new QCheckBox(u"Passiven FTP-Übertragungsmodus &verwenden"_s);
    m_passive->setObjectName(u"cbPassive"_s);
    m_passive->setAccessibleName(u"Passiven FTP-Übertragungsmodus verwenden"_s);
    connect(m_passive, &QCheckBox::toggled, this, [this] { MarkModified(); });
    inner->addWidget(m_passive);
    QPushButton* test =
        MakeLink(u"Verbindungs&test durchführen"_s, u"lnTest"_s, u"Verbindungstest durchführen"_s);
    connect(test, &QPushButton::clicked, this, &TPageFtpSetup::TestConnection);
    inner->addWidget(test, 0, Qt::AlignLeft);

    const TFormatModeCells cells = AddFormatAndModeQuestions(*inner, [this] { MarkModified(); });
    m_formats = cells.formats;
    m_modes = cells.modes;
    inner->addStretch(1);
    Content().addWidget(MakeMediaScroll(inner), 1);
}

// Each field gets a buddy label so its accelerator focuses it, and a user edit marks the page
// modified.
QLineEdit* TPageFtpSetup::addField(const QString& label, const QString& name, const QString& accessible)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    auto* caption = new QLabel(label);
    caption->setBuddy(edit);
    m_fields->addRow(caption, edit);
    connect(edit, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    return edit;
}

QString TPageFtpSetup::Title() const
{
    // Uses the caption of the media set the form currently has open.
    return u"Medien-Setup: "_s + Form().MediaTable()[Form().OpenMediaSet()].caption;
}

void TPageFtpSetup::Load()
{
    const TFtpSetup s = ReadFtpSetup(Form().Core(), Form().OpenMediaSet());
    m_address->setText(s.address);
    m_path->setText(s.path);
    m_user->setText(s.userName);
    m_password->setText(s.password);
    m_passive->setChecked(s.passive);
    m_formats->SetValue(s.format);
    m_modes->SetValue(s.mode);
}

bool TPageFtpSetup::Save()
{
    TFtpSetup s;
    s.address = m_address->text();
    s.path = m_path->text();
    s.userName = m_user->text();
    s.password = m_password->text();
    s.passive = m_passive->isChecked();
    s.format = m_formats->Value();
    s.mode = m_modes->Value();
    // A failed save returns false, keeps the page open and leaves the media table as it was.
    if (!SaveFtpSetup(Form().Core(), Form().OpenMediaSet(), s))
        return false;
    // After a successful save the media table is reloaded, so the form's table holds the saved
    // setup.
    Form().ReloadMediaTable();
    return true;
}

void TPageFtpSetup::TestConnection()
{
    // An address of only blanks counts as empty, and no test runs.
    if (m_address->text().trimmed().isEmpty()) {
        MessageDisplay().ShowMessageBox(FtpIncompleteText());
        return;
    }
    // Only address, account and passive mode go into the test data. The storage path is not set.
    TFtpSetup s;
    s.address = m_address->text();
    s.userName = m_user->text();
    s.password = m_password->text();
    s.passive = m_passive->isChecked();
    TFtpClientData data = FtpTestData(s, dataPath(Form().Core()));
    // The test runs on the page's own client and disconnects when it is done.
    data.connection = &m_client;
    data.disconnectAfter = true;
    TFtpTestResult result;
    {
        // The window keeps painting; the page takes no input meanwhile (a
        // second test or a save would run while this one waits).
        TfCVUI5::TBusy busy(Form());
        setEnabled(false);
        result = RunFtpConnectionTest(data);
        setEnabled(true);
    }
    // The result is shown only after the busy state has ended and the page is enabled again.
    MessageDisplay().ShowMessageBox(FtpTestResultText(result));
}

} // namespace cv::manager
