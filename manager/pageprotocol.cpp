/*
 * Shows one protocol day as a filtered list. The day is picked with the date box or the arrow
 * buttons, and Rebuild loads that day's file into m_day. applyFilter then passes m_day through
 * m_filter into the list model, updates the count and the error marker, and scrolls the list. The
 * category boxes, the job menu and the search field only change m_filter and call applyFilter, so
 * they never reread the file. m_building stops SetDay's own setDate from starting a second Rebuild
 * through dateChanged. The row popup acts on the row stored by RowMenu, and Export writes the rows
 * currently shown.
 */
#include "manager/pageprotocol.h"

#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/model/joblist.h"
#include "manager/model/protocolexport.h"
#include "manager/pagereportwidgets.h"
#include "manager/pagetargetoptions.h"
#include "manager/protocoldelegate.h"
#include "manager/protocollistmodel.h"
#include "manager/services.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/specialfolders.h"
#include "support/messagedisplay.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

namespace cv::manager {

// Off unless QT_LOGGING_RULES asks for it: which day the page opened with
// (support, and the test of the real program started with "/SHOWLOG").
Q_LOGGING_CATEGORY(lcProtocolPage, "corvane.manager.protocol", QtWarningMsg)

namespace {

// Each typed character restarts a single-shot timer, so the filter runs only after 500 ms without
// typing; Enter applies the search at once.
constexpr int kProtocolSearchDelayMs = 500;

// Read from platform::Clock so every "today" check on this page (PageShown, Notice, scrollForDay)
// uses the same clock.
QDate today()
{
    return platform::Clock::current().now().date();
}

QAction* makeProtocolAction(QMenu* menu, const QString& text, const QString& name)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

// The folder of a file named in a protocol line (Windows form, no trailing "\").
QString parentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'\\');
    return slash <= 0 ? QString() : path.left(slash);
}

} // namespace

TPageProtocol::TPageProtocol(TfCVUI5& form) : TManagerPage(form, TPageId::Protocol)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 12, 24, 12);

    auto* dayRow = new QHBoxLayout;
    auto* dayLabel = new QLabel(u"&Tag:"_s);
    m_date = new QDateEdit;
    m_date->setObjectName(u"dtpProtocol"_s);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(u"dd.MM.yyyy"_s);
    m_date->setAccessibleName(u"Tag"_s);
    // The field inside takes its keys through the date box, which holds the focus.
    if (auto* field = m_date->findChild<QLineEdit*>()) {
        field->setAccessibleName(u"Tag"_s);
        field->setFocusPolicy(Qt::NoFocus);
    }
    dayLabel->setBuddy(m_date);
    auto* prev = new QPushButton(u"<"_s);
    prev->setObjectName(u"btPrevDay"_s);
    prev->setAccessibleName(u"Vorheriger Tag"_s);
    prev->setToolTip(u"Vorheriger Tag"_s);
    auto* next = new QPushButton(u">"_s);
    next->setObjectName(u"btNextDay"_s);
    next->setAccessibleName(u"Nächster Tag"_s);
    next->setToolTip(u"Nächster Tag"_s);
    // Both arrow buttons are capped at the width of "<<<" plus 16 px so they stay narrow next to
    // the date box.
    for (QPushButton* b : {prev, next})
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(u"<<<"_s) + 16);
    // A push button leaves room for its menu arrow; a tool button draws it over the text.
    m_jobs = new QPushButton;
    m_jobs->setObjectName(u"btProJobs"_s);
    m_jobs->setText(u"Alle Aufträge"_s);
    m_jobs->setAccessibleName(u"Auftragsfilter"_s);
    m_jobMenu = new QMenu(m_jobs);
    m_jobMenu->setObjectName(u"mnProJobs"_s);
    m_jobs->setMenu(m_jobMenu);
    m_search = new QLineEdit;
    m_search->setObjectName(u"edSearch"_s);
    m_search->setPlaceholderText(u"Liste durchsuchen"_s);
    m_search->setAccessibleName(u"Liste durchsuchen"_s);
    m_search->setClearButtonEnabled(true);
    dayRow->addWidget(dayLabel);
    dayRow->addWidget(prev);
    dayRow->addWidget(m_date);
    dayRow->addWidget(next);
    dayRow->addSpacing(16);
    dayRow->addWidget(m_jobs);
    dayRow->addStretch(1);
    dayRow->addWidget(m_search, 1);
    outer->addLayout(dayRow);

    auto* boxRow = new QHBoxLayout;
    // The last argument is the initial check state: only System and Fehler start checked.
    m_system = MakeCheckBox(u"System"_s, u"cbProSystem"_s, true);
    m_error = MakeCheckBox(u"Fehler"_s, u"cbProError"_s, true);
    m_duplication = MakeCheckBox(u"Duplikation"_s, u"cbProDuplication"_s, false);
    m_history = MakeCheckBox(u"Verlauf"_s, u"cbProHistory"_s, false);
    m_other = MakeCheckBox(u"Sonstige"_s, u"cbProOther"_s, false);
    for (QCheckBox* box : {m_system, m_error, m_duplication, m_history, m_other})
        boxRow->addWidget(box);
    boxRow->addStretch(1);
    m_errors = new QLabel;
    m_errors->setObjectName(u"igProErrors"_s);
    m_errors->setAccessibleName(u"Fehler vorhanden"_s);
    m_errors->setToolTip(u"Fehler vorhanden"_s);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_errors->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    // Stays hidden until applyFilter learns from m_day.Filter that the shown rows contain errors.
    m_errors->hide();
    boxRow->addWidget(m_errors);
    outer->addLayout(boxRow);

    m_model = new TProtocolListModel(this);
    m_list = new QListView;
    m_list->setObjectName(u"lvProtocol"_s);
    m_list->setAccessibleName(u"Protokolleinträge"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TProtocolDelegate(m_list));
    // Rows cannot be selected; the popup and the keyboard work with a row index instead of a
    // selection.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    outer->addWidget(m_list, 1);

    auto* bottom = new QHBoxLayout;
    m_count = new QLabel;
    m_count->setObjectName(u"lbCount"_s);
    auto* exportLink = MakeReportLink(u"Ansicht exportieren"_s, u"hlExportProtocol"_s);
    bottom->addWidget(m_count);
    bottom->addStretch(1);
    bottom->addWidget(exportLink);
    outer->addLayout(bottom);

    m_rowMenu = new QMenu(this);
    m_rowMenu->setObjectName(u"mnProtocol"_s);
    QAction* copyText = makeProtocolAction(m_rowMenu, u"Beschreibung kopieren"_s, u"acCopyText"_s);
    QAction* copyName = makeProtocolAction(m_rowMenu, u"Dateiname kopieren"_s, u"acCopyName"_s);
    QAction* openFolder = makeProtocolAction(m_rowMenu, u"Übergeordneten Ordner öffnen"_s, u"acOpenFolder"_s);
    QAction* properties = makeProtocolAction(m_rowMenu, u"Eigenschaften"_s, u"acProperties"_s);
    // Rechecks the stored row against the model's current row count each time an action runs,
    // because a rebuild or filter change can shrink the list after the popup was opened. It
    // returns a copy of the line, or nothing for a stale or unset row (m_menuRow starts at -1).
    const auto menuLine = [this]() -> std::optional<TProtocolLine> {
        if (m_menuRow >= 0 && m_menuRow < m_model->rowCount())
            return m_model->LineAt(m_menuRow);
        return std::nullopt;
    };
    connect(copyText, &QAction::triggered, this, [menuLine] {
        if (const std::optional<TProtocolLine> line = menuLine())
            QApplication::clipboard()->setText(line->text);
    });
    connect(copyName, &QAction::triggered, this, [menuLine] {
        if (const std::optional<TProtocolLine> line = menuLine())
            QApplication::clipboard()->setText(line->fileName());
    });
    connect(openFolder, &QAction::triggered, this, [this, menuLine] {
        if (const std::optional<TProtocolLine> line = menuLine())
            Form().Services().ShowItem(parentFolder(line->fileName()));
    });
    connect(properties, &QAction::triggered, this, [this, menuLine] {
        if (const std::optional<TProtocolLine> line = menuLine())
            Form().Services().ShowProperties(line->fileName());
    });
    // Runs before every popup. "Beschreibung kopieren" is hidden when the line's text is exactly
    // its file name, because it would copy the same thing as "Dateiname kopieren". The three file
    // actions are disabled when the line names no file.
    connect(m_rowMenu, &QMenu::aboutToShow, this, [=, this] {
        const std::optional<TProtocolLine> line = menuLine();
        const QString name = line ? line->fileName() : QString();
        copyText->setVisible(!line || name != line->text);
        copyText->setEnabled(line.has_value());
        for (QAction* a : {copyName, openFolder, properties})
            a->setEnabled(!name.isEmpty());
    });

    auto* searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(kProtocolSearchDelayMs);
    connect(searchTimer, &QTimer::timeout, this, [this] {
        m_filter.search = m_search->text();
        applyFilter();
    });
    // The timer's slot reads the field at timeout, so only the final text of a typing burst is
    // applied.
    connect(m_search, &QLineEdit::textChanged, searchTimer, qOverload<>(&QTimer::start));
    connect(m_search, &QLineEdit::returnPressed, this, [this, searchTimer] {
        // Stopped first so the pending timeout does not apply the same text a second time.
        searchTimer->stop();
        m_filter.search = m_search->text();
        applyFilter();
    });
    for (QCheckBox* box : {m_system, m_error, m_duplication, m_history, m_other})
        connect(box, &QCheckBox::toggled, this, [this] {
            m_filter.system = m_system->isChecked();
            m_filter.error = m_error->isChecked();
            m_filter.duplication = m_duplication->isChecked();
            m_filter.history = m_history->isChecked();
            m_filter.other = m_other->isChecked();
            applyFilter();
        });
    connect(m_date, &QDateEdit::dateChanged, this, [this] {
        // Only a user change in the date box gets here with m_building false; SetDay sets the flag
        // and calls Rebuild itself.
        if (!m_building)
            Rebuild();
    });
    connect(prev, &QPushButton::clicked, this, [this] { SetDay(Day().addDays(-1)); });
    connect(next, &QPushButton::clicked, this, [this] { SetDay(Day().addDays(1)); });
    // Refilled on every show so the menu lists the job files present at that moment and marks the
    // current filter.
    connect(m_jobMenu, &QMenu::aboutToShow, this, &TPageProtocol::fillJobMenu);
    connect(exportLink, &QPushButton::clicked, this, &TPageProtocol::Export);
    connect(m_list, &QListView::customContextMenuRequested, this, &TPageProtocol::showRowMenu);
    // Fills the menu once up front so it has entries before its first popup.
    fillJobMenu();
}

QDate TPageProtocol::Day() const
{
    return m_date->date();
}

void TPageProtocol::SetDay(const QDate& day)
{
    // The flag covers the setDate call so dateChanged does not rebuild. Rebuild then runs exactly
    // once, even when the date did not change and no signal fires.
    m_building = true;
    m_date->setDate(day);
    m_building = false;
    Rebuild();
}

void TPageProtocol::PageShown()
{
    // Every time the page is shown it jumps back to today, whatever day was shown before.
    SetDay(today());
    qCInfo(lcProtocolPage).noquote() << "page shown: day" << ProtocolDayText(Day()) << "with"
                                     << m_model->rowCount() << "of" << m_day.LineCount() << "lines";
}

void TPageProtocol::Notice(int code)
{
    // A finished run only appends to today's file, so other days and a hidden page are not
    // reloaded.
    if (code == ncRunEnded && isVisible() && Day() == today())
        Rebuild();
}

void TPageProtocol::Rebuild()
{
    // The busy object lives for the whole reload and filter pass and ends with this scope.
    TfCVUI5::TBusy busy(Form());
    const QString native = platform::toNativePath(ProtocolDayPath(Form().Startup().dataPath, Day()));
    // With no usable path, the day is emptied rather than keeping the previous day's lines.
    if (native.isEmpty())
        m_day.Clear();
    else
        m_day.Load(native);
    applyFilter();
}

void TPageProtocol::applyFilter()
{
    bool errors = false;
    // Rows are rebuilt from m_day each time, and the call also reports through errors whether the
    // filtered rows contain errors.
    m_model->SetRows(&m_day, m_day.Filter(m_filter, &errors));
    m_errors->setVisible(errors);
    const int rows = m_model->rowCount();
    m_count->setText(ElementCountText(rows));
    // Forces the view to lay out the new rows now, so the scroll that follows works on the new
    // content.
    m_list->doItemsLayout();
    scrollForDay();
    // Once the new rows are laid out at the page's final size.
    QTimer::singleShot(0, this, &TPageProtocol::scrollForDay);
}

void TPageProtocol::scrollForDay()
{
    if (Day() == today())
        m_list->scrollToBottom();
    else
        m_list->scrollToTop();
}

void TPageProtocol::SetJobFilter(const QString& job)
{
    m_filter.job = job;
    // An empty job means no job filter, and the button then shows the same text as the menu's
    // "Alle Aufträge" entry.
    m_jobs->setText(job.isEmpty() ? u"Alle Aufträge"_s : job);
    applyFilter();
}

void TPageProtocol::fillJobMenu()
{
    // Clearing deletes the old actions the menu owns, and with them their connections, so the
    // rebuilt entries are not wired twice.
    m_jobMenu->clear();
    QAction* all = makeProtocolAction(m_jobMenu, u"Alle Aufträge"_s, u"acAllJobs"_s);
    all->setCheckable(true);
    all->setChecked(m_filter.job.isEmpty());
    connect(all, &QAction::triggered, this, [this] { SetJobFilter({}); });
    m_jobMenu->addSeparator();
    for (const QString& path : ListJobFiles(Form().Startup().jobFolder)) {
        const QString name = JobNameFromPath(path);
        QAction* job = m_jobMenu->addAction(name);
        job->setCheckable(true);
        // A job entry is checked when its name equals the filter, so exactly one entry is checked
        // when the filter names a listed job.
        job->setChecked(m_filter.job == name);
        connect(job, &QAction::triggered, this, [this, name] { SetJobFilter(name); });
    }
}

QMenu& TPageProtocol::RowMenu(int row)
{
    // Stored for menuLine in the constructor, which reads the row again when an action is
    // triggered.
    m_menuRow = row;
    return *m_rowMenu;
}

void TPageProtocol::showRowMenu(const QPoint& viewportPos)
{
    const QModelIndex index = m_list->indexAt(viewportPos);
    // A click below the last row opens no popup.
    if (!index.isValid())
        return;
    RowMenu(index.row()).popup(m_list->viewport()->mapToGlobal(viewportPos));
}

void TPageProtocol::Export()
{
    const QString desktop = platform::specialFolder(platform::SpecialFolder::Desktop);
    const QString chosen = Form().Services().PickSaveFile(
        this, u"Ansicht exportieren"_s, ProtocolExportFileName(desktop), ProtocolExportFilter());
    if (chosen.isEmpty())
        return;
    // A path that starts with "/" is kept as it is; any other is converted to the native form
    // before ".html" is checked.
    QString target = chosen.startsWith(u'/') ? chosen : platform::toNativePath(chosen);
    // The check ignores case, so "log" becomes "log.html" and "A.HTML" is left alone.
    if (!target.endsWith(u".html"_s, Qt::CaseInsensitive))
        target += u".html"_s;
    QList<TExportRow> rows;
    rows.reserve(m_model->rowCount());
    // Only the model's rows are exported, so the file shows the same filtered view as the list, in
    // the same order.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const TProtocolLine line = m_model->LineAt(r);
        rows.append({ProtocolTimeText(line.seconds), line.text, line.level});
    }
    QString error;
    if (!WriteProtocolExport(target, Day(), rows, &error))
        MessageDisplay().ShowMessageBox(u"Die Datei konnte nicht gespeichert werden:\r\n"_s + chosen +
                                        u"\r\n\r\n"_s + error);
}

bool TPageProtocol::PageKey(QKeyEvent& key)
{
    QScrollBar* bar = m_list->verticalScrollBar();
    switch (key.key()) {
    case Qt::Key_F5:
        Rebuild();
        return true;
    case Qt::Key_Home:
        m_list->scrollToTop();
        return true;
    case Qt::Key_End:
        m_list->scrollToBottom();
        return true;
    case Qt::Key_Up:
        // Up and Down move the scroll bar by one step instead of moving a current row, since the
        // list has no selection.
        bar->setValue(bar->value() - bar->singleStep());
        return true;
    case Qt::Key_Down:
        bar->setValue(bar->value() + bar->singleStep());
        return true;
    case Qt::Key_Escape:
        // Escape is used only to empty a non-empty search field; otherwise it returns false and is
        // left for other handlers.
        if (QApplication::focusWidget() == m_search && !m_search->text().isEmpty()) {
            m_search->clear();
            m_filter.search.clear();
            applyFilter();
            return true;
        }
        return false;
    case Qt::Key_Menu:
        if (m_model->rowCount() > 0) {
            // The popup opens for the row at the top-left of the viewport, or for row 0 when
            // nothing is hit there. The key is consumed even when the list is empty.
            const QModelIndex top = m_list->indexAt(QPoint(1, 1));
            const int row = top.isValid() ? top.row() : 0;
            RowMenu(row).popup(
                m_list->viewport()->mapToGlobal(m_list->visualRect(m_model->index(row)).center()));
        }
        return true;
    default:
        return false;
    }
}

} // namespace cv::manager
