#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace cv {

// Registers the executor's pictures (":/executor/<NAME>.png").
void InitExecutorArtwork();

// The small progress window: a borderless, see-through 200 x 100 picture
// with the overall bar, a busy wheel, the percentage and, while the mouse
// is over the bottom centre, a stop symbol. The current action shows as the
// window's hint text.
class TfProgress final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 200;
    static constexpr int Height = 100;
    static constexpr int StopRadius = 30;
    static constexpr int MaxRedraws = 9000;

    explicit TfProgress(QWidget* parent = nullptr);

    // At the bottom of the work area: at `leftEdge` (kept on screen) or
    // centred when it is 0; a shutdown run is centred and does not move.
    void Place(int leftEdge, bool shutdownRun);
    bool Movable() const { return m_movable; }

    void SetPercent(int percent);
    int Percent() const { return m_percent; }
    void SetHint(const QString& text);
    QString Hint() const { return toolTip(); }

    // One turn of the busy wheel now (the window also turns it by itself
    // after a while without progress).
    void StartTurn();
    void StopAnimation();
    bool Turning() const { return m_turn >= 0; }
    // Makes the bar fade away over `milliseconds`, letting events run.
    void FadeOutBar(int milliseconds);

    // The pictures could not be loaded or drawn: nothing is updated any more.
    bool Failed() const { return m_failed; }
    int Redraws() const { return m_redraws; }
    // Inside the circle around the bottom centre that stops the run.
    static bool InStopZone(const QPoint& pos);

    // Test hooks: how long progress may stand still before the wheel turns
    // (9 s), and showing the stop symbol without a mouse.
    void SetIdleThresholdMs(int milliseconds) { m_idleThresholdMs = milliseconds; }
    void SetStopShown(bool shown);

Q_SIGNALS:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void tick();

    QPixmap m_form, m_bar, m_waiter, m_stop;
    QTimer m_timer;
    QElapsedTimer m_sinceChange;
    int m_idleThresholdMs = 9000;
    int m_percent = 0;
    int m_turn = -1; // percent of the current turn; -1 = still
    int m_redraws = 0;
    bool m_animationOver = false;
    bool m_failed = false;
    bool m_movable = true;
    bool m_stopShown = false;
    qreal m_barOpacity = 1.0;
    int m_dragOffset = -1;
};

} // namespace cv
