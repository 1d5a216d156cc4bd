/*
 * Shows the job files of the startup job folder as an icon list, filtered by category and a search
 * text, with links to other pages and a context menu of per-job actions. Refill is the one rebuild
 * path: it asks FillJobList for the filtered items, rebuilds the rows, keeps the selection by
 * path, switches between the list and the empty label and updates the count. The search text takes
 * effect through m_appliedSearch only after a one-second pause or on Enter, so typing does not
 * refill on every key. The job actions all act on selectedPath.
 */
#include "manager/pagejoblist.h"

#include "jobmodel/spooler.h"
#include "manager/joblistactions.h"
#include "manager/joblistartwork.h"
#include "manager/mainform.h"
#include "manager/model/jobcopy.h"
#include "manager/model/jobcreation.h"
#include "manager/services.h"
#include "support/messagedisplay.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Notice code that triggers a refill, and only while this page is the current one.
constexpr int kDataChangedCode = 25;
// Time in milliseconds between the last edit of the search box and the search being applied.
constexpr int kJobSearchDelayMs = 1000;
constexpr int kJobPictureSize = 48;

// A flat button styled as a link: left-aligned and coloured, underlined on hover or focus.
QPushButton* makeListLink(const QString& text, const QString& name)
{
    auto* link = new QPushButton(text);
    link->setObjectName(name);
    link->setFlat(true);
    link->setProperty("cvHotLabel", true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(u"QPushButton { text-align: left; color: #1a5fb4; padding: 3px 6px; }"
                        "QPushButton:hover, QPushButton:focus { text-decoration: underline; }"_s);
    return link;
}

QAction* makeAction(QMenu* menu, const QString& text, const QString& name)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

} // namespace

TPageJobList::TPageJobList(TfCVUI5& form) : TManagerPage(form, TPageId::JobList)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->setSpacing(24);

    auto* column = new QVBoxLayout;
    auto* filters = new QHBoxLayout;
    auto* categoryLabel = new QLabel(u"&Kategorie:"_s);
    m_category = new QComboBox;
    m_category->setObjectName(u"cbCategory"_s);
    // "All categories" carries -1 as data, the real categories their index; Category() returns
    // this value.
    m_category->addItem(u"Alle Kategorien"_s, -1);
    const QStringList names = CategoryNames();
    for (int i = 0; i < names.size(); ++i)
        m_category->addItem(QIcon(CategoryPicture(i, 16, devicePixelRatioF())), names[i], i);
    categoryLabel->setBuddy(m_category);
    m_search = new QLineEdit;
    m_search->setObjectName(u"edSearch"_s);
    m_search->setPlaceholderText(u"Liste durchsuchen"_s);
    m_search->setAccessibleName(u"Liste durchsuchen"_s);
    m_search->setClearButtonEnabled(true);
    filters->addWidget(categoryLabel);
    filters->addWidget(m_category, 1);
    filters->addSpacing(16);
    filters->addWidget(m_search, 1);
    column->addLayout(filters);

    m_list = new QListWidget;
    m_list->setObjectName(u"lvJobs"_s);
    m_list->setAccessibleName(u"Aufträge"_s);
    m_list->setIconSize(QSize(kJobPictureSize, kJobPictureSize));
    m_list->setSpacing(2);
    m_list->setUniformItemSizes(true);
    m_list->setWordWrap(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_empty = new QLabel(EmptyListText());
    m_empty->setObjectName(u"lbEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(u"color: #666; border: 1px solid #bbb; background: white;"_s);
    m_empty->setMinimumHeight(120);
    m_empty->hide();
    column->addWidget(m_list, 1);
    column->addWidget(m_empty, 1);
    m_count = new QLabel;
    m_count->setObjectName(u"lbCount"_s);
    column->addWidget(m_count);
    outer->addLayout(column, 1);

    auto* links = new QVBoxLayout;
    auto* newJob = makeListLink(u"Neuer Auftrag"_s, u"lnNewJob"_s);
    auto* plan = makeListLink(u"Backup-Plan"_s, u"lnPlan"_s);
    auto* calendar = makeListLink(u"Kalender"_s, u"lnCalendar"_s);
    auto* execute = makeListLink(u"Aufträge ausführen"_s, u"lnExecute"_s);
    auto* options = makeListLink(u"Optionen"_s, u"lnOptions"_s);
    for (QPushButton* link : {newJob, plan, calendar, execute, options})
        links->addWidget(link);
    links->addStretch(1);
    outer->addLayout(links);

    m_menu = new QMenu(this);
    m_menu->setObjectName(u"mnJobs"_s);
    QAction* edit = makeAction(m_menu, u"Bearbeiten"_s, u"acEdit"_s);
    QAction* run = makeAction(m_menu, u"Ausführen"_s, u"acRun"_s);
    QAction* copy = makeAction(m_menu, u"Kopieren"_s, u"acCopy"_s);
    QAction* source = makeAction(m_menu, u"Quellcode anzeigen"_s, u"acSource"_s);
    m_menu->addSeparator();
    QAction* create = makeAction(m_menu, u"Neuer Auftrag..."_s, u"acNewJob"_s);
    QAction* remove = makeAction(m_menu, u"Löschen"_s, u"acDelete"_s);
    connect(edit, &QAction::triggered, this, &TPageJobList::openSelected);
    connect(run, &QAction::triggered, this, &TPageJobList::runSelected);
    connect(copy, &QAction::triggered, this, &TPageJobList::copySelected);
    connect(source, &QAction::triggered, this, &TPageJobList::showSource);
    connect(create, &QAction::triggered, this, &TPageJobList::newJob);
    connect(remove, &QAction::triggered, this, &TPageJobList::deleteSelected);
    // The job actions are enabled only while a row is really selected; this runs once now and on
    // every selection change.
    const auto updateActions = [this, edit, run, copy, source, remove] {
        const bool selected = !selectedPath().isEmpty();
        for (QAction* a : {edit, run, copy, source, remove})
            a->setEnabled(selected);
    };
    updateActions();

    m_searchTimer = new QTimer(this);
    // Each keystroke restarts the single-shot timer, so the search runs 1000 ms after the last
    // change, not after the first.
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kJobSearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_appliedSearch = m_search->text();
        Refill();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        updateSearchLook();
        m_searchTimer->start();
    });
    connect(m_category, &QComboBox::currentIndexChanged, this, [this] { Refill(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, updateActions);
    connect(m_list, &QListWidget::itemActivated, this, [this] { openSelected(); });
    connect(m_list, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showMenu(m_list->viewport()->mapToGlobal(pos)); });
    connect(newJob, &QPushButton::clicked, this, &TPageJobList::newJob);
    // Plan, calendar and execution require at least one listed job; options do not.
    connect(plan, &QPushButton::clicked, this, [this] { openLink(int(TPageId::BackupPlan), true); });
    connect(calendar, &QPushButton::clicked, this, [this] { openLink(int(TPageId::BackupCalendar), true); });
    connect(execute, &QPushButton::clicked, this, [this] { openLink(int(TPageId::Execute), true); });
    connect(options, &QPushButton::clicked, this, [this] { openLink(int(TPageId::Options), false); });
    updateSearchLook();
}

void TPageJobList::updateSearchLook()
{
    // The placeholder stands in grey italics while the box is empty.
    QFont f = m_search->font();
    f.setItalic(m_search->text().isEmpty());
    m_search->setFont(f);
}

void TPageJobList::PageShown()
{
    Refill();
}

void TPageJobList::Notice(int code)
{
    // Changes that arrive while another page is showing are picked up by PageShown, which refills
    // anyway.
    if (code == kDataChangedCode && Form().CurrentPage() == TPageId::JobList)
        Refill();
}

QStringList TPageJobList::Paths() const
{
    QStringList paths;
    for (const TJobItemInfo& item : m_items)
        paths.append(item.path);
    return paths;
}

int TPageJobList::Category() const
{
    return m_category->currentData().toInt();
}

void TPageJobList::Refill()
{
    // The selection is remembered by path, because clearing the list deletes the items.
    const QString keep = selectedPath();
    m_items = FillJobList(Form().Startup().jobFolder, Form().MediaTable(), {Category(), m_appliedSearch});
    m_list->clear();
    const qreal ratio = devicePixelRatioF();
    QHash<int, QIcon> pictures; // one per category and mark
    for (const TJobItemInfo& job : std::as_const(m_items)) {
        const TJobSubText sub = JobSubText(job);
        // The key combines category and mark: category 3 gives 7 when marked and 6 when not, so
        // each icon is drawn once per refill.
        const int key = job.category * 2 + (job.Marked() ? 1 : 0);
        auto picture = pictures.constFind(key);
        if (picture == pictures.cend())
            picture = pictures.insert(key, QIcon(CategoryPicture(job.category, kJobPictureSize, ratio, job.Marked())));
        // The row text has three lines: the name and the two parts of the sub text; the accessible
        // text joins them on one line.
        auto* item = new QListWidgetItem(*picture, job.name + u'\n' + sub.first + u'\n' + sub.second);
        item->setData(Qt::UserRole, job.path);
        item->setData(Qt::AccessibleTextRole, job.name + u", "_s + sub.first + u' ' + sub.second);
        m_list->addItem(item);
        if (job.path == keep)
            m_list->setCurrentItem(item);
    }
    // When the remembered job is no longer listed, the first row becomes current.
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    const bool empty = m_items.isEmpty();
    // Focus is checked before hiding, since a hidden widget loses it; it returns to the list only
    // when the list is shown.
    const bool listHadFocus = m_list->hasFocus() || m_empty->hasFocus();
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    if (listHadFocus && !empty)
        m_list->setFocus();
    m_count->setText(ElementCountText(int(m_items.size())));
    // The sound plays only when at least one job is listed.
    if (!empty)
        Form().PlaySound(u"LIST"_s);
}

QString TPageJobList::selectedPath() const
{
    const QListWidgetItem* item = m_list->currentItem();
    // A current item can be left unselected, for example after a Ctrl-click; that counts as no
    // selection here.
    return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

void TPageJobList::openSelected()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    Form().SetOpenJob(path);
    Form().OpenPage(TPageId::EditJob);
}

void TPageJobList::runSelected()
{
    const QString path = selectedPath();
    if (!path.isEmpty())
        RunJobFromWindow(Form(), path);
}

void TPageJobList::copySelected()
{
    const QString source = selectedPath();
    if (source.isEmpty())
        return;
    const QString folder = Form().Startup().jobFolder;
    QString typed;
    // AskText returns false on Cancel; the proposed name comes from the folder and the source
    // job's name.
    if (!MessageDisplay().AskText(CopyPromptText(), CopyNameProposal(folder, JobNameFromPath(source)),
                                  u"Auftrag kopieren"_s, false, typed))
        return;
    QString target;
    // CheckCopyName fills target. An empty name beeps, an invalid one shows a message, an existing
    // one asks before replacing, and a free one goes ahead.
    switch (CheckCopyName(folder, source, typed, target)) {
    case TCopyName::Empty:
        Form().Services().Beep();
        return;
    case TCopyName::Invalid:
        MessageDisplay().ShowMessageBox(InvalidCopyNameText());
        return;
    case TCopyName::Exists:
        if (!MessageDisplay().AskYesNo(ReplaceJobQuestion()))
            return;
        break;
    case TCopyName::Free:
        break;
    }
    if (const IniStatus copied = CopyJob(source, target, true); !copied) {
        MessageDisplay().ShowMessageBox(u"Der Auftrag konnte nicht kopiert werden.\r\n\r\n"_s + copied.message);
        return;
    }
    Form().SetJobsChanged();
    // The new copy opens straight away for editing.
    Form().SetOpenJob(target);
    Form().OpenPage(TPageId::EditJob);
}

void TPageJobList::showSource()
{
    const QString path = selectedPath();
    if (!path.isEmpty())
        Form().Services().EditText(path);
}

void TPageJobList::newJob()
{
    Form().OpenPage(TPageId::NewJob);
}

void TPageJobList::deleteSelected()
{
    const QString path = selectedPath();
    if (path.isEmpty() || !MessageDisplay().AskYesNo(DeleteJobQuestion(JobNameFromPath(path))))
        return;
    // DeleteJob receives a callback that moves each file to the trash. The list refills in either
    // case, and a failure is reported only after that refill.
    const bool gone = DeleteJob(path, [this](const QString& p) { return Form().Services().MoveToTrash(p); });
    if (gone)
        Form().SetJobsChanged(); // its schedules are gone
    Refill();
    if (!gone)
        MessageDisplay().ShowMessageBox(DeleteFailedText());
}

void TPageJobList::openLink(int page, bool needsJobs)
{
    // m_items holds the filtered list, so a filter that hides every job blocks these links as
    // well.
    if (needsJobs && m_items.isEmpty()) {
        Form().Services().Beep();
        return;
    }
    Form().OpenPage(TPageId(page));
}

void TPageJobList::showMenu(const QPoint& globalPos)
{
    m_menu->popup(globalPos);
}

bool TPageJobList::PageKey(QKeyEvent& key)
{
    const bool inSearch = QApplication::focusWidget() == m_search;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the search box applies the text at once and cancels the pending timer, so it
        // does not refill a second time.
        if (inSearch) {
            m_searchTimer->stop();
            m_appliedSearch = m_search->text();
            Refill();
            return true;
        }
        if (QApplication::focusWidget() == m_list) {
            openSelected();
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // Escape is consumed only when there is search text to clear; otherwise it passes on to
        // the form.
        if (inSearch && !m_search->text().isEmpty()) {
            m_search->clear();
            m_searchTimer->stop();
            m_appliedSearch.clear();
            Refill();
            return true;
        }
        return false;
    case Qt::Key_F5:
        Refill();
        return true;
    // Delete is always consumed, even with no selection, where deleteSelected does nothing.
    case Qt::Key_Delete:
        deleteSelected();
        return true;
    case Qt::Key_C:
        // Only Ctrl+C copies; a plain C is left to the focused widget.
        if (key.modifiers().testFlag(Qt::ControlModifier)) {
            copySelected();
            return true;
        }
        return false;
    case Qt::Key_Menu:
        // The menu key opens the menu at the centre of the current row, and the key is consumed
        // even when there is no row.
        if (const QListWidgetItem* item = m_list->currentItem())
            showMenu(m_list->viewport()->mapToGlobal(m_list->visualItemRect(item).center()));
        return true;
    default:
        return false;
    }
}

} // namespace cv::manager
