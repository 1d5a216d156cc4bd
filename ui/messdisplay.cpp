/*
 * Shows notices, yes/no and OK/cancel questions and a text prompt as a modal dialog built by
 * runBox, with German button captions, an optional timeout and a sound each time a box opens. When
 * the answers environment variable is set at construction, each public call goes to the answering
 * display built from the environment instead, and no dialog appears. An optional m_shown callback
 * receives the dialog once its modal loop is running.
 */
#include "ui/messdisplay.h"

#include "ui/waveplayer.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace cv::ui {

using namespace Qt::StringLiterals;

namespace {

// \r\n is replaced first; replacing lone \r first would turn one Windows line break into two.
QString displayText(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

QPushButton* addButton(QHBoxLayout* row, const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // A minimum width of 88 pixels keeps short captions from producing narrow buttons.
    button->setMinimumWidth(88);
    row->addWidget(button);
    return button;
}

} // namespace

TfMessDisplay::TfMessDisplay(SoundHook playSound) : m_playSound(std::move(playSound))
{
    // Without a sound hook, the default wave player plays the named sound.
    if (!m_playSound)
        m_playSound = [](const QString& name) { DefaultWavePlayer().Play(name); };
    if (qEnvironmentVariableIsSet("CORVANE_ANSWERS"))
        m_answered = TAnsweredMessageDisplay::fromEnvironment();
}

TfMessDisplay::~TfMessDisplay() = default;

bool TfMessDisplay::runBox(const QString& text, TButtons buttons, int milliseconds, const QString& caption,
                           const QString* prompt, const QString& proposal, bool masked, QString* entered)
{
    // The dialog lives on the stack for this call only; its parent comes from m_parent and may be
    // null.
    QDialog box(m_parent.data(),
                Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    box.setObjectName(u"TfMessDisplay"_s);
    box.setWindowTitle(caption.isEmpty() ? QString(MessageCaption) : caption);
    box.setWindowModality(Qt::ApplicationModal);

    auto* outer = new QVBoxLayout(&box);
    outer->setContentsMargins(18, 18, 18, 14);
    outer->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    auto* icon = new QLabel;
    icon->setObjectName(u"lbIcon"_s);
    // A plain notice shows the information icon, and a box with a choice shows the question icon.
    const auto pixmapKind =
        buttons == TButtons::Ok ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxQuestion;
    icon->setPixmap(box.style()->standardIcon(pixmapKind).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* textColumn = new QVBoxLayout;
    auto* label = new QLabel(displayText(text));
    label->setObjectName(u"lbText"_s);
    // Plain text, so markup-like characters in a message appear exactly as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMinimumWidth(300);
    label->setMaximumWidth(460);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textColumn->addWidget(label);

    QLineEdit* edit = nullptr;
    if (prompt) {
        auto* promptLabel = new QLabel(*prompt + u':');
        promptLabel->setObjectName(u"lbPrompt"_s);
        promptLabel->setTextFormat(Qt::PlainText);
        edit = new QLineEdit(proposal);
        edit->setObjectName(u"edText"_s);
        edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        edit->selectAll();
        promptLabel->setBuddy(edit);
        textColumn->addWidget(promptLabel);
        textColumn->addWidget(edit);
        // In prompt mode the message label is hidden; AskText passes an empty message anyway.
        label->setVisible(false);
    }
    top->addLayout(textColumn, 1);
    outer->addLayout(top);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* positive = nullptr;
    QPushButton* negative = nullptr;
    // The code below uses positive without a null check, so buttons must be one of these three
    // values.
    switch (buttons) {
    case TButtons::Ok:
        positive = addButton(row, u"OK"_s, u"btOk"_s);
        break;
    case TButtons::YesNo:
        positive = addButton(row, u"&Ja"_s, u"btYes"_s);
        negative = addButton(row, u"&Nein"_s, u"btNo"_s);
        break;
    case TButtons::OkCancel:
        positive = addButton(row, u"&OK"_s, u"btOk"_s);
        negative = addButton(row, u"&Abbrechen"_s, u"btCancel"_s);
        break;
    }
    outer->addLayout(row);
    QObject::connect(positive, &QPushButton::clicked, &box, &QDialog::accept);
    if (negative)
        QObject::connect(negative, &QPushButton::clicked, &box, &QDialog::reject);
    positive->setDefault(true);
    if (edit)
        edit->setFocus();
    else
        positive->setFocus();
    // Fixed at its preferred size, so the word-wrapped label keeps the width the layout chose and
    // the user cannot resize the box.
    box.setFixedSize(box.sizeHint());

    // The timer sits on the stack beside the dialog, so it is stopped and destroyed once exec
    // returns.
    QTimer timeout;
    if (milliseconds > 0) {
        timeout.setSingleShot(true);
        // A notice that times out simply closes; a question counts as "Nein".
        QObject::connect(&timeout, &QTimer::timeout, &box, [&box, buttons] {
            box.done(buttons == TButtons::Ok ? QDialog::Accepted : QDialog::Rejected);
        });
        timeout.start(milliseconds);
    }
    if (m_shown)
        QTimer::singleShot(0, &box, [this, &box] { m_shown(box); });
    // The sound plays once per box, just before the modal loop starts.
    m_playSound(QString(MessageSoundName));
    // The window's close button rejects, so closing a question counts as no or cancel; a notice's
    // result is ignored by its callers.
    const bool yes = box.exec() == QDialog::Accepted;
    // The entered text is handed back only on OK; after cancel or close, result keeps its old
    // value.
    if (entered && yes && edit)
        *entered = edit->text();
    return yes;
}

void TfMessDisplay::ShowMessageBox(const QString& text)
{
    // The answering display replaces the dialog completely; no sound is played.
    if (m_answered)
        return m_answered->ShowMessageBox(text);
    runBox(text, TButtons::Ok, 0);
}

bool TfMessDisplay::AskYesNo(const QString& text)
{
    if (m_answered)
        return m_answered->AskYesNo(text);
    return runBox(text, TButtons::YesNo, 0);
}

void TfMessDisplay::ShowMessageTimed(const QString& text, int milliseconds)
{
    if (m_answered)
        return m_answered->ShowMessageTimed(text, milliseconds);
    // No time or a negative one would wait for ever: close at once instead.
    runBox(text, TButtons::Ok, qMax(1, milliseconds));
}

bool TfMessDisplay::AskYesNoTimed(const QString& text, int milliseconds)
{
    if (m_answered)
        return m_answered->AskYesNoTimed(text, milliseconds);
    // As with the timed notice, at least 1 ms; a question that times out returns false.
    return runBox(text, TButtons::YesNo, qMax(1, milliseconds));
}

bool TfMessDisplay::AskOkCancel(const QString& text)
{
    if (m_answered)
        return m_answered->AskOkCancel(text);
    return runBox(text, TButtons::OkCancel, 0);
}

bool TfMessDisplay::AskText(const QString& prompt, const QString& proposal, const QString& title, bool masked,
                            QString& result)
{
    if (m_answered)
        return m_answered->AskText(prompt, proposal, title, masked, result);
    // Shows only the prompt and the input field, with OK and Abbrechen; result is written only on
    // OK.
    return runBox(QString(), TButtons::OkCancel, 0, title, &prompt, proposal, masked, &result);
}

} // namespace cv::ui
