/*
 * Connects the executor's progress calls to the two progress windows. ShowProgress chooses, for
 * each run, between the small picture window and the extended window based on the executor's
 * options. Most setters feed both windows, so the chosen one always has current values. The small
 * window's left edge is read from, and written back to, the Options section of the executor's
 * settings. A failure of the small window is recorded in the executor's state so that later
 * percent updates skip it. Both windows' cancel signals go to onCancel, which hands the question
 * to CancelRun.
 */
#include "executor/windows/windowprogress.h"

#include "executor/run/executor.h"
#include "executor/windows/cancelrun.h"
#include "executor/windows/progressex.h"
#include "executor/windows/progresssmall.h"
#include "platform/wait.h"
#include "support/foundation.h"

#include <QCoreApplication>

namespace cv {

using namespace Qt::StringLiterals;

namespace {
constexpr QLatin1StringView OptionsSection{"Options"};
constexpr QLatin1StringView ProgressPositionValue{"ProgressPosition"};
} // namespace

TWindowProgress::TWindowProgress()
    : m_extended(std::make_unique<TfProgressEx>()), m_small(std::make_unique<TfProgress>())
{
    connect(m_extended.get(), &TfProgressEx::cancelRequested, this, &TWindowProgress::onCancel);
    connect(m_small.get(), &TfProgress::cancelRequested, this, &TWindowProgress::onCancel);
}

TWindowProgress::~TWindowProgress() = default;

// Reports only while the small window is in use and an executor is attached.
void TWindowProgress::markSmallFailure()
{
    if (m_useSmall && m_small->Failed() && m_executor)
        m_executor->State().progressWindowFailed = true;
}

void TWindowProgress::ShowProgress()
{
    // Without an executor, the extended window is used.
    m_useSmall = m_executor && !m_executor->State().options.progressEx;
    if (m_useSmall) {
        const bool shutdownRun = m_executor->State().shutdownMode;
        // A missing value reads as 0, which Place treats as centred.
        const int left =
            m_executor->Settings().ReadInteger(QString(OptionsSection), QString(ProgressPositionValue), 0);
        m_small->Place(left, shutdownRun);
        m_small->SetPercent(0);
        m_small->SetHint(u"Anstehende Aufträge werden ausgeführt"_s);
        m_small->show();
        m_small->StartTurn();
        markSmallFailure();
    } else {
        m_extended->SetAction(u"Anstehende Aufträge werden ausgeführt"_s);
        m_extended->SetTotalPercent(0);
        m_extended->SetActionPercent(0);
        m_extended->show();
        m_extended->raise();
    }
    m_shown = true;
    // Processes pending events so the window appears before the run continues.
    QCoreApplication::processEvents();
}

void TWindowProgress::HideProgress()
{
    // Hiding twice, or without having shown the window, does nothing.
    if (!m_shown)
        return;
    m_shown = false;
    // Read before hiding because a cancelled run skips both the fade and the final full bars.
    const bool cancelled = m_executor && m_executor->State().abortRequested;
    if (m_useSmall) {
        m_small->StopAnimation();
        if (!cancelled)
            m_small->FadeOutBar(m_fadeMs);
        // The position is saved only for a movable window, so a shutdown run's centred placement
        // never overwrites the stored position.
        if (m_small->Movable() && m_executor)
            m_executor->Settings().WriteInteger(QString(OptionsSection), QString(ProgressPositionValue),
                                                m_small->x());
        m_small->hide();
    } else {
        // Full bars for a moment show that the run is complete; a
        // cancelled run is not, so its window just goes.
        if (!cancelled) {
            m_extended->SetBusy(false);
            m_extended->SetTotalPercent(100);
            m_extended->SetActionPercent(100);
            platform::pumpWait(m_hideDelayMs);
        }
        m_extended->hide();
    }
}

void TWindowProgress::SetJobText(const QString& jobName, const QString& state)
{
    // For example, job "Daten" with state "läuft" gives the text: Auftrag 'Daten' läuft.
    SetActionText(u"Auftrag '"_s + jobName + u"' "_s + state);
}

void TWindowProgress::SetActionText(const QString& text)
{
    m_extended->SetAction(text);
    m_small->SetHint(text);
}

void TWindowProgress::SetFileProgress(const QString& fileText, qint64 index, qint64 count)
{
    m_extended->SetFile(fileText);
    // A count of 0 would divide by zero: nothing to measure is 0 %.
    const qint64 percent = (index < 0 || count <= 0) ? 0 : qMin<qint64>(100, index * 100 / count);
    // For example, index 3 of 8 gives 300 / 8 = 37 %, and an index beyond the count is capped at
    // 100.
    m_extended->SetActionPercent(int(percent));
}

void TWindowProgress::SetTotalProgress(int percent)
{
    m_extended->SetTotalPercent(percent);
    // Once the executor has marked the small window as failed, it is no longer fed.
    if (!(m_executor && m_executor->State().progressWindowFailed)) {
        m_small->SetPercent(percent);
        markSmallFailure();
    }
}

void TWindowProgress::SetBusy(bool busy)
{
    m_extended->SetBusy(busy);
    // Only entering busy starts a wheel turn; leaving busy lets the current turn finish by itself.
    if (busy)
        m_small->StartTurn();
}

void TWindowProgress::onCancel()
{
    // One question at a time; a second click while it is open does nothing.
    if (!m_executor || m_asking)
        return;
    m_asking = true;
    // The result is not used here: CancelRun itself hides the progress window and updates the
    // executor's state.
    CancelRun(*m_executor);
    m_asking = false;
}

} // namespace cv
