#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace cv {

// The one message box of both programs. The window version lives in the
// window layer; TAnsweredMessageDisplay answers without a window.
class TMessageDisplay
{
public:
    virtual ~TMessageDisplay() = default;
    // "OK"
    virtual void ShowMessageBox(const QString& text) = 0;
    // true only for "Ja"
    virtual bool AskYesNo(const QString& text) = 0;
    // "OK"; closes itself after the time
    virtual void ShowMessageTimed(const QString& text, int milliseconds) = 0;
    // true only for "Ja"; the time-out counts as "Nein"
    virtual bool AskYesNoTimed(const QString& text, int milliseconds) = 0;
    // true and the entered text on "OK"; false on "Abbrechen"
    virtual bool AskText(const QString& prompt, const QString& proposal, const QString& title, bool masked,
                         QString& result) = 0;
    // true only for "OK" of an "OK"/"Abbrechen" question
    virtual bool AskOkCancel(const QString& text) = 0;
};

// Answers from a list instead of showing itself (CORVANE_ANSWERS:
// comma-separated "ja", "nein", "ok", "abbrechen", "timeout", "text:VALUE").
// Every message is written as one line "MESSAGE: <text>" (line breaks as
// "\n"). Each box takes the next answer; when the list is used up,
// questions take their time-out or "Nein"/"Abbrechen" and notices "OK". An
// answer that does not fit the box (for example "text:..." for a yes/no
// question) counts as the box's negative answer.
class TAnsweredMessageDisplay final : public TMessageDisplay
{
public:
    using Writer = std::function<void(const QByteArray&)>;
    TAnsweredMessageDisplay(QStringList answers, Writer writer);
    // Answers from CORVANE_ANSWERS, messages to standard error.
    static std::unique_ptr<TAnsweredMessageDisplay> fromEnvironment();
    static QStringList parseAnswers(const QString& text);

    void ShowMessageBox(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    void ShowMessageTimed(const QString& text, int milliseconds) override;
    bool AskYesNoTimed(const QString& text, int milliseconds) override;
    bool AskText(const QString& prompt, const QString& proposal, const QString& title, bool masked,
                 QString& result) override;
    bool AskOkCancel(const QString& text) override;

    int RemainingAnswers() const { return int(m_answers.size()); }

private:
    QString next(const QString& message);

    QStringList m_answers;
    Writer m_write;
};

// The process-wide message box. Until one is installed it is a
// TAnsweredMessageDisplay built from the environment.
TMessageDisplay& MessageDisplay();
// Installs a message box for the process (nullptr: back to the default).
void InstallMessageDisplay(std::unique_ptr<TMessageDisplay> display);

} // namespace cv
