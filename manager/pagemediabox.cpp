/*
 * A framed box for one numbered media set, showing a check with the set's caption, the picture of
 * its type, a usage text and the links "Vorgaben" and "Medientyp". Each user action is sent as a
 * signal carrying the box number, so one page slot can serve all the boxes. Object names get the
 * number appended; box 2, for example, has pnMedia2, cbMedia2 and lnSetup2.
 */
#include "manager/pagemediabox.h"

#include "jobmodel/mediaset.h"
#include "manager/pagemediacells.h"
#include "manager/settingspage.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TMediaBox::TMediaBox(int number, QWidget* parent) : QFrame(parent), m_number(number)
{
    const QString n = QString::number(number);
    setObjectName(u"pnMedia"_s + n);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_picture = new QLabel;
    m_picture->setObjectName(u"imMedia"_s + n);
    m_check = new QCheckBox;
    m_check->setObjectName(u"cbMedia"_s + n);
    top->addWidget(m_picture);
    top->addWidget(m_check, 1);
    column->addLayout(top);
    m_usage = new QLabel;
    m_usage->setObjectName(u"lbUsage"_s + n);
    m_usage->setWordWrap(true);
    column->addWidget(m_usage);

    // The label bar: "Vorgaben" and "Medientyp".
    auto* bar = new QHBoxLayout;
    QPushButton* setup = MakeLink(u"Vorgaben"_s, u"lnSetup"_s + n, u"Vorgaben "_s + n);
    QPushButton* type = MakeLink(u"Medientyp"_s, u"lnType"_s + n, u"Medientyp "_s + n);
    bar->addWidget(setup);
    bar->addWidget(type);
    bar->addStretch(1);
    column->addLayout(bar);

    // The box listens to clicked, not toggled, so the setChecked in ShowSet emits no Switched.
    connect(m_check, &QCheckBox::clicked, this, [this](bool on) { Q_EMIT Switched(m_number, on); });
    connect(setup, &QPushButton::clicked, this, [this] { Q_EMIT SetupRequested(m_number); });
    connect(type, &QPushButton::clicked, this, [this] { Q_EMIT TypeRequested(m_number); });
}

void TMediaBox::ShowSet(const TMediaSet& set, bool checked, const QString& usage)
{
    m_check->setText(set.caption);
    m_check->setAccessibleName(set.caption);
    m_check->setChecked(checked);
    // The picture is drawn at the style's large icon size.
    const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
    m_picture->setPixmap(MediaTypeIcon(set.mediaType).pixmap(size, size));
    m_usage->setText(usage);
}

void TMediaBox::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT MenuRequested(m_number, event->globalPos());
    // Accepting the event keeps parent widgets from also handling the context menu.
    event->accept();
}

void TMediaBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_EMIT DoubleClicked(m_number);
    QFrame::mouseDoubleClickEvent(event);
}

} // namespace cv::manager
