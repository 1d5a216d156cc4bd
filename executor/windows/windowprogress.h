#pragma once

#include "executor/run/progress.h"

#include <QObject>
#include <memory>

namespace cv {

class TExecutor;
class TfProgress;
class TfProgressEx;

// The engine's progress interface on the two progress windows: the
// extended one, or the small one when Options\ProgressEx is off (and in a
// shutdown run with the shutdown screen). Their cancel controls lead to
// CancelRun.
class TWindowProgress final : public QObject, public TProgressDisplay
{
    Q_OBJECT
public:
    TWindowProgress();
    ~TWindowProgress() override;

    // The executor whose options, settings and cancel flag the windows use;
    // set once it exists (it is built with this display in its services).
    void Attach(TExecutor& executor) { m_executor = &executor; }

    void ShowProgress() override;
    void HideProgress() override;
    void SetJobText(const QString& jobName, const QString& state) override;
    void SetFileProgress(const QString& fileText, qint64 index, qint64 count) override;
    void SetTotalProgress(int percent) override;
    void SetBusy(bool busy) override;
    // "Aktion:" with "Datei:" := "-", or the small window's hint text.
    void SetActionText(const QString& text);

    bool Shown() const { return m_shown; }
    bool UsesSmallWindow() const { return m_useSmall; }
    TfProgressEx& Extended() { return *m_extended; }
    TfProgress& Small() { return *m_small; }
    // Test hooks: the pause with full bars before the extended window hides
    // (1 s), the fade of the small window's bar (300 ms).
    void SetHideDelays(int extendedMs, int fadeMs)
    {
        m_hideDelayMs = extendedMs;
        m_fadeMs = fadeMs;
    }

private:
    void onCancel();
    void markSmallFailure();

    TExecutor* m_executor = nullptr;
    std::unique_ptr<TfProgressEx> m_extended;
    std::unique_ptr<TfProgress> m_small;
    bool m_shown = false;
    bool m_useSmall = false;
    bool m_asking = false;
    int m_hideDelayMs = 1000;
    int m_fadeMs = 300;
};

} // namespace cv
