/*
 * Builds the strip above the pages: a back button, a stretching bold title and two step arrows,
 * painted on a vertical gradient. Button clicks are re-emitted as the widget's own signals,
 * BackClicked and StepClicked with -1 or +1, so the owning window decides what they do. The arrows
 * start hidden and disabled until SetArrows is called.
 */
#include "manager/headerbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// All header buttons share one look: flat, reachable by Tab but not focused by clicking, white
// bold text, paler when disabled, and one translucent highlight for both hover and keyboard focus,
// so Tab navigation stays visible on the bar.
QToolButton* makeHeaderButton(const QString& text, const QString& name, const QString& accessible)
{
    auto* b = new QToolButton;
    b->setText(text);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(
        u"QToolButton { color: white; font-weight: bold; padding: 4px 10px; }"
        "QToolButton:disabled { color: #7f9fc4; }"
        "QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,40); border-radius: 4px; }"_s);
    return b;
}

} // namespace

THeaderBar::THeaderBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"pnHeader"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    m_back = makeHeaderButton(u"‹ Zurück"_s, u"btBack"_s, u"Zurück"_s);
    m_title = new QLabel;
    m_title->setObjectName(u"lbTitle"_s);
    QFont f = m_title->font();
    // Scaling the inherited size keeps the title in proportion to the platform font, e.g. 9 pt
    // becomes 13.5 pt.
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    m_title->setFont(f);
    m_title->setStyleSheet(u"color: white;"_s);
    m_prev = makeHeaderButton(u"<"_s, u"btPrev"_s, u"Vorheriger"_s);
    m_next = makeHeaderButton(u">"_s, u"btNext"_s, u"Nächster"_s);
    row->addWidget(m_back);
    row->addSpacing(8);
    // Stretch factor 1 gives the title all spare width, pushing the arrows to the right edge.
    row->addWidget(m_title, 1);
    row->addWidget(m_prev);
    row->addWidget(m_next);
    connect(m_back, &QToolButton::clicked, this, &THeaderBar::BackClicked);
    connect(m_prev, &QToolButton::clicked, this, [this] { Q_EMIT StepClicked(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { Q_EMIT StepClicked(1); });
    // Runs after the wiring so the bar starts with the arrows hidden and disabled.
    SetArrows(false);
}

void THeaderBar::SetTitle(const QString& title)
{
    m_title->setText(title);
    // Screen readers announce the current page title because the accessible name follows the text.
    m_title->setAccessibleName(title);
}

QString THeaderBar::Title() const
{
    return m_title->text();
}

void THeaderBar::SetBackVisible(bool visible)
{
    m_back->setVisible(visible);
}

void THeaderBar::SetArrows(bool visible, bool previousEnabled, bool nextEnabled)
{
    m_prev->setVisible(visible);
    m_next->setVisible(visible);
    m_prev->setEnabled(previousEnabled);
    m_next->setEnabled(nextEnabled);
}

void THeaderBar::paintEvent(QPaintEvent*)
{
    // The executor's blue plate, as a bar.
    QPainter p(this);
    // The gradient spans the current height and is rebuilt on each paint, so it stays right after
    // a resize.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x2f, 0x8f, 0xd8));
    g.setColorAt(1, QColor(0x12, 0x4a, 0x8c));
    p.fillRect(rect(), g);
}

} // namespace cv::manager
