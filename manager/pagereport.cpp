/*
 * Searches the archived versions of a file or search term and lists the hits, grouped by archive
 * age. Search runs TReportSearch, moves its rows into m_rows and calls fill. fill reorders m_rows
 * into age groups, rebuilds the tree and stores each file row's index into m_rows on its item, so
 * Current, currentRow and SetCurrent can move between items and rows. Five commands exist both as
 * buttons and as popup actions in one fixed order, and updateCommands enables them by that order.
 * m_returningFromDetails keeps the list when the page is shown again after the details or history
 * page.
 */
#include "manager/pagereport.h"

#include "manager/mainform.h"
#include "manager/model/joblist.h"
#include "manager/pagereportwidgets.h"
#include "manager/pagerestore.h"
#include "manager/services.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "restore/archivelist.h"
#include "support/comnutil.h"
#include "support/messagedisplay.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Holds a file row's index into m_rows; group header items do not carry it, which is how the code
// tells the two apart.
constexpr int kReportRowRole = Qt::UserRole + 1;
const QString kRowMime = u"application/x-corvane-report-row"_s;

// A row dragged from the list carries its source path.
class TReportTree final : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {kRowMime, u"text/plain"_s}; }
    // Only the first dragged item is used. A group header gives no MIME data, so headers cannot be
    // dragged. The source path goes out both in the page's own format and as plain text.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        if (items.isEmpty() || !items.first()->data(0, kReportRowRole).isValid())
            return nullptr;
        auto* data = new QMimeData;
        const QString path = items.first()->data(0, Qt::UserRole).toString();
        data->setData(kRowMime, path.toUtf8());
        data->setText(path);
        return data;
    }
};

QPushButton* makeReportButton(const QString& text, const QString& name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

// The type is matched by extension only, without reading the file. Icons are cached per MIME type
// name for the caller's cache, one fill pass. The icon falls back from the type's icon to its
// generic icon and then to "text-x-generic".
QIcon iconFor(const QString& fileName, QHash<QString, QIcon>& cache)
{
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    auto it = cache.constFind(type.name());
    if (it == cache.cend()) {
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName(), QIcon::fromTheme(u"text-x-generic"_s));
        it = cache.insert(type.name(), icon);
    }
    return *it;
}

// Columns 0 to 3 compare name, folder, size and file time. Any other column, in practice 4,
// compares the archive date as text.
bool lessBy(int column, const TReportRow& a, const TReportRow& b)
{
    switch (column) {
    case 0:
        return a.name().compare(b.name(), Qt::CaseInsensitive) < 0;
    case 1:
        return a.folder().compare(b.folder(), Qt::CaseInsensitive) < 0;
    case 2:
        return a.size < b.size;
    case 3:
        return a.fileTime < b.fileTime;
    default:
        return a.archiveDateText < b.archiveDateText;
    }
}

} // namespace

TPageReport::TPageReport(TfCVUI5& form) : TManagerPage(form, TPageId::Report)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 12, 24, 12);

    auto* searchRow = new QHBoxLayout;
    auto* label = new QLabel(u"&Datei oder Suchbegriff:"_s);
    m_text = new QComboBox;
    m_text->setObjectName(u"cobReport"_s);
    m_text->setEditable(true);
    // Typed text is never added to the list by the combo itself; the entries come only from the
    // stored report history.
    m_text->setInsertPolicy(QComboBox::NoInsert);
    m_text->setAccessibleName(u"Datei oder Suchbegriff"_s);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->setBuddy(m_text);
    auto* choose = makeReportButton(u"Auswählen..."_s, u"btChoose"_s);
    auto* show = makeReportButton(u"Anzeigen"_s, u"btShowReport"_s);
    searchRow->addWidget(label);
    searchRow->addWidget(m_text, 1);
    searchRow->addWidget(choose);
    searchRow->addWidget(show);
    outer->addLayout(searchRow);

    m_busy = new QLabel(ReportBusyText());
    m_busy->setObjectName(u"lbBusy"_s);
    m_busy->hide();
    outer->addWidget(m_busy);

    m_list = new TReportTree;
    m_list->setObjectName(u"lvReport"_s);
    m_list->setAccessibleName(u"Dateiversionen"_s);
    m_list->setHeaderLabels({u"Name"_s, u"Im Ordner"_s, u"Größe"_s, u"Geändert am"_s, u"Archivierung"_s});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    outer->addWidget(m_list, 1);

    auto* bottom = new QHBoxLayout;
    m_count = new QLabel(ElementCountText(0));
    m_count->setObjectName(u"lbCount"_s);
    bottom->addWidget(m_count);
    bottom->addStretch(1);
    auto* history = MakeReportLink(u"Auftragsstatistik"_s, u"hlJobHistory"_s);
    bottom->addWidget(history);
    outer->addLayout(bottom);

    auto* commands = new QHBoxLayout;
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"mnReport"_s);
    const struct
    {
        QString text;
        QString button;
        QString action;
        void (TPageReport::*run)();
    } rowCommands[] = {
        {u"Report-Details"_s, u"btReportDetails"_s, u"acDetails"_s, &TPageReport::openDetails},
        {u"Aktuelle Version öffnen"_s, u"btOpenCurrent"_s, u"acOpenCurrent"_s, nullptr},
        {u"Übergeordneten Ordner öffnen"_s, u"btOpenFolder"_s, u"acOpenFolder"_s, nullptr},
        {u"Eigenschaften"_s, u"btProperties"_s, u"acProperties"_s, nullptr},
        {u"Wiederherstellen"_s, u"btReportRestore"_s, u"acRestore"_s, &TPageReport::RestoreCurrent},
    };
    // The index i doubles as the command number: entries with no member function are told apart by
    // i, and updateCommands enables buttons and actions in this same order.
    for (int i = 0; i < 5; ++i) {
        const auto& c = rowCommands[i];
        auto* button = makeReportButton(c.text, c.button);
        QAction* action = m_menu->addAction(c.text);
        action->setObjectName(c.action);
        const auto run = [this, i, member = c.run] {
            // Report-Details and Wiederherstellen call their member function, which checks the
            // current row itself.
            if (member) {
                (this->*member)();
                return;
            }
            const TReportRow* row = currentRow();
            if (!row)
                return;
            TManagerServices& services = Form().Services();
            if (i == 1)
                services.OpenDocument(row->sourcePath);
            else if (i == 2)
                services.ShowItem(row->folder());
            else
                services.ShowProperties(row->sourcePath);
        };
        connect(button, &QPushButton::clicked, this, run);
        connect(action, &QAction::triggered, this, run);
        commands->addWidget(button);
        m_rowButtons.append(button);
        m_rowActions.append(action);
    }
    commands->addStretch(1);
    outer->addLayout(commands);

    connect(show, &QPushButton::clicked, this, [this] { Search(m_text->currentText()); });
    connect(choose, &QPushButton::clicked, this, [this] {
        const QStringList files = Form().Services().PickFiles(this, u"Auswählen..."_s, QString());
        if (files.isEmpty())
            return;
        m_text->setEditText(files.first());
        Search(files.first());
    });
    connect(history, &QPushButton::clicked, this, [this] {
        // Set so that PageShown, run again when the user comes back from the history page, keeps
        // the current list.
        m_returningFromDetails = true;
        Form().OpenPage(TPageId::History);
    });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TPageReport::updateCommands);
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, kReportRowRole).isValid())
            openDetails();
    });
    connect(m_list, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showMenu(m_list->viewport()->mapToGlobal(pos)); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Clicking the current ascending column sorts it descending; any other click, or a click
        // after a descending sort, sorts ascending.
        const Qt::SortOrder order = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        SortBy(column, order);
    });
    m_text->view()->installEventFilter(this);
    m_text->lineEdit()->installEventFilter(this);
    m_text->lineEdit()->setAcceptDrops(true);
    updateCommands();
}

TPageReport::~TPageReport() = default;

bool TPageReport::eventFilter(QObject* watched, QEvent* event)
{
    // Delete in the combo's popup list removes the highlighted history entry, and Shift+Delete
    // clears the whole history.
    if (watched == m_text->view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            removeHistoryEntry(m_text->view()->currentIndex().row(),
                               key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    const bool dragging = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
    // Only rows dragged from this page's list are accepted on the text field; other drags are left
    // to the default handling.
    if (watched == m_text->lineEdit() && dragging) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasFormat(kRowMime)) {
            drag->acceptProposedAction();
            return true;
        }
    }
    if (watched == m_text->lineEdit() && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasFormat(kRowMime)) {
            const QString path = QString::fromUtf8(drop->mimeData()->data(kRowMime));
            drop->acceptProposedAction();
            m_text->setEditText(path);
            Search(path);
            return true;
        }
    }
    return TManagerPage::eventFilter(watched, event);
}

void TPageReport::loadHistory()
{
    const QString typed = m_text->currentText();
    // clear() also empties the edit text, so the typed text is saved first and put back after the
    // history is reloaded.
    m_text->clear();
    m_text->addItems(ReadReportHistory(Form().Core()));
    m_text->setEditText(typed);
}

void TPageReport::removeHistoryEntry(int index, bool all)
{
    QStringList history = ReadReportHistory(Form().Core());
    if (all)
        history.clear();
    else if (index >= 0 && index < m_text->count())
        history.removeAll(m_text->itemText(index));
    WriteReportHistory(Form().Core(), history);
    const QString typed = m_text->currentText();
    m_text->clear();
    m_text->addItems(history);
    m_text->setEditText(typed);
}

void TPageReport::PageShown()
{
    const QString archives = platform::toNativePath(Form().Startup().dataPath + u"Log\\Archives\\"_s);
    // The search object is rebuilt only when the archives folder differs from the one it was made
    // for, so a repeat show keeps it.
    if (!m_search || m_search->ArchivesFolder() != archives)
        m_search = std::make_unique<TReportSearch>(archives, archives + u"Index.dat"_s);
    loadHistory();
    // Coming back from details or history keeps rows, sort and selection; the flag is used once
    // and cleared.
    if (m_returningFromDetails) {
        m_returningFromDetails = false;
        return;
    }
    m_rows.clear();
    fill();
}

void TPageReport::Notice(int code)
{
    if (code == ncRunEnded && m_search)
        m_search->Reopen();
}

bool TPageReport::TakeDrop(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    m_text->setEditText(paths.first());
    Search(paths.first());
    return true;
}

void TPageReport::Search(const QString& text)
{
    // Without a search object, PageShown creates one; that also empties the list first.
    if (!m_search)
        PageShown();
    TReportResult result;
    {
        TfCVUI5::TBusy busy(Form());
        m_busy->show();
        m_list->setEnabled(false);
        // Lets the busy label and the disabled list paint before the search blocks the thread.
        QApplication::processEvents();
        // Called with the running row count; returning false stops the search once the busy state
        // reports a cancel request.
        result = m_search->Search(text, [this, &busy](int rows) {
            m_count->setText(ElementCountText(rows));
            QApplication::processEvents();
            return !busy.Cancel();
        });
        m_busy->hide();
        m_list->setEnabled(true);
    }
    switch (result.status) {
    // A term that is too short or unreadable data leaves the current list untouched.
    case TReportStatus::TooShort:
        Form().Services().Beep();
        return;
    case TReportStatus::Unreadable:
        MessageDisplay().ShowMessageBox(u"Beim Lesen der Protokolldaten ist ein Fehler aufgetreten."_s);
        return;
    // At the limit the message is shown and the rows found so far are still listed; a cancelled
    // search likewise lists what it collected.
    case TReportStatus::Limit:
        MessageDisplay().ShowMessageBox(ReportLimitText());
        break;
    case TReportStatus::Done:
    case TReportStatus::Cancelled:
        break;
    }
    m_rows = std::move(result.rows);
    // New results have no sort column, so the next header click on any column starts ascending.
    m_sortColumn = -1;
    fill();
    if (!m_rows.isEmpty()) {
        SetCurrent(0);
        Form().PlaySound(u"LIST"_s);
        // A term goes into the history only when it found rows, and the combo is reloaded only
        // when the history actually changed.
        if (AddToReportHistory(Form().Core(), result.text))
            loadHistory();
    }
}

void TPageReport::SortBy(int column, Qt::SortOrder order)
{
    const TReportRow* keep = currentRow();
    // Source path plus archive id identifies a row, so the selection can be found again after
    // sorting.
    const QString keepKey = keep ? keep->sourcePath + keep->archiveId : QString();
    m_sortColumn = column;
    m_sortOrder = order;
    // A stable sort keeps the earlier order between equal keys; fill then regroups the rows by
    // age, keeping this order inside each group.
    std::stable_sort(m_rows.begin(), m_rows.end(), [column, order](const TReportRow& a, const TReportRow& b) {
        return order == Qt::AscendingOrder ? lessBy(column, a, b) : lessBy(column, b, a);
    });
    m_list->header()->setSortIndicator(column, order);
    fill();
    // Reselects the row that was current before the sort; with no selection the key is empty,
    // which no row is expected to match.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].sourcePath + m_rows[i].archiveId == keepKey)
            SetCurrent(i);
}

void TPageReport::fill()
{
    // Groups by the archive's age, newest group first; rows keep their order inside.
    const QDate today = platform::Clock::current().now().date();
    // The date-ordered copy decides only the order of the groups. For example, if m_rows is A
    // (group X), B (group Y), C (group X) and Y comes first by date, the result is B, A, C with
    // groupStarts {0, 1}.
    QList<TReportRow> byDate = m_rows;
    SortReportRows(byDate);
    QStringList groupOrder;
    for (const TReportRow& r : std::as_const(byDate)) {
        const QString g = AgeGroupText(r.archiveDate.date(), today);
        if (!groupOrder.contains(g))
            groupOrder.append(g);
    }
    QList<TReportRow> ordered;
    ordered.reserve(m_rows.size());
    QList<int> groupStarts;
    for (const QString& g : std::as_const(groupOrder)) {
        groupStarts.append(int(ordered.size()));
        for (const TReportRow& r : std::as_const(m_rows))
            if (AgeGroupText(r.archiveDate.date(), today) == g)
                ordered.append(r);
    }
    // From here m_rows, m_items and the stored row indices share one order, which Current and
    // SetCurrent rely on.
    m_rows = std::move(ordered);

    m_list->clear();
    m_items.clear();
    const QLocale locale;
    QHash<QString, QIcon> icons;
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (groupStarts.contains(i)) {
            group = new QTreeWidgetItem(m_list, {groupOrder[groupStarts.indexOf(i)]});
            // A header is only enabled, not selectable, so Current never returns it.
            group->setFlags(Qt::ItemIsEnabled);
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
            group->setFirstColumnSpanned(true);
            group->setExpanded(true);
        }
        const TReportRow& r = m_rows[i];
        auto* item = new QTreeWidgetItem(group, {r.name(), r.folder(), FormatSize(r.size, locale),
                                                 locale.toString(r.modified, QLocale::ShortFormat),
                                                 locale.toString(r.archiveDate, QLocale::ShortFormat)});
        item->setIcon(0, iconFor(r.name(), icons));
        item->setData(0, Qt::UserRole, r.sourcePath);
        item->setData(0, kReportRowRole, i);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        m_items.append(item);
    }
    m_list->expandAll();
    // Column 1 is left out because it stretches with the header.
    for (int c : {0, 2, 3, 4})
        m_list->resizeColumnToContents(c);
    m_count->setText(ElementCountText(int(m_rows.size())));
    updateCommands();
}

int TPageReport::Current() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    // Gives -1 unless the current item is both selected and a file row.
    return item && item->isSelected() && item->data(0, kReportRowRole).isValid() ? item->data(0, kReportRowRole).toInt()
                                                                           : -1;
}

void TPageReport::SetCurrent(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    m_list->setCurrentItem(m_items[row]);
    m_items[row]->setSelected(true);
    m_list->scrollToItem(m_items[row]);
}

const TReportRow* TPageReport::currentRow() const
{
    const int row = Current();
    // The pointer into m_rows is valid only until the next search, sort or fill replaces the rows.
    return row < 0 ? nullptr : &m_rows[row];
}

void TPageReport::updateCommands()
{
    const TReportRow* row = currentRow();
    const QString file = row ? platform::toNativePath(row->sourcePath) : QString();
    const QString folder = row ? platform::toNativePath(row->folder()) : QString();
    // Same order as rowCommands. Opening needs an existing file, the folder command an existing
    // folder, and properties any existing path; details and restore need only a current row.
    const bool enabled[] = {
        row != nullptr,
        !file.isEmpty() && QFileInfo(file).isFile(),
        !folder.isEmpty() && QFileInfo(folder).isDir(),
        !file.isEmpty() && QFileInfo::exists(file),
        row != nullptr,
    };
    for (int i = 0; i < m_rowButtons.size(); ++i) {
        m_rowButtons[i]->setEnabled(enabled[i]);
        m_rowActions[i]->setEnabled(enabled[i]);
    }
}

void TPageReport::openDetails()
{
    if (!currentRow())
        return;
    // Keeps the list when the page is shown again after the details page.
    m_returningFromDetails = true;
    Form().OpenPage(TPageId::ReportDetails);
}

void TPageReport::RestoreCurrent()
{
    const TReportRow* row = currentRow();
    if (!row)
        return;
    // The restore pages open the archive in single-file mode for this path.
    if (TPageRestore* restore = TPageRestore::Of(Form()))
        restore->OpenArchive(row->archiveFolder, row->sourcePath);
}

void TPageReport::showMenu(const QPoint& globalPos)
{
    // Enables the actions again first, since files may have appeared or gone since the selection
    // last changed.
    updateCommands();
    if (currentRow())
        m_menu->popup(globalPos);
}

bool TPageReport::PageKey(QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the combo, or in its line edit or popup, runs a search; Enter in the list opens
        // details. Anywhere else it is left unhandled.
        if (m_text->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == m_text) {
            Search(m_text->currentText());
            return true;
        }
        if (QApplication::focusWidget() == m_list) {
            openDetails();
            return true;
        }
        return false;
    case Qt::Key_Menu:
        // The popup opens at the centre of the current item; the key is consumed even when no row
        // is current.
        if (const TReportRow* row = currentRow(); row && m_list->currentItem())
            showMenu(m_list->viewport()->mapToGlobal(m_list->visualItemRect(m_list->currentItem()).center()));
        return true;
    default:
        return false;
    }
}

} // namespace cv::manager
