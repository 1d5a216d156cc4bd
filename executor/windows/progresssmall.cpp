/*
 * Draws the small borderless progress window from four embedded pictures and runs its busy-wheel
 * animation. The caller supplies placement, percent and hint. A 50 ms timer drives tick(), which
 * advances a running turn of the wheel by 6 % and starts a new turn by itself once progress has
 * stood still longer than the idle threshold. paintEvent layers the form, the cropped bar, the
 * rotated wheel and either the stop symbol or the percentage, and counts redraws so the animation
 * ends after MaxRedraws. A missing picture or an inactive painter sets m_failed, after which
 * nothing animates or repaints. Mouse input either cancels in the stop zone or drags the window
 * sideways.
 */
#include "executor/windows/progresssmall.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper outside cv carries it.
static void initArtworkResources()
{
    Q_INIT_RESOURCE(artwork);
}

namespace cv {

using namespace Qt::StringLiterals;

void InitExecutorArtwork()
{
    initArtworkResources();
}

namespace {

// Falls back to the primary screen, and to a fixed 1024 x 768 area when there is no screen at all.
QRect workArea(const QWidget* w)
{
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TfProgress::TfProgress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    initArtworkResources();
    setObjectName(u"TfProgress"_s);
    setWindowTitle(u"Corvane Backup v5"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFixedSize(Width, Height);
    m_form.load(u":/executor/PROGRESSFORM.png"_s);
    m_bar.load(u":/executor/PROGRESSBAR.png"_s);
    m_waiter.load(u":/executor/PROGRESSWAITER.png"_s);
    m_stop.load(u":/executor/PROGRESSSTOP.png"_s);
    // If any picture is missing, the window is marked as failed from the start.
    m_failed = m_form.isNull() || m_bar.isNull() || m_waiter.isNull() || m_stop.isNull();
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &TfProgress::tick);
    m_sinceChange.start();
}

// The window always sits flush on the bottom edge of the work area. Example on a 1920-wide area
// starting at x 0, with leftEdge 1800: the upper bound is 1919 + 1 - 200 = 1720, so x becomes
// 1720. A shutdown run ignores leftEdge and is centred.
void TfProgress::Place(int leftEdge, bool shutdownRun)
{
    const QRect area = workArea(this);
    m_movable = !shutdownRun;
    int x = area.left() + (area.width() - Width) / 2;
    if (m_movable && leftEdge != 0)
        x = qBound(area.left(), leftEdge, area.right() + 1 - Width);
    move(x, area.bottom() + 1 - Height);
}

void TfProgress::SetPercent(int percent)
{
    percent = qBound(0, percent, 100);
    // An unchanged value neither restarts the stand-still clock nor repaints.
    if (percent == m_percent)
        return;
    m_percent = percent;
    m_sinceChange.restart();
    if (!m_failed)
        update();
}

void TfProgress::SetHint(const QString& text)
{
    setToolTip(text);
}

void TfProgress::StartTurn()
{
    // Restarts the turn from 0 even if one is already under way.
    if (m_animationOver || m_failed)
        return;
    m_turn = 0;
    if (!m_timer.isActive())
        m_timer.start();
    update();
}

void TfProgress::StopAnimation()
{
    m_timer.stop();
    m_turn = -1;
    update();
}

// Runs synchronously: ten steps take the opacity from 0.9 down to 0.0. Each step repaints,
// processes events and then sleeps a tenth of the time; for example, 500 ms gives 50 ms per step.
// The opacity is not reset afterwards.
void TfProgress::FadeOutBar(int milliseconds)
{
    constexpr int steps = 10;
    for (int i = steps - 1; i >= 0; --i) {
        m_barOpacity = qreal(i) / steps;
        update();
        QCoreApplication::processEvents();
        QThread::msleep(qMax(0, milliseconds / steps));
    }
}

// The circle's centre lies on the bottom edge, so only its upper half is inside the window. For
// example, (100, 75) is 25 pixels away and counts; (100, 60) is 40 pixels away and does not.
bool TfProgress::InStopZone(const QPoint& pos)
{
    const int dx = pos.x() - Width / 2;
    const int dy = pos.y() - Height;
    return dx * dx + dy * dy <= StopRadius * StopRadius;
}

void TfProgress::SetStopShown(bool shown)
{
    if (m_stopShown != shown) {
        m_stopShown = shown;
        update();
    }
}

// At 6 % per 50 ms tick, a turn takes 17 ticks (about 850 ms) before m_turn passes 100. Ending a
// turn restarts the stand-still clock, so the next automatic turn waits another full threshold.
void TfProgress::tick()
{
    if (m_animationOver || m_failed) {
        m_timer.stop();
        return;
    }
    if (m_turn >= 0) {
        m_turn += 6;
        if (m_turn > 100) {
            m_turn = -1;
            m_sinceChange.restart();
        }
        update();
    } else if (m_sinceChange.elapsed() > m_idleThresholdMs) {
        m_turn = 0;
        update();
    }
}

void TfProgress::paintEvent(QPaintEvent*)
{
    if (m_failed)
        return;
    // Every paint counts, not only animation frames. At MaxRedraws the timer stops for good, but
    // static repaints still happen.
    if (++m_redraws >= MaxRedraws && !m_animationOver) {
        // A long run must not keep a timer redrawing for hours.
        m_animationOver = true;
        m_turn = -1;
        m_timer.stop();
    }
    QPainter p(this);
    // A painter that cannot start marks the window as failed, which also stops tick() and further
    // updates.
    if (!p.isActive()) {
        m_failed = true;
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(0, 0, m_form);

    // The bar picture is cropped, not scaled, to 180 pixels times the percent; for example, 45 %
    // shows its left 81 pixels at (15, 15).
    const int barWidth = 180 * m_percent / 100;
    if (barWidth > 0) {
        p.setOpacity(m_barOpacity);
        p.drawPixmap(QRect(15, 15, barWidth, m_bar.height()), m_bar, QRect(0, 0, barWidth, m_bar.height()));
        p.setOpacity(1.0);
    }

    if (m_turn >= 0) {
        p.save();
        p.translate(Width / 2, 50);
        // m_turn from 0 to 100 maps to one full rotation around the point (100, 50).
        p.rotate(360.0 * m_turn / 100.0);
        p.drawPixmap(-m_waiter.width() / 2, -m_waiter.height() / 2, m_waiter);
        p.restore();
    }

    if (m_stopShown) {
        p.drawPixmap((Width - m_stop.width()) / 2, Height - m_stop.height() - 4, m_stop);
    } else {
        QFont font = p.font();
        font.setBold(true);
        // The three-digit 100 % uses a smaller font size than the other values.
        font.setPointSize(m_percent == 100 ? 10 : 11);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, Height - 30, Width, 24), Qt::AlignHCenter | Qt::AlignVCenter,
                   QString::number(m_percent) + u'%');
    }
}

void TfProgress::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A click in the stop zone only sends the signal and never starts a drag.
    if (InStopZone(event->position().toPoint())) {
        Q_EMIT cancelRequested();
        return;
    }
    // Only the horizontal offset is kept. A window placed for a shutdown run records none, so it
    // cannot be dragged.
    if (m_movable)
        m_dragOffset = event->globalPosition().toPoint().x() - x();
}

void TfProgress::mouseMoveEvent(QMouseEvent* event)
{
    SetStopShown(InStopZone(event->position().toPoint()));
    // m_dragOffset stays -1 unless a drag began with a left press outside the stop zone; releasing
    // the button resets it.
    if (m_dragOffset >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Sideways only, and never off the work area.
        const QRect area = workArea(this);
        const int left = event->globalPosition().toPoint().x() - m_dragOffset;
        move(qBound(area.left(), left, area.right() + 1 - Width), y());
    }
}

void TfProgress::mouseReleaseEvent(QMouseEvent*)
{
    m_dragOffset = -1;
}

// The stop symbol shows only while the mouse is over the window.
void TfProgress::leaveEvent(QEvent*)
{
    SetStopShown(false);
}

} // namespace cv
