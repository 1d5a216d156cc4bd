/*
 * Builds the extended progress window and holds what it displays: the action, the current file,
 * the target's mode, format and destination, and two percentage bars. Callers push values through
 * the setters, and the getters read back what is shown. The action percent and the full file path
 * are kept in fields because the widgets may show something else, such as a busy bar or an elided
 * path. The cancel button and the window's close button both end in cancelRequested, which leaves
 * the decision to the receiver.
 */
#include "executor/windows/progressex.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace cv {

using namespace Qt::StringLiterals;

namespace {

// Value fields start as "-" and show their text literally. They ignore their horizontal size hint,
// so long text cannot widen the fixed-size window.
QLabel* valueLabel(const QString& name)
{
    auto* label = new QLabel(u"-"_s);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(360);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Bars run from 0 to 100 and show their percentage as text.
QProgressBar* bar(const QString& name)
{
    auto* b = new QProgressBar;
    b->setObjectName(name);
    b->setRange(0, 100);
    b->setValue(0);
    b->setTextVisible(true);
    return b;
}

} // namespace

TfProgressEx::TfProgressEx(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(u"TfProgressEx"_s);
    setWindowTitle(u"Corvane Backup v5"_s);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 16, 18, 14);
    outer->setSpacing(10);

    auto* heading = new QLabel(u"Ihre Daten werden jetzt gesichert ..."_s);
    heading->setObjectName(u"lbHeading"_s);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    heading->setFont(bold);
    outer->addWidget(heading);

    auto* info =
        new QLabel(u"Corvane Backup überprüft jetzt alle anstehenden Backup-Aufträge und führt diese "
                   u"nacheinander aus. Bitte warten Sie, bis der Vorgang abgeschlossen wurde."_s);
    info->setObjectName(u"lbInfo"_s);
    info->setWordWrap(true);
    outer->addWidget(info);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(12);
    form->setLabelAlignment(Qt::AlignLeft);
    m_job = valueLabel(u"lbJob"_s);
    m_file = valueLabel(u"lbFile"_s);
    m_mode = valueLabel(u"lbMode"_s);
    m_format = valueLabel(u"lbFormat"_s);
    m_dest = valueLabel(u"lbDest"_s);
    form->addRow(u"Aktion:"_s, m_job);
    form->addRow(u"Datei:"_s, m_file);
    form->addRow(u"Modus:"_s, m_mode);
    form->addRow(u"Format:"_s, m_format);
    form->addRow(u"Ziel:"_s, m_dest);
    outer->addLayout(form);

    outer->addWidget(new QLabel(u"Fortschritt insgesamt:"_s));
    m_total = bar(u"pbTotal"_s);
    outer->addWidget(m_total);
    outer->addWidget(new QLabel(u"Fortschritt der aktuellen Aktion:"_s));
    m_action = bar(u"pbAction"_s);
    outer->addWidget(m_action);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton(u"Abbrechen"_s);
    m_cancel->setObjectName(u"btCancel"_s);
    m_cancel->setMinimumWidth(100);
    row->addWidget(m_cancel);
    outer->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &TfProgressEx::cancelRequested);

    // Fixes the width at 520 and the height at what the layout needs now, so later label text
    // never resizes the window.
    setFixedSize(520, sizeHint().height());
}

void TfProgressEx::SetAction(const QString& text)
{
    m_job->setText(text);
    // A new action resets the file line. "-" is not empty, so SetFile accepts it and also stores
    // it as the full file text.
    SetFile(u"-"_s);
}

void TfProgressEx::SetFile(const QString& text)
{
    if (text.isEmpty())
        return;
    // The full text is kept for FileText() and the tooltip because the label may show a shortened
    // form.
    m_fileText = text;
    // Long paths lose their middle, not the file name.
    m_file->setText(
        m_file->fontMetrics().elidedText(text, Qt::ElideMiddle, m_file->width() > 0 ? m_file->width() : 360));
    m_file->setToolTip(text);
}

void TfProgressEx::SetTargetInfo(const QString& mode, const QString& format, const QString& destination)
{
    // Each empty value is shown as "-".
    m_mode->setText(mode.isEmpty() ? u"-"_s : mode);
    m_format->setText(format.isEmpty() ? u"-"_s : format);
    m_dest->setText(destination.isEmpty() ? u"-"_s : destination);
}

void TfProgressEx::SetTotalPercent(int percent)
{
    m_total->setValue(qBound(0, percent, 100));
}

void TfProgressEx::SetActionPercent(int percent)
{
    // The value is stored even while the bar is busy (maximum 0), so SetBusy(false) can restore
    // it. For example, 250 is stored and shown as 100.
    m_actionPercent = qBound(0, percent, 100);
    if (m_action->maximum() > 0)
        m_action->setValue(m_actionPercent);
}

void TfProgressEx::SetBusy(bool busy)
{
    // A range of 0 to 0 makes the bar show a busy indicator instead of a value.
    m_action->setRange(0, busy ? 0 : 100);
    if (!busy)
        m_action->setValue(m_actionPercent);
}

int TfProgressEx::TotalPercent() const
{
    return m_total->value();
}

int TfProgressEx::ActionPercent() const
{
    return m_actionPercent;
}

QString TfProgressEx::ActionText() const
{
    return m_job->text();
}

QString TfProgressEx::FileText() const
{
    // Before any SetFile call this returns the label's own "-".
    return m_fileText.isEmpty() ? m_file->text() : m_fileText;
}

void TfProgressEx::closeEvent(QCloseEvent* event)
{
    // Closing the window is a request to cancel, which asks first.
    event->ignore();
    // Ignoring the event keeps the window open; only the receiver of cancelRequested decides
    // whether it goes.
    Q_EMIT cancelRequested();
}

} // namespace cv
