/*
 * Start page of restoring: the user picks whole-archive or single-file mode, chooses an archive
 * from a list and opens it into a TRestoreSession before moving on to the next restore page. The
 * list comes from one of three sources: the restore index, the archives holding a typed file, or
 * headers found on a medium, picked or dropped. m_source records which source last filled the
 * list, so a job or medium filter change reruns it, and m_found keeps the unfiltered header rows
 * for that. showRows rebuilds the tree in group order and rewrites m_rows to match, so each item's
 * stored index points into m_rows. After a successful open m_keepList keeps the list for the
 * return trip.
 */
#include "manager/pagerestore.h"

#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "manager/joblistartwork.h"
#include "manager/mainform.h"
#include "manager/mediaicon.h"
#include "manager/model/restorearchives.h"
#include "manager/services.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "restore/mediumsearch.h"
#include "support/apppaths.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Set only on archive items and holds their index into m_rows; group headings lack it, which is
// how double-click and currentRow tell the two apart.
constexpr int kRestoreRowRole = Qt::UserRole + 1;
// Settings section and key of the sorted list of single files restored before, shown in the file
// combo.
const QString kRecentSection = u"MRU"_s;
const QString kRecentKey = u"RestoreFile"_s;

// A hot label gets the same cvHotLabel property MakeReportLink sets.
QPushButton* makeRestoreButton(const QString& text, const QString& name, const QString& accessible,
                        bool hotLabel = false)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    if (hotLabel)
        b->setProperty("cvHotLabel", true);
    return b;
}

} // namespace

TPageRestore::TPageRestore(TfCVUI5& form) : TManagerPage(form, TPageId::Restore)
{
    m_all =
        new QRadioButton(u"Ich möchte &mehrere bzw. alle Dateien aus einem Backup-Archiv wiederherstellen"_s);
    m_all->setObjectName(u"rbRestoreAll"_s);
    m_all->setChecked(true);
    m_single = new QRadioButton(u"Ich möchte nur eine &einzige Datei wiederherstellen:"_s);
    m_single->setObjectName(u"rbRestoreSingle"_s);
    m_file = new QComboBox;
    m_file->setObjectName(u"cobRestoreFile"_s);
    m_file->setAccessibleName(u"Wiederherzustellende Datei"_s);
    m_file->setEditable(true);
    m_file->setInsertPolicy(QComboBox::NoInsert);
    m_file->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* pick = makeRestoreButton(u"Datei &auswählen..."_s, u"btRestorePickFile"_s, u"Datei auswählen"_s);
    auto* list = makeRestoreButton(u"Archiv&liste"_s, u"btRestoreList"_s, u"Archivliste"_s);
    connect(pick, &QPushButton::clicked, this, &TPageRestore::pickFile);
    connect(list, &QPushButton::clicked, this, &TPageRestore::listFileArchives);
    // The file combo and its two buttons are enabled only in single-file mode; switching back to
    // all files while the page is visible relists the index. The call right after the connect sets
    // the starting state with "all" checked.
    const auto modeChanged = [this, pick, list] {
        const bool single = m_single->isChecked();
        m_file->setEnabled(single);
        pick->setEnabled(single);
        list->setEnabled(single);
        if (!single && isVisible())
            listIndex();
    };
    connect(m_all, &QRadioButton::toggled, this, modeChanged);
    modeChanged();

    m_list = new QTreeWidget;
    m_list->setObjectName(u"lvRestore"_s);
    m_list->setAccessibleName(u"Backup-Archive"_s);
    m_list->setHeaderLabels({u"Auftrag"_s, u"Medium"_s, u"Archivierung"_s, u"Archivpfad"_s});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->header()->setStretchLastSection(true);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &TPageRestore::sortBy);
    // Double-clicking a group heading does nothing; only archive rows open.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, kRestoreRowRole).isValid())
            openChosen();
    });
    // The request position is in viewport coordinates, hence the mapping before popping up.
    connect(m_list, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_list->viewport()->mapToGlobal(at)); });

    m_count = new QLabel;
    m_count->setObjectName(u"lbRestoreCount"_s);
    m_status = new QLabel;
    m_status->setObjectName(u"lbRestoreStatus"_s);
    m_medium = makeRestoreButton(u"Me&dium"_s, u"btRestoreMedium"_s, u"Medium"_s);
    auto* next = makeRestoreButton(u"&Weiter"_s, u"hlOpenArchive"_s, u"Weiter"_s, true);
    connect(next, &QPushButton::clicked, this, &TPageRestore::openChosen);

    auto* fileRow = new QHBoxLayout;
    fileRow->setContentsMargins(24, 0, 0, 0);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(pick);
    fileRow->addWidget(list);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_count);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_medium);
    bottom->addWidget(next);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(m_all);
    layout->addWidget(m_single);
    layout->addLayout(fileRow);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    setTabOrder(m_all, m_single);
    setTabOrder(m_single, m_file);

    m_mediumMenu = new QMenu(this);
    m_mediumMenu->setObjectName(u"pmRestoreMedium"_s);
    m_medium->setMenu(m_mediumMenu);
    m_popup = new QMenu(this);
    m_popup->setObjectName(u"pmRestore"_s);
    m_jobMenu = m_popup->addMenu(u"Auftrag"_s);
    m_jobMenu->setObjectName(u"pmRestoreJob"_s);
    m_mediaFilterMenu = m_popup->addMenu(u"Medium"_s);
    m_mediaFilterMenu->setObjectName(u"pmRestoreMediaFilter"_s);
    m_popup->addSeparator();
    m_delete = m_popup->addAction(u"Eintrag löschen"_s, this, &TPageRestore::deleteRow);
    m_delete->setObjectName(u"miDeleteEntry"_s);
    // Coming back from an opened archive keeps the list; the main menu ends that.
    connect(&form, &TfCVUI5::PageChanged, this, [this](TPageId page) {
        if (page == TPageId::Menu)
            m_keepList = false;
    });
    // Only rows taken from the restore index can be deleted; with a heading selected this judges
    // the fallback row currentRow returns.
    connect(m_popup, &QMenu::aboutToShow, this, [this] {
        const TArchiveRow* row = currentRow();
        m_delete->setEnabled(row && row->fromIndex());
    });
}

TPageRestore::~TPageRestore() = default;

// EnsurePage may create the page first; a page of another type gives null.
TPageRestore* TPageRestore::Of(TfCVUI5& form)
{
    return qobject_cast<TPageRestore*>(form.EnsurePage(TPageId::Restore));
}

TRestoreSession* TPageRestore::SessionOf(TfCVUI5& form)
{
    TPageRestore* page = Of(form);
    return page ? page->Session() : nullptr;
}

// Title of the open session, or the caller's text when no page, no session or no open archive.
QString TPageRestore::ArchiveTitle(TfCVUI5& form, const QString& otherwise)
{
    const TRestoreSession* s = SessionOf(form);
    return s && s->IsOpen() ? s->Title() : otherwise;
}

// Built from the settings on each call, so changed settings count from the next listing or open.
TRestoreEnvironment TPageRestore::Environment() const
{
    return TRestoreEnvironment::FromSettings(Form().Core());
}

// Menus are rebuilt on each showing because job files, media sets and drives may have changed. The
// recent list is reloaded sorted case-insensitively while the typed text survives the clear.
// Unless returning from an opened archive, the page resets to all-files mode with no filter and
// the index listed.
void TPageRestore::PageShown()
{
    buildMenus();
    QStringList recent;
    Form().Core().ReadStringList(kRecentSection, kRecentKey, recent);
    recent.sort(Qt::CaseInsensitive);
    const QString typed = m_file->currentText();
    m_file->clear();
    m_file->addItems(recent);
    m_file->setCurrentText(typed);
    if (m_keepList)
        return; // back from an opened archive: the list stays as it was
    m_all->setChecked(true);
    m_filter = {};
    listIndex();
    m_list->setFocus();
}

void TPageRestore::buildMenus()
{
    // Fills one filter menu: "Alle" carries an empty value, which clears that filter, and each
    // entry is a checkable action in one exclusive group, checked when it equals the current
    // filter. Choosing an entry calls setFilter with the same job flag.
    const auto fillFilter = [this](QMenu* menu, bool job, const QStringList& names) {
        menu->clear();
        auto* group = new QActionGroup(menu);
        const QString current = job ? m_filter.job : m_filter.media;
        const auto add = [&](const QString& text, const QString& value) {
            QAction* a = menu->addAction(text);
            a->setCheckable(true);
            a->setChecked(value == current);
            group->addAction(a);
            connect(a, &QAction::triggered, this, [this, job, value] { setFilter(job, value); });
        };
        add(u"Alle"_s, QString());
        menu->addSeparator();
        for (const QString& name : names)
            add(name, name);
    };
    QStringList jobs;
    for (const QString& path : ListJobFiles(jobFolder(Form().Core())))
        jobs.append(JobNameFromPath(path));
    fillFilter(m_jobMenu, true, jobs);
    QStringList media;
    // Media sets are numbered 1 to MediaSetCount; only enabled ones are offered as filters.
    for (int n = 1; n <= MediaSetCount; ++n)
        if (Form().MediaTable()[n].enabled)
            media.append(Form().MediaTable()[n].caption);
    fillFilter(m_mediaFilterMenu, false, media);

    m_mediumMenu->clear();
    QString setLetters;
    // Every set is listed, disabled ones greyed out. An FTP set searches as "@" plus its number
    // (set 3 gives "@3"), any other by its drive letter; the letters of non-FTP sets are gathered
    // to keep those drives out of "Andere Datenträger".
    for (int n = 1; n <= MediaSetCount; ++n) {
        const TMediaSet& set = Form().MediaTable()[n];
        // A set never given a drive shows no "(?:)".
        const bool lettered = !set.isFtp() && set.driveLetter.isLetter();
        const QString text = lettered ? set.caption + u" ("_s + set.driveLetter + u":)"_s : set.caption;
        QAction* a = m_mediumMenu->addAction(MediaTypeIcon(*style(), set.mediaType), text);
        a->setObjectName(u"miMediaSet"_s + QString::number(n));
        a->setEnabled(set.enabled);
        if (!set.isFtp())
            setLetters += set.driveLetter.toUpper();
        const QString medium = set.isFtp() ? u"@"_s + QString::number(n) : QString(set.driveLetter);
        const QString folder = set.folder;
        connect(a, &QAction::triggered, this, [this, medium, folder] { searchMedium(medium, folder); });
    }
    m_mediumMenu->addSeparator();
    QMenu* others = m_mediumMenu->addMenu(u"Andere Datenträger"_s);
    others->setObjectName(u"pmRestoreOtherDrives"_s);
    // Drives already reached through a media set are skipped, compared in upper case, as are
    // drives whose display name contains that character.
    for (const platform::Drive& drive : platform::DriveTable::current().drives()) {
        if (setLetters.contains(drive.letter.toUpper()) || drive.displayName.contains(u'½'))
            continue;
        // Label "Name (X:)", or just "(X:)" when the drive has no display name; these drives are
        // searched with no folder.
        const QString name = drive.displayName.isEmpty() ? QString() : drive.displayName + u' ';
        QAction* a = others->addAction(name + u'(' + drive.letter + u":)"_s);
        a->setObjectName(u"miDrive"_s + drive.letter);
        const QString medium(drive.letter);
        connect(a, &QAction::triggered, this, [this, medium] { searchMedium(medium, {}); });
    }
    m_mediumMenu->addSeparator();
    QAction* header =
        m_mediumMenu->addAction(u"Wiederherstellungsindex..."_s, this, &TPageRestore::pickHeader);
    header->setObjectName(u"miRestoreHeader"_s);
}

// Lists the restore index through the current filter and remembers the index as the source.
void TPageRestore::listIndex()
{
    m_source = TSource::Index;
    m_rows = ListIndexArchives(Environment().indexPath(), m_filter);
    showRows();
}

// An empty path only beeps and leaves the list as it was. A path starting with '/' is turned into
// Windows form before the search, and m_source is set so later filter changes rerun this search.
void TPageRestore::listFileArchives()
{
    const QString path = m_file->currentText().trimmed();
    if (path.isEmpty()) {
        Form().Services().Beep();
        return;
    }
    m_source = TSource::FileArchives;
    const TRestoreEnvironment env = Environment();
    QList<TArchiveRow> rows;
    const QString windows = path.startsWith(u'/') ? platform::toWindowsPath(path) : path;
    ListArchivesOfFile(env.archivesFolder(), env.indexPath(), windows, MessageDisplay(), &rows, m_filter);
    m_rows = rows;
    showRows();
}

// All found rows stay in m_found and only those the filter accepts are shown, so a filter change
// can refilter without searching the medium again.
void TPageRestore::listHeaders(const QList<TArchiveRow>& rows)
{
    m_source = TSource::Headers;
    m_found = rows;
    m_rows.clear();
    for (const TArchiveRow& row : rows)
        if (m_filter.accepts(row))
            m_rows.append(row);
    showRows();
}

// Groups by archive date relative to today, sorted by the chosen column and direction. m_rows is
// emptied and refilled in display order, so the role index on each item equals its position in
// m_rows.
void TPageRestore::showRows()
{
    m_list->clear();
    const QDate today = platform::Clock::current().now().date();
    const auto column = TArchiveColumn(m_sortColumn);
    const QList<TArchiveGroup> groups = GroupArchiveRows(m_rows, today, column, m_ascending);
    m_rows.clear();
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    QTreeWidgetItem* first = nullptr;
    for (const TArchiveGroup& group : groups) {
        // Headings span all columns, are enabled but not selectable, and are bold.
        auto* heading = new QTreeWidgetItem(m_list, {group.name});
        heading->setFirstColumnSpanned(true);
        heading->setFlags(Qt::ItemIsEnabled);
        QFont bold = heading->font(0);
        bold.setBold(true);
        heading->setFont(0, bold);
        for (const TArchiveRow& row : group.rows) {
            auto* item = new QTreeWidgetItem(heading);
            for (int c = 0; c < 4; ++c)
                item->setText(c, ArchiveColumnText(row, TArchiveColumn(c)));
            item->setIcon(
                0, QIcon(CategoryPicture(row.category == 0 ? 11 : row.category, icon, devicePixelRatioF())));
            // Stored before the append, so it is the row's index in m_rows.
            item->setData(0, kRestoreRowRole, int(m_rows.size()));
            m_rows.append(row);
            if (!first)
                first = item;
        }
        heading->setExpanded(true);
    }
    m_list->header()->setSortIndicator(m_sortColumn, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The first three columns fit their contents; the last one stretches.
    for (int c = 0; c < 3; ++c)
        m_list->resizeColumnToContents(c);
    // Selecting the first archive row lets Weiter or Enter work without a click.
    if (first)
        m_list->setCurrentItem(first);
    m_count->setText(QString::number(m_rows.size()) + u" Element(e)"_s);
}

// Clicking the sorted column again flips the direction; any other column starts ascending.
// Clicking column 2 twice gives ascending, then descending.
void TPageRestore::sortBy(int column)
{
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    m_sortColumn = column;
    showRows();
}

// An unchanged value does nothing; otherwise the current source is listed again, and found headers
// are only refiltered from m_found.
void TPageRestore::setFilter(bool job, const QString& text)
{
    QString& filter = job ? m_filter.job : m_filter.media;
    if (filter == text)
        return;
    filter = text;
    if (m_source == TSource::Index)
        listIndex();
    else if (m_source == TSource::FileArchives)
        listFileArchives();
    else
        listHeaders(m_found);
}

// Returns the selected archive row; with a heading or nothing selected it falls back to the first
// row shown, and null only when the list is empty.
const TArchiveRow* TPageRestore::currentRow() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    const QVariant index = item ? item->data(0, kRestoreRowRole) : QVariant();
    if (!index.isValid())
        return m_rows.isEmpty() ? nullptr : &m_rows.first();
    return &m_rows.at(index.toInt());
}

bool TPageRestore::singleMode() const
{
    return m_single->isChecked();
}

// Single-file mode needs a file name, turned into Windows form when it starts with '/'; an empty
// name or an empty list beeps. The file goes into the recent list only when an archive row exists
// too.
void TPageRestore::openChosen()
{
    QString single;
    if (singleMode()) {
        single = m_file->currentText().trimmed();
        if (single.isEmpty()) {
            Form().Services().Beep();
            return;
        }
        if (single.startsWith(u'/'))
            single = platform::toWindowsPath(single);
    }
    const TArchiveRow* row = currentRow();
    if (!row) {
        Form().Services().Beep();
        return;
    }
    const TArchiveRow chosen = *row;
    if (!single.isEmpty())
        addToRecentFiles(single);
    OpenArchive(chosen.folder, single);
}

// m_opening marks an open in progress, since the busy state can run events that reach here again.
// Each call otherwise replaces the session and bumps m_openCount. On failure the page stays and
// false is returned; on success a single-file session goes to RestoreStart, any other to
// RestoreSelection.
bool TPageRestore::OpenArchive(const QString& folder, const QString& singleFile)
{
    if (m_opening) {
        // The open running now keeps the session; the core says Busy.
        m_session->OpenArchive(folder, singleFile);
        Form().Services().Beep();
        return false;
    }
    m_opening = true;
    TOpenStatus status;
    {
        // The busy state ends before m_opening is cleared and before the page changes.
        TfCVUI5::TBusy busy(Form());
        m_session = std::make_unique<TRestoreSession>(Environment(), MessageDisplay());
        ++m_openCount; // a new session: whatever was built on the old one is stale
        status = m_session->OpenArchive(folder, singleFile);
    }
    m_opening = false;
    if (status != TOpenStatus::Ok)
        return false;
    m_keepList = true;
    Form().OpenPage(m_session->SingleMode() ? TPageId::RestoreStart : TPageId::RestoreSelection);
    return true;
}

// A path already listed, ignoring case, is not added again; the stored list is kept sorted, while
// the combo gets the path at its end until the next PageShown sorts it.
void TPageRestore::addToRecentFiles(const QString& path)
{
    QStringList recent;
    Form().Core().ReadStringList(kRecentSection, kRecentKey, recent);
    if (recent.contains(path, Qt::CaseInsensitive))
        return;
    recent.append(path);
    recent.sort(Qt::CaseInsensitive);
    Form().Core().WriteStringList(kRecentSection, kRecentKey, recent);
    m_file->addItem(path);
}

// While searching, keepGoing runs pending events and stops once the busy state's cancel flag is
// set, and status shows progress text that is cleared afterwards. The found rows go through
// listHeaders, so the filters apply.
void TPageRestore::searchMedium(const QString& medium, const QString& folder)
{
    TMediumSearch result;
    {
        TfCVUI5::TBusy busy(Form());
        const auto keepGoing = [&busy] {
            QApplication::processEvents();
            return !busy.Cancel().load();
        };
        const auto status = [this](const QString& text) {
            m_status->setText(text);
            QApplication::processEvents();
        };
        result = SearchMedium(medium, folder, Environment(), MessageDisplay(), keepGoing, status);
        m_status->clear();
    }
    listHeaders(result.rows);
}

void TPageRestore::pickHeader()
{
    // "Computer": the file system's root, with every lettered drive at hand.
    TManagerServices::TOpenFileOptions options;
    options.caption = u"Öffnen"_s;
    options.startFolder = platform::toWindowsPath(u"/"_s);
    options.fileName = RestoreHeaderName;
    options.filter = u"Wiederherstellungsindex (*.egg)"_s;
    for (const platform::Drive& drive : platform::DriveTable::current().drives())
        options.sidebar.append(drive.letter + u":\\"_s);
    // A picked file is handled like a dropped one; a file TakeDrop rejects only beeps.
    const QString picked = Form().Services().PickOpenFile(this, options);
    if (picked.isEmpty())
        return;
    if (!TakeDrop({picked}))
        Form().Services().Beep();
}

void TPageRestore::pickFile()
{
    // Only the first picked file is used; it is put in the combo and its archives are listed at
    // once.
    const QStringList picked = Form().Services().PickFiles(this, u"Datei auswählen"_s, m_file->currentText());
    if (picked.isEmpty())
        return;
    m_file->setCurrentText(picked.first());
    listFileArchives();
}

// Only the first path counts; a folder gets RestoreHeaderName appended after a backslash. The
// result must be an existing file with exactly that name, ignoring case, and readable by
// HeaderRow, which also gets the path's first character. An empty list fails the file check. On
// success the page switches to all-files mode and lists that one header.
bool TPageRestore::TakeDrop(const QStringList& paths)
{
    // A header, or a folder holding one, is listed like a chosen header.
    QString header = paths.value(0);
    const QString native = platform::toNativePath(header);
    if (QFileInfo(native).isDir())
        header = header + (header.endsWith(u'\\') ? u""_s : u"\\"_s) + RestoreHeaderName;
    const QString headerNative = platform::toNativePath(header);
    if (!QFileInfo(headerNative).isFile() ||
        QFileInfo(headerNative).fileName().compare(RestoreHeaderName, Qt::CaseInsensitive) != 0)
        return false;
    const std::optional<TArchiveRow> row = HeaderRow(headerNative, header.at(0));
    if (!row)
        return false;
    m_all->setChecked(true);
    listHeaders({*row});
    return true;
}

// Only index rows can be deleted. On success every shown row with the same archiveId is dropped
// and the list redrawn; m_found is left as it is.
void TPageRestore::deleteRow()
{
    const TArchiveRow* row = currentRow();
    if (!row || !row->fromIndex())
        return;
    if (DeleteIndexRow(Environment().indexPath(), *row, MessageDisplay())) {
        const TArchiveRow gone = *row;
        m_rows.removeIf([&gone](const TArchiveRow& r) { return r.archiveId == gone.archiveId; });
        showRows();
    }
}

// Return or Enter in the file combo or its line edit lists that file's archives; anywhere else it
// opens the chosen archive. Other keys are left to the caller.
bool TPageRestore::PageKey(QKeyEvent& key)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    if (m_file->hasFocus() || m_file->lineEdit()->hasFocus())
        listFileArchives();
    else
        openChosen();
    return true;
}

} // namespace cv::manager
