// The message box window: its buttons and answers, the timed variants, the
// text prompt, its sound, and the scripted answers of CORVANE_ANSWERS.
#include "screenshots.h"
#include "ui/messdisplay.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::ui;
using namespace Qt::StringLiterals;

namespace {

// Collects the texts of the buttons that are not hidden, in the order findChildren returns them.
// The cases compare this order with the expected button row.
QStringList visibleButtons(QDialog& box)
{
    QStringList texts;
    for (QPushButton* b : box.findChildren<QPushButton*>())
        if (!b->isHidden())
            texts << b->text();
    return texts;
}

// The sound callback appends each requested name to `sounds`, so a test can check which sound
// played. The lambda captures `this`, so the Recorder must outlive the box it makes.
struct Recorder
{
    QStringList sounds;
    int shown = 0;
    TfMessDisplay make()
    {
        return TfMessDisplay([this](const QString& name) { sounds << name; });
    }
};

} // namespace

TEST(MessDisplay, BoxesShowTheirButtonsAndAnswer)
{
    // One row per dialog kind: the call that opens it, the visible button texts, the object name
    // of the button to click, and the answer the call must return.
    struct Case
    {
        const char* name;
        std::function<bool(TMessageDisplay&)> call;
        QStringList buttons;
        QString click; // object name; empty: let it time out
        bool expected;
    };
    // The text has a CR LF break, but the hook expects the label to show a plain LF. The box
    // therefore has to turn "\r\n" into "\n".
    const QString text = u"Der Auftrag wurde beendet.\r\nWeiter?"_s;
    const Case cases[] = {
        {"message",
         [&](TMessageDisplay& m) {
             m.ShowMessageBox(text);
             return true;
         },
         {u"OK"_s},
         u"btOk"_s,
         true},
        {"yesno-ja",
         [&](TMessageDisplay& m) { return m.AskYesNo(text); },
         {u"&Ja"_s, u"&Nein"_s},
         u"btYes"_s,
         true},
        {"yesno-nein",
         [&](TMessageDisplay& m) { return m.AskYesNo(text); },
         {u"&Ja"_s, u"&Nein"_s},
         u"btNo"_s,
         false},
        {"timed-ja",
         [&](TMessageDisplay& m) { return m.AskYesNoTimed(text, 60000); },
         {u"&Ja"_s, u"&Nein"_s},
         u"btYes"_s,
         true},
        {"timed-timeout",
         [&](TMessageDisplay& m) { return m.AskYesNoTimed(text, 200); },
         {u"&Ja"_s, u"&Nein"_s},
         QString(),
         false},
        {"okcancel-ok",
         [&](TMessageDisplay& m) { return m.AskOkCancel(text); },
         {u"&OK"_s, u"&Abbrechen"_s},
         u"btOk"_s,
         true},
        {"okcancel-abbrechen",
         [&](TMessageDisplay& m) { return m.AskOkCancel(text); },
         {u"&OK"_s, u"&Abbrechen"_s},
         u"btCancel"_s,
         false},
        {"message-timed",
         [&](TMessageDisplay& m) {
             m.ShowMessageTimed(text, 150);
             return true;
         },
         {u"OK"_s},
         QString(),
         true},
    };
    // Each case gets a fresh Recorder and box, so sounds from one case cannot count in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        TfMessDisplay box = rec.make();
        bool checked = false;
        // The hook runs while the modal call is open. It checks the title, the stay-on-top flag,
        // the label and the buttons, then saves a screenshot. Finally it clicks the chosen button,
        // or leaves the dialog to close on its timer.
        box.SetShownHook([&](QDialog& dialog) {
            checked = true;
            EXPECT_EQ(dialog.windowTitle(), u"Corvane Backup v5"_s);
            EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(dialog.findChild<QLabel*>(u"lbText"_s)->text(),
                      u"Der Auftrag wurde beendet.\nWeiter?"_s);
            EXPECT_EQ(visibleButtons(dialog), c.buttons);
            // Only two-button dialogs are checked for a default button; the one-button message box
            // is not.
            if (c.buttons.size() == 2) {
                // "Ja" or "OK" is the button Enter presses.
                auto* positive = dialog.findChild<QPushButton*>(u"btYes"_s);
                if (!positive)
                    positive = dialog.findChild<QPushButton*>(u"btOk"_s);
                EXPECT_TRUE(positive && positive->isDefault());
            }
            saveScreenshot(dialog, u"TfMessDisplay-"_s + QString::fromLatin1(c.name));
            if (!c.click.isEmpty())
                dialog.findChild<QPushButton*>(c.click)->click();
        });
        QElapsedTimer clock;
        clock.start();
        // The call blocks until the click or the time-out. The answer must match, and exactly one
        // message sound must have played.
        EXPECT_EQ(c.call(box), c.expected);
        EXPECT_TRUE(checked);
        EXPECT_EQ(rec.sounds, QStringList{u"WAVE_MESSAGE"_s});
        // For the time-out cases (200 ms and 150 ms), the 140 ms floor shows that the dialog
        // stayed open until its timer fired and did not close at once.
        if (c.click.isEmpty()) {
            EXPECT_GE(clock.elapsed(), 140);
        }
    }
}

// With no hook nothing clicks, so the 300 ms question must run out on its own. That takes at least
// 290 ms, far less than 10 s, and gives "Nein" (false).
TEST(MessDisplay, TimedQuestionAnswersNeinAfterItsTime)
{
    Recorder rec;
    TfMessDisplay box = rec.make();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(box.AskYesNoTimed(u"Sollen die verpassten Sicherungen nachgeholt werden?"_s, 300));
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(MessDisplay, AskTextPrefillsMasksAndReturnsTheEntry)
{
    struct Case
    {
        const char* name;
        bool masked;
        QString click;
        bool expected;
        QString result;
    };
    // On OK the call returns true and writes the edited text. On Abbrechen it returns false and
    // leaves the out-parameter at "unverändert", even though the field was changed before the
    // click.
    const Case cases[] = {
        {"ok", true, u"btOk"_s, true, u"geheim2"_s},
        {"abbrechen", false, u"btCancel"_s, false, u"unverändert"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        TfMessDisplay box = rec.make();
        box.SetShownHook([&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), u"Kennwort"_s);
            // The prompt is passed without a colon, and the label shows it with one: "Bitte
            // Kennwort eingeben" becomes "Bitte Kennwort eingeben:".
            EXPECT_EQ(dialog.findChild<QLabel*>(u"lbPrompt"_s)->text(), u"Bitte Kennwort eingeben:"_s);
            auto* edit = dialog.findChild<QLineEdit*>(u"edText"_s);
            EXPECT_EQ(edit->text(), u"geheim"_s);
            EXPECT_EQ(edit->echoMode(), c.masked ? QLineEdit::Password : QLineEdit::Normal);
            EXPECT_EQ(visibleButtons(dialog), (QStringList{u"&OK"_s, u"&Abbrechen"_s}));
            saveScreenshot(dialog, u"TfMessDisplay-text-"_s + QString::fromLatin1(c.name));
            // The field is changed before the click, so the returned text must come from the field
            // and not from the prefill.
            edit->setText(u"geheim2"_s);
            dialog.findChild<QPushButton*>(c.click)->click();
        });
        QString result = u"unverändert"_s;
        EXPECT_EQ(box.AskText(u"Bitte Kennwort eingeben"_s, u"geheim"_s, u"Kennwort"_s, c.masked, result),
                  c.expected);
        EXPECT_EQ(result, c.result);
    }
}

// The scripted answers are read when the box is built. The variable is unset right after
// construction, yet the list still applies.
TEST(MessDisplay, AnswersFromTheEnvironmentShowNoWindow)
{
    qputenv("CORVANE_ANSWERS", "ja,nein,text:abc,ok,abbrechen");
    Recorder rec;
    TfMessDisplay box = rec.make();
    qunsetenv("CORVANE_ANSWERS");
    bool shown = false;
    // If a dialog opened anyway, the hook would reject it and set `shown`, which the test forbids.
    box.SetShownHook([&](QDialog& dialog) {
        shown = true;
        dialog.reject();
    });
    // Answers are used in order, one per question of any kind. "ja" goes to AskYesNo, "nein" to
    // the timed question, "text:abc" fills AskText, and "ok" and "abbrechen" go to the two
    // OK/Cancel questions.
    EXPECT_TRUE(box.Answering());
    EXPECT_TRUE(box.AskYesNo(u"Eins?"_s));
    EXPECT_FALSE(box.AskYesNoTimed(u"Zwei?"_s, 60000));
    QString entered;
    EXPECT_TRUE(box.AskText(u"Name"_s, QString(), QString(), false, entered));
    EXPECT_EQ(entered, u"abc"_s);
    EXPECT_TRUE(box.AskOkCancel(u"Datenträger #2?"_s));
    EXPECT_FALSE(box.AskOkCancel(u"Datenträger #1?"_s));
    // The list is used up: questions take "Nein".
    EXPECT_FALSE(box.AskYesNo(u"Drei?"_s));
    EXPECT_FALSE(box.AskOkCancel(u"Vier?"_s));
    EXPECT_FALSE(shown);
    // Scripted answers play no sound.
    EXPECT_TRUE(rec.sounds.isEmpty());
}
