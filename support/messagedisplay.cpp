#include "support/messagedisplay.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Created empty on first call and kept for the life of the process; whatever it holds is destroyed
// when replaced.
std::unique_ptr<TMessageDisplay>& installed()
{
    static std::unique_ptr<TMessageDisplay> display;
    return display;
}

QString oneLine(const QString& text)
{
    QString s = text;
    // CR LF is replaced first, so a CR LF break becomes one "\n" rather than two.
    s.replace(u"\r\n"_s, u"\\n"_s);
    s.replace(u'\n', u"\\n"_s);
    s.replace(u'\r', u"\\n"_s);
    return s;
}

} // namespace

TAnsweredMessageDisplay::TAnsweredMessageDisplay(QStringList answers, Writer writer)
    : m_answers(std::move(answers)), m_write(std::move(writer))
{
}

QStringList TAnsweredMessageDisplay::parseAnswers(const QString& text)
{
    QStringList out;
    // Items are split at every comma (a text answer cannot hold one) and
    // trimmed; keywords compare in lower case, a text value keeps its case.
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const QString t = item.trimmed();
        if (t.startsWith(u"text:"_s, Qt::CaseInsensitive))
            out.append(u"text:"_s + t.mid(5));
        else if (!t.isEmpty())
            out.append(t.toLower());
    }
    return out;
}

std::unique_ptr<TAnsweredMessageDisplay> TAnsweredMessageDisplay::fromEnvironment()
{
    return std::make_unique<TAnsweredMessageDisplay>(
        parseAnswers(qEnvironmentVariable("CORVANE_ANSWERS")), [](const QByteArray& bytes) {
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        });
}

QString TAnsweredMessageDisplay::next(const QString& message)
{
    m_write((u"MESSAGE: "_s + oneLine(message) + u'\n').toUtf8());
    // An exhausted list gives a null string, which matches no keyword, so every question falls to
    // its negative answer.
    return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
}

void TAnsweredMessageDisplay::ShowMessageBox(const QString& text)
{
    next(text);
}

bool TAnsweredMessageDisplay::AskYesNo(const QString& text)
{
    return next(text) == u"ja"_s;
}

void TAnsweredMessageDisplay::ShowMessageTimed(const QString& text, int)
{
    next(text);
}

bool TAnsweredMessageDisplay::AskYesNoTimed(const QString& text, int)
{
    return next(text) == u"ja"_s;
}

bool TAnsweredMessageDisplay::AskOkCancel(const QString& text)
{
    return next(text) == u"ok"_s;
}

bool TAnsweredMessageDisplay::AskText(const QString& prompt, const QString& proposal, const QString&, bool,
                                      QString& result)
{
    const QString answer = next(prompt + u':');
    if (answer.startsWith(u"text:"_s)) {
        result = answer.mid(5);
        return true;
    }
    // "ok" accepts the proposal unchanged, while "text:" with nothing after it yields true and an
    // empty result.
    if (answer == u"ok"_s) {
        result = proposal;
        return true;
    }
    return false;
}

TMessageDisplay& MessageDisplay()
{
    auto& d = installed();
    if (!d)
        d = TAnsweredMessageDisplay::fromEnvironment();
    return *d;
}

void InstallMessageDisplay(std::unique_ptr<TMessageDisplay> display)
{
    installed() = std::move(display);
}

} // namespace cv
