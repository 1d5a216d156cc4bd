// The message box that answers from CORVANE_ANSWERS.
#include "support/messagedisplay.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

// Answers are trimmed and matched case-insensitively ("JA", " nein "). Each prompt consumes the
// next answer in order.
TEST(AnsweredMessages, ConsumesAnswersInOrderThenDefaults)
{
    QByteArray err;
    TAnsweredMessageDisplay d(TAnsweredMessageDisplay::parseAnswers(u" JA, nein ,timeout,ok, text:Mein Wert ,abbrechen"_s),
                              [&](const QByteArray& b) { err += b; });
    QString text;
    EXPECT_TRUE(d.AskYesNo(u"Frage 1?"_s));
    EXPECT_FALSE(d.AskYesNoTimed(u"Frage 2?"_s, 15000));
    // A "timeout" answer counts as no.
    EXPECT_FALSE(d.AskYesNoTimed(u"Frage 3?"_s, 15000)); // timeout counts as "Nein"
    // A notice also consumes an answer, here "ok".
    d.ShowMessageBox(u"Zeile 1\r\nZeile 2"_s);          // takes "ok"
    EXPECT_TRUE(d.AskText(u"Name"_s, u"Vorschlag"_s, u"Titel"_s, false, text));
    EXPECT_EQ(text, u"Mein Wert"_s);
    EXPECT_FALSE(d.AskText(u"Kennwort"_s, {}, {}, true, text)); // "abbrechen"
    // All six answers are used, one per prompt.
    EXPECT_EQ(d.RemainingAnswers(), 0);
    // Used up: questions say no, text prompts cancel, notices pass.
    EXPECT_FALSE(d.AskYesNo(u"Noch eine?"_s));
    EXPECT_FALSE(d.AskText(u"Noch ein Text"_s, u"x"_s, {}, false, text));
    d.ShowMessageTimed(u"Hinweis"_s, 15000);

    // Each prompt is logged as a MESSAGE line. CRLF becomes a literal \n, and text prompts get a
    // colon appended.
    EXPECT_EQ(QString::fromUtf8(err), u"MESSAGE: Frage 1?\n"
                                      u"MESSAGE: Frage 2?\n"
                                      u"MESSAGE: Frage 3?\n"
                                      u"MESSAGE: Zeile 1\\nZeile 2\n"
                                      u"MESSAGE: Name:\n"
                                      u"MESSAGE: Kennwort:\n"
                                      u"MESSAGE: Noch eine?\n"
                                      u"MESSAGE: Noch ein Text:\n"
                                      u"MESSAGE: Hinweis\n"_s);
}

TEST(AnsweredMessages, MismatchedAnswerIsTheNegativeOne)
{
    // Each answer is given to a prompt of the other kind.
    TAnsweredMessageDisplay d({u"text:ja"_s, u"ok"_s}, [](const QByteArray&) {});
    // A "text:" answer to a yes/no question counts as no.
    EXPECT_FALSE(d.AskYesNo(u"?"_s));
    QString text;
    EXPECT_TRUE(d.AskText(u"p"_s, u"proposal"_s, {}, false, text)); // "ok" keeps the proposal
    EXPECT_EQ(text, u"proposal"_s);
}

TEST(AnsweredMessages, ProcessWideDisplayCanBeReplaced)
{
    bool asked = false;
    InstallMessageDisplay(std::make_unique<TAnsweredMessageDisplay>(
        QStringList{u"ja"_s}, [&](const QByteArray&) { asked = true; }));
    // MessageDisplay() returns the display installed above.
    EXPECT_TRUE(MessageDisplay().AskYesNo(u"?"_s));
    EXPECT_TRUE(asked);
    // The display is removed before `asked`, which the lambda captures by reference, goes out of
    // scope.
    InstallMessageDisplay(nullptr);
}
