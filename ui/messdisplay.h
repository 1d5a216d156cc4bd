#pragma once

#include "support/messagedisplay.h"

#include <QLatin1StringView>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <functional>
#include <memory>

class QDialog;

namespace cv::ui {

inline constexpr QLatin1StringView MessageCaption{"Corvane Backup v5"};
inline constexpr QLatin1StringView MessageSoundName{"WAVE_MESSAGE"};

// The message box of both programs as a window: caption "Corvane Backup v5",
// on top of other windows, plays "WAVE_MESSAGE" when it shows. When
// CORVANE_ANSWERS is set it shows nothing and answers from that list
// (TAnsweredMessageDisplay), so scripted and unattended runs never wait on a
// window nobody sees.
//
// Widgets carry object names for tests: lbText, lbIcon, btOk, btYes, btNo,
// btCancel, lbPrompt, edText.
class TfMessDisplay final : public TMessageDisplay
{
public:
    using SoundHook = std::function<void(const QString& resourceName)>;
    using ShownHook = std::function<void(QDialog& box)>;

    // playSound: default DefaultWavePlayer().
    explicit TfMessDisplay(SoundHook playSound = {});
    ~TfMessDisplay() override;

    void ShowMessageBox(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    void ShowMessageTimed(const QString& text, int milliseconds) override;
    bool AskYesNoTimed(const QString& text, int milliseconds) override;
    bool AskOkCancel(const QString& text) override;
    bool AskText(const QString& prompt, const QString& proposal, const QString& title, bool masked,
                 QString& result) override;

    // Test hook: runs once each box is shown and its event loop runs; find
    // the widgets by object name, look at them, click a button.
    void SetShownHook(ShownHook hook) { m_shown = std::move(hook); }
    // Boxes open over this window (centred on it, modal to it) while it
    // lives; without one they stand alone.
    void SetParentWindow(QWidget* window) { m_parent = window; }
    // True when the answers come from CORVANE_ANSWERS.
    bool Answering() const { return m_answered != nullptr; }

private:
    enum class TButtons { Ok, YesNo, OkCancel };
    QPointer<QWidget> m_parent;
    // Shows a box and returns true for its positive button; the time-out
    // (milliseconds > 0) counts as the negative one.
    bool runBox(const QString& text, TButtons buttons, int milliseconds, const QString& caption = {},
                const QString* prompt = nullptr, const QString& proposal = {}, bool masked = false,
                QString* entered = nullptr);

    SoundHook m_playSound;
    ShownHook m_shown;
    std::unique_ptr<TAnsweredMessageDisplay> m_answered;
};

} // namespace cv::ui
