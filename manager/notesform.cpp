/*
 * Edits the notes of one job in a dialog. The constructor loads the stored notes with ReadJobNotes
 * into a plain text field. accept writes the edited text back with WriteJobNotes and closes only
 * when that write succeeds; otherwise it shows the returned message and leaves the text in place.
 */
#include "manager/notesform.h"

#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "manager/model/jobnotes.h"
#include "support/messagedisplay.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TfNotes::TfNotes(const QString& jobPath, QWidget* parent) : QDialog(parent), m_jobPath(jobPath)
{
    setObjectName(u"TfNotes"_s);
    setWindowTitle(NotesWindowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(u"&Notizen zum Auftrag \""_s + JobNameFromPath(jobPath) + u"\":"_s);
    m_text = new QPlainTextEdit(ReadJobNotes(jobPath));
    m_text->setObjectName(u"edNotes"_s);
    // Tab moves the focus on instead of inserting a tab character, so the buttons stay reachable
    // from the keyboard.
    m_text->setTabChangesFocus(true);
    // The buddy lets the "&N" mnemonic of the label move the focus into the text field.
    label->setBuddy(m_text);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"btOk"_s);
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(u"Abbrechen"_s, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"btCancel"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfNotes::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfNotes::reject);
    layout->addWidget(label);
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    resize(520, 360);
}

void TfNotes::accept()
{
    // The status is false on failure and carries the message shown. Returning before
    // QDialog::accept keeps the window and the typed text.
    if (const IniStatus written = WriteJobNotes(m_jobPath, m_text->toPlainText()); !written) {
        MessageDisplay().ShowMessageBox(u"Die Notizen konnten nicht gespeichert werden.\r\n\r\n"_s + written.message);
        return;
    }
    QDialog::accept();
}

} // namespace cv::manager
