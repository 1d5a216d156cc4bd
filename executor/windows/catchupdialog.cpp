/*
 * Shows the list of missed backup jobs as a modal dialog and turns the user's choice into a
 * TCatchUpAnswer. TWindowCatchUpDialog::Ask builds a TfCatchUp from the rows, sets its idle
 * timeout and stop flag, runs it with exec() and then reads back confirmation, timeout, stop and
 * the remaining rows with their check marks. Each list item stores the index of its source row in
 * m_rows, so deleting items never breaks the mapping back to the original data. Besides OK and
 * Abbrechen, three things end the dialog: an idle timer that accepts, a 100 ms poll of the stop
 * flag that rejects, and cancelling the last row, which rejects.
 */
#include "executor/windows/catchupdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Paints a 16 x 16 rounded square in the target's colour with its number in white. The number
// indexes the five colours directly (target 3 uses colours[2]), so callers must pass 1 to 5.
QIcon drawTargetIcon(int target)
{
    static constexpr std::array<QRgb, 5> colours = {0xff2f6fb3, 0xff3c9a4a, 0xffc7792a, 0xff8a4fb0,
                                                    0xffb03a3a};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(colours[size_t(target - 1)]));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(target));
    p.end();
    return QIcon(pixmap);
}

} // namespace

// Each icon is drawn once, on first request, and kept in a function-local array, so every later
// row with the same target gets the same icon. A target outside 1 to 5 returns a null icon without
// touching the array.
QIcon CatchUpTargetIcon(int target)
{
    if (target < 1 || target > 5)
        return {};
    static std::array<QIcon, 5> icons;
    QIcon& icon = icons[size_t(target - 1)];
    if (icon.isNull())
        icon = drawTargetIcon(target);
    return icon;
}

// The rows are copied so that Rows() and the annulate callback can look them up later through the
// index stored in each item.
TfCatchUp::TfCatchUp(const QList<TCatchUpRow>& rows, TCatchUpDialog::Annulate annulate, QWidget* parent)
    : QDialog(parent), m_rows(rows), m_annulate(std::move(annulate))
{
    setObjectName(u"TfCatchUp"_s);
    setWindowTitle(u"Corvane Backup v5"_s);
    setModal(true);

    auto* heading = new QLabel(u"Versäumte Datensicherungen"_s, this);
    heading->setObjectName(u"lbHeading"_s);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);

    auto* text =
        new QLabel(u"Ein oder mehrere Backup-Aufträge wurden nicht zum vorgesehenen Zeitpunkt ausgeführt.\n"
                   u"Markieren Sie bitte in der folgenden Liste die versäumten Aufträge, die jetzt "
                   u"ausgeführt werden sollen."_s,
                   this);
    text->setObjectName(u"lbText"_s);
    text->setWordWrap(true);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(u"lvCatchUp"_s);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels(
        {u"Auftrag"_s, u"Zielmedium"_s, u"Geplante Ausführung"_s, u"Zuletzt ausgeführt"_s});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    // Row i's position goes into RowIndexRole because item order and m_rows no longer match once
    // items are deleted. Every row starts checked.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const TCatchUpRow& row = m_rows.at(i);
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, row.jobName);
        item->setIcon(0, CatchUpTargetIcon(row.target));
        item->setText(1, row.mediaCaption);
        item->setText(2, CatchUpPlannedText(row.planned));
        item->setText(3, CatchUpDateTimeText(row.lastRun));
        item->setData(0, RowIndexRole, int(i));
        item->setData(0, ThirdTimeRole, CatchUpDateTimeText(row.third));
        item->setData(0, JobFileRole, row.jobFile);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    // Columns are sized to their contents first; the last column then takes any spare width.
    for (int c = 0; c < 4; ++c)
        m_list->resizeColumnToContents(c);
    m_list->header()->setStretchLastSection(true);

    m_annulateButton = new QPushButton(u"Versäumte Ausführung stornieren"_s, this);
    m_annulateButton->setObjectName(u"btAnnulate"_s);
    m_annulateButton->setEnabled(false);
    m_annulateButton->setAutoDefault(false);
    auto* ok = new QPushButton(u"OK"_s, this);
    ok->setObjectName(u"btOk"_s);
    ok->setDefault(true);
    auto* cancel = new QPushButton(u"Abbrechen"_s, this);
    cancel->setObjectName(u"btCancel"_s);
    cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_annulateButton);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(620, 360);

    // The single-cancel button is enabled only while a row is selected; annulateSelected disables
    // it again.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_annulateButton->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_annulateButton, &QPushButton::clicked, this, &TfCatchUp::annulateSelected);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The idle timer is single-shot and only armed while the dialog is visible. The stop poll runs
    // every 100 ms once SetStopFlag starts it and only closes a visible dialog, so a flag that is
    // already set before exec() takes effect within one interval after the dialog appears.
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &TfCatchUp::onIdle);
    m_stopPoll.setInterval(100);
    connect(&m_stopPoll, &QTimer::timeout, this, [this] {
        if (m_stop && m_stop->load() && isVisible()) {
            m_stopped = true;
            reject();
        }
    });
}

// A null pointer stops the polling. A non-null flag must stay valid for as long as the poll runs.
void TfCatchUp::SetStopFlag(const std::atomic_bool* stop)
{
    m_stop = stop;
    if (m_stop)
        m_stopPoll.start();
    else
        m_stopPoll.stop();
}

// Removes the application-wide filter if the dialog is destroyed while it is still installed.
TfCatchUp::~TfCatchUp()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

// Negative values count as 0, which disables the timeout. Setting a value while the dialog is
// shown restarts the countdown from the full interval; for example, 30000 gives 30 s from this
// call.
void TfCatchUp::SetIdleTimeout(int ms)
{
    m_idle.stop();
    m_idle.setInterval(qMax(0, ms));
    if (ms > 0 && isVisible())
        m_idle.start();
}

// The filter goes on the whole application because key and mouse events reach the child widget
// under the focus or cursor, not the dialog itself. m_filtering keeps it from being installed
// twice.
void TfCatchUp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    if (m_idle.interval() > 0)
        m_idle.start();
}

// Stopping the timer here keeps a hidden dialog from being accepted as idle.
void TfCatchUp::hideEvent(QHideEvent* event)
{
    m_idle.stop();
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    QDialog::hideEvent(event);
}

bool TfCatchUp::eventFilter(QObject* watched, QEvent* event)
{
    // Any input in the dialog shows that someone is there.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Input to other windows is ignored. Each press or wheel turn inside the dialog restarts
        // the full idle interval, and the event is passed on, never swallowed.
        if (widget && (widget == this || isAncestorOf(widget)) && m_idle.interval() > 0)
            m_idle.start();
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Reaching the idle time counts as confirmation with the current check marks; TimedOut() lets the
// caller tell this apart from OK.
void TfCatchUp::onIdle()
{
    m_timedOut = true;
    accept();
}

void TfCatchUp::annulateSelected()
{
    // 1-4
    m_annulateButton->setEnabled(false);
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // Single selection means at most one item. Its stored index finds the source row even after
    // earlier rows were deleted.
    QTreeWidgetItem* item = selected.first();
    const int index = item->data(0, RowIndexRole).toInt();
    // The broadcast may wait for the bus: the wait cursor shows first.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The callback receives the original row. An empty callback or an out-of-range index skips the
    // call, but the item is still removed.
    if (m_annulate && index >= 0 && index < m_rows.size())
        m_annulate(m_rows.at(index));
    // Events keep running for m_annulateWaitMs (1000 ms unless set otherwise), in slices of up to
    // 20 ms, before the item is removed, so the dialog keeps repainting during the pause.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < m_annulateWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    delete item;
    QApplication::restoreOverrideCursor();
    // With no rows left there is nothing to choose, so the dialog closes as cancelled.
    if (m_list->topLevelItemCount() == 0)
        reject();
}

// Walks the items in list order, so cancelled rows are absent. Each copied row takes its checked
// flag from the item's check box, and items whose index lies outside m_rows are skipped.
QList<TCatchUpRow> TfCatchUp::Rows() const
{
    QList<TCatchUpRow> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        const int index = item->data(0, RowIndexRole).toInt();
        if (index < 0 || index >= m_rows.size())
            continue;
        TCatchUpRow row = m_rows.at(index);
        row.checked = item->checkState(0) == Qt::Checked;
        rows.append(row);
    }
    return rows;
}

// The results are read after exec() returns, so Rows() reflects the final list even when a timeout
// or the stop flag closed the dialog. A timeout yields confirmed true; a stop yields confirmed
// false.
TCatchUpAnswer TWindowCatchUpDialog::Ask(const QList<TCatchUpRow>& rows, const Annulate& annulate,
                                         int idleTimeoutMs, const std::atomic_bool* stop)
{
    TfCatchUp dialog(rows, annulate);
    dialog.SetIdleTimeout(idleTimeoutMs);
    dialog.SetStopFlag(stop);
    TCatchUpAnswer answer;
    answer.confirmed = dialog.exec() == QDialog::Accepted;
    answer.timedOut = dialog.TimedOut();
    answer.stopped = dialog.Stopped();
    answer.rows = dialog.Rows();
    return answer;
}

} // namespace cv
