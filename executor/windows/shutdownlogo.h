#pragma once

#include "executor/spooler/spoolerscreens.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

namespace cv {

// A full-screen grey overlay whose opacity fades in and out.
class TfGrayScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit TfGrayScreen(QWidget* parent = nullptr);
    // Covers the whole screen and raises the opacity from 0 in steps of 8
    // up to 184, letting events run between the steps.
    void FadeIn();
    // From 192 down in steps of 8, then hidden.
    void FadeOut();
    int Alpha() const { return m_alpha; }
    // Pause between two steps (ms); tests make it 0.
    void SetStepDelayMs(int milliseconds) { m_stepDelayMs = milliseconds; }

private:
    void setAlpha(int alpha);
    int m_alpha = 0;
    int m_stepDelayMs = 12;
};

// The 1000 x 500 shutdown picture, centred, with the line
// "Ihre Daten werden jetzt gesichert..." in its lowest 100 pixels.
class TfShutdownLogo final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 1000;
    static constexpr int Height = 500;
    explicit TfShutdownLogo(QWidget* parent = nullptr);
    void CentreOnScreen();
    QString Text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// The shutdown screen the spooler asks for (executor/spoolerscreens.h).
class TWindowShutdownScreen final : public TShutdownScreen
{
public:
    TWindowShutdownScreen();
    ~TWindowShutdownScreen() override;

    // Only this program's own windows: other programs' windows are covered
    // by the overlay anyway, and no desktop-neutral way exists to minimise them.
    void MinimiseAllWindows() override;
    void ShowShutdownScreen() override;
    bool IsShutdownScreenShown() const override;
    void FadeOutShutdownScreen() override;

    TfGrayScreen& Gray() { return *m_gray; }
    TfShutdownLogo& Logo() { return *m_logo; }

private:
    std::unique_ptr<TfGrayScreen> m_gray;
    std::unique_ptr<TfShutdownLogo> m_logo;
};

} // namespace cv
