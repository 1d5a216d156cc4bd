/*
 * Reports run progress on standard error in one of two forms chosen at construction: a terminal
 * gets one bar line redrawn in place, anything else gets appended "PROGRESS: " lines. Each call
 * builds its text and hands the bytes to the writer function. The object keeps the last job text,
 * file text and total percent, so every redraw shows all three. The bar draws only after
 * ShowProgress has set m_shown, and HideProgress ends the bar line with a newline.
 */
#include "executor/run/progress.h"

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cv {

namespace {
constexpr int kBarWidth = 30;
constexpr int kLineWidth = 100;
} // namespace

THeadlessProgress::THeadlessProgress(Writer writer, bool terminal)
    : m_write(std::move(writer)), m_terminal(terminal)
{
}

void THeadlessProgress::line(const QString& text)
{
    m_write((u"PROGRESS: "_s + text + u'\n').toUtf8());
}

void THeadlessProgress::drawBar()
{
    if (!m_terminal || !m_shown)
        return;
    // With kBarWidth 30 and m_total 45, filled is 45*30/100 = 13 '#' followed by 17 '-'. m_total
    // is kept in 0..100, so filled stays in 0..30.
    const int filled = m_total * kBarWidth / 100;
    QString text = u'[' + QString(filled, u'#') + QString(kBarWidth - filled, u'-') + u"] "_s
        + QString::number(m_total).rightJustified(3) + u" % "_s + m_jobText;
    if (!m_fileText.isEmpty())
        text += u" - "_s + m_fileText;
    // Longer text is cut to 97 characters plus "...", so the line stays within kLineWidth and does
    // not wrap, which \r could not rewrite.
    if (text.size() > kLineWidth)
        text = text.left(kLineWidth - 3) + u"..."_s;
    // \r and the erase-to-end sequence rewrite the one line in place.
    m_write((u'\r' + text + u"\x1b[K"_s).toUtf8());
}

void THeadlessProgress::ShowProgress()
{
    m_shown = true;
    m_total = 0;
    m_lastPlainDecile = -1;
    if (m_terminal)
        drawBar();
    else
        line(u"Anstehende Aufträge werden ausgeführt"_s);
}

void THeadlessProgress::HideProgress()
{
    if (m_shown && m_terminal)
        m_write("\n");
    m_shown = false;
}

void THeadlessProgress::SetJobText(const QString& jobName, const QString& state)
{
    m_jobText = u"Auftrag '"_s + jobName + u"' "_s + state;
    m_fileText.clear();
    if (m_terminal)
        drawBar();
    else
        line(m_jobText);
}

void THeadlessProgress::SetFileProgress(const QString& fileText, qint64, qint64)
{
    // The per-file bar belongs to the windows; a terminal shows the file.
    if (!fileText.isEmpty())
        m_fileText = fileText;
    // In plain mode drawBar returns at once, so file texts are stored but produce no line.
    drawBar();
}

void THeadlessProgress::SetTotalProgress(int percent)
{
    m_total = qBound(0, percent, 100);
    if (m_terminal) {
        drawBar();
        return;
    }
    // Plain output prints once per new decile: 37 and then 39 give decile 3, printed once as "30
    // %". ShowProgress sets m_lastPlainDecile to -1, so the first call after it prints, even at 0.
    const int decile = m_total / 10;
    if (decile != m_lastPlainDecile) {
        m_lastPlainDecile = decile;
        line(QString::number(decile * 10) + u" %"_s);
    }
}

void THeadlessProgress::SetBusy(bool) {}

std::unique_ptr<TProgressDisplay> MakeStderrProgress()
{
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return std::make_unique<THeadlessProgress>(
        [](const QByteArray& bytes) {
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            std::fflush(stderr);
        },
        terminal);
}

} // namespace cv
