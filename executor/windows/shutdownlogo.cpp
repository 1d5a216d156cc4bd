/*
 * Provides the shutdown screen: a dark full-screen overlay that fades in, a centred 1000 x 500
 * picture with a fixed line of text over it, and TWindowShutdownScreen, which ties both together
 * for the spooler. ShowShutdownScreen fades the overlay in first and then raises the logo above
 * it. FadeOutShutdownScreen fades the overlay out before hiding the logo. Both fades run
 * synchronously and process events between their steps.
 */
#include "executor/windows/shutdownlogo.h"

#include "executor/windows/progresssmall.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>

namespace cv {

using namespace Qt::StringLiterals;

namespace {

// Uses the full screen geometry, not the available work area, so the overlay also covers panels.
// It falls back to the primary screen and then to 1024 x 768.
QRect screenArea(const QWidget* w)
{
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TfGrayScreen::TfGrayScreen(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"TfGrayScreen"_s);
    setWindowTitle(u"Corvane Backup v5"_s);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    setPalette(pal);
}

// Each step clamps alpha to 0 to 255 and maps it to window opacity (184 gives about 0.72), then
// processes events and sleeps m_stepDelayMs.
void TfGrayScreen::setAlpha(int alpha)
{
    m_alpha = qBound(0, alpha, 255);
    setWindowOpacity(m_alpha / 255.0);
    QCoreApplication::processEvents();
    if (m_stepDelayMs > 0)
        QThread::msleep(m_stepDelayMs);
}

void TfGrayScreen::FadeIn()
{
    setGeometry(screenArea(this));
    setAlpha(0);
    show();
    // There are 23 steps from 8 to 184, which take about 276 ms at the default 12 ms delay.
    for (int alpha = 8; alpha <= 184; alpha += 8)
        setAlpha(alpha);
}

void TfGrayScreen::FadeOut()
{
    // Starts one step above FadeIn's last value of 184. The steps from 192 down to 8 make 24 steps
    // before the final 0.
    for (int alpha = 192; alpha > 0; alpha -= 8)
        setAlpha(alpha);
    setAlpha(0);
    hide();
}

TfShutdownLogo::TfShutdownLogo(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    InitExecutorArtwork();
    setObjectName(u"TfShutdownLogo"_s);
    setWindowTitle(u"Corvane Backup v5"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(Width, Height);
    m_picture.load(u":/executor/SHUTDOWN.png"_s);
}

QString TfShutdownLogo::Text() const
{
    return u"Ihre Daten werden jetzt gesichert..."_s;
}

void TfShutdownLogo::CentreOnScreen()
{
    const QRect area = screenArea(this);
    move(area.left() + (area.width() - Width) / 2, area.top() + (area.height() - Height) / 2);
}

void TfShutdownLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(34);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text fills the bottom 100 pixels and is drawn even if the picture failed to load.
    p.drawText(QRect(0, Height - 100, Width, 100), Qt::AlignCenter, Text());
}

TWindowShutdownScreen::TWindowShutdownScreen()
    : m_gray(std::make_unique<TfGrayScreen>()), m_logo(std::make_unique<TfShutdownLogo>())
{}

TWindowShutdownScreen::~TWindowShutdownScreen() = default;

// The overlay and the logo are skipped, so they are not minimised if they are already showing.
void TWindowShutdownScreen::MinimiseAllWindows()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->isVisible() && w != m_gray.get() && w != m_logo.get())
            w->showMinimized();
}

void TWindowShutdownScreen::ShowShutdownScreen()
{
    m_gray->FadeIn();
    m_logo->CentreOnScreen();
    m_logo->show();
    m_logo->raise();
    QCoreApplication::processEvents();
}

bool TWindowShutdownScreen::IsShutdownScreenShown() const
{
    // Either window being visible counts as shown.
    return m_gray->isVisible() || m_logo->isVisible();
}

void TWindowShutdownScreen::FadeOutShutdownScreen()
{
    m_gray->FadeOut();
    m_logo->hide();
}

} // namespace cv
