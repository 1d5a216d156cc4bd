/*
 * Runs the page that edits one job. Element buttons open the files, file types, folders, drives
 * and overview pages. Each target row has a switch and links to its schedule and options pages,
 * and a start button, notes and a page menu repeat these actions. PageShown takes the form's open
 * job; when the job list is on the return path, it copies that list's paths so the header arrows
 * and Step can move to neighbouring jobs. load fills the widgets from the job file and the media
 * table, and updateTargetLinks derives the enabled state of the links, menu actions and start
 * button from the switches. Switching a target writes the job file at once.
 */
#include "manager/pageeditjob.h"

#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "manager/headerbar.h"
#include "manager/joblistactions.h"
#include "manager/joblistartwork.h"
#include "manager/mainform.h"
#include "manager/model/jobnotes.h"
#include "manager/model/returnpath.h"
#include "manager/notesform.h"
#include "manager/pagejobfolders.h"
#include "manager/pagejoblist.h"
#include "support/messagedisplay.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// One element button and its menu action; the element counts as set when its job file section has
// any entries.
struct TElementGroup
{
    const char16_t* caption;
    const char* button;
    const char* action;
    QLatin1StringView section; // empty: the overview
    TPageId page;
};

// Folder and Drives both lead to JobFolders, and openElementPage tells them apart by section.
// Overview has an empty section, so it is never marked and never counts as an element.
const std::array<TElementGroup, 5> kElements{{
    {u"&Dateien", "btFiles", "acFiles", jobsec::Files, TPageId::JobFiles},
    {u"Datei&typen", "btFileTypes", "acFileTypes", jobsec::FileTypes, TPageId::JobFileTypes},
    {u"&Ordner", "btFolders", "acFolders", jobsec::Folder, TPageId::JobFolders},
    {u"&Laufwerk", "btDrives", "acDrives", jobsec::Drives, TPageId::JobFolders},
    {u"Ü&bersicht", "btOverview", "acOverview", {}, TPageId::JobOverview},
}};

// A flat, left-aligned button drawn like a link, greyed when disabled.
QPushButton* makeJobLink(const QString& text, const QString& name)
{
    auto* link = new QPushButton(text);
    link->setObjectName(name);
    link->setFlat(true);
    link->setProperty("cvHotLabel", true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(u"QPushButton { text-align: left; color: #1a5fb4; padding: 2px 6px; }"
                        "QPushButton:disabled { color: #9a9a9a; }"
                        "QPushButton:hover, QPushButton:focus { text-decoration: underline; }"_s);
    return link;
}

// Menu texts drop the mnemonic marks, e.g. "Datei&typen" becomes "Dateitypen".
QString withoutMnemonic(QString text)
{
    return text.remove(u'&');
}

// The target's Executed key holds a hex time stamp. A missing or invalid stamp reads as not yet
// used; otherwise date and time are shown in the locale's short format.
QString targetHint(const TIniFile& job, int target)
{
    const QDateTime used = DecodeHexTimeStamp(job.ReadString(TargetSection(target), jobkey::Executed));
    if (!used.isValid())
        return u"(noch nicht verwendet)"_s;
    const QLocale locale;
    return u"(verwendet am "_s + locale.toString(used.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(used.time(), QLocale::ShortFormat) + u')';
}

QString targetCaption(const TMediaSet& set, int target)
{
    // An empty caption falls back to a number, e.g. target 3 gives "Medium 3".
    return set.caption.isEmpty() ? u"Medium "_s + QString::number(target) : set.caption;
}

} // namespace

TPageEditJob::TPageEditJob(TfCVUI5& form) : TManagerPage(form, TPageId::EditJob)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->setSpacing(12);

    auto* notesRow = new QHBoxLayout;
    m_notes = new QToolButton;
    m_notes->setObjectName(u"imNotes"_s);
    m_notes->setAccessibleName(u"Notizen anzeigen"_s);
    m_notes->setAutoRaise(true);
    m_notes->setIconSize(QSize(32, 32));
    m_notes->setIcon(QIcon(NotesPicture(32, devicePixelRatioF())));
    auto* notesLink = makeJobLink(u"&Notizen"_s, u"lnNotes"_s);
    notesRow->addWidget(m_notes);
    notesRow->addWidget(notesLink);
    notesRow->addStretch(1);
    outer->addLayout(notesRow);

    auto* elementBox = new QGroupBox(u"Was soll gesichert werden?"_s);
    elementBox->setObjectName(u"gbElements"_s);
    auto* elementRow = new QHBoxLayout(elementBox);
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"mnJob"_s);
    // The button and its menu action capture the same index, so both open the same page.
    for (std::size_t i = 0; i < kElements.size(); ++i) {
        const TElementGroup& group = kElements[i];
        auto* button = new QPushButton(QString::fromUtf16(group.caption));
        button->setObjectName(QString::fromLatin1(group.button));
        button->setProperty("cvHotLabel", true);
        button->setMinimumWidth(130);
        elementRow->addWidget(button);
        m_elements[i] = button;
        QAction* action = m_menu->addAction(withoutMnemonic(QString::fromUtf16(group.caption)));
        action->setObjectName(QString::fromLatin1(group.action));
        const int index = int(i);
        connect(button, &QPushButton::clicked, this, [this, index] { openElementPage(index); });
        connect(action, &QAction::triggered, this, [this, index] { openElementPage(index); });
    }
    elementRow->addStretch(1);
    outer->addWidget(elementBox);

    m_targetsHeading = new QLabel(u"Wohin, wann & wie sollen Backups erstellt werden?"_s);
    m_targetsHeading->setObjectName(u"lbTargets"_s);
    QFont bold = m_targetsHeading->font();
    bold.setBold(true);
    m_targetsHeading->setFont(bold);
    outer->addWidget(m_targetsHeading);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    for (int n = 1; n <= TargetCount; ++n) {
        TTargetRow& row = m_targets[std::size_t(n - 1)];
        const QString number = QString::number(n);
        row.toggle = new QCheckBox;
        row.toggle->setObjectName(u"swTarget"_s + number);
        // A custom context menu lets a right click on a switch open that target's own menu instead
        // of the page menu.
        row.toggle->setContextMenuPolicy(Qt::CustomContextMenu);
        row.schedule = makeJobLink(u"Zeitpunkt"_s, u"lnSchedule"_s + number);
        row.options = makeJobLink(u"Optionen"_s, u"lnOptions"_s + number);
        row.schedule->setAccessibleName(u"Zeitpunkt, Ziel "_s + number);
        row.options->setAccessibleName(u"Optionen, Ziel "_s + number);
        row.menu = new QMenu(this);
        row.menu->setObjectName(u"mnTarget"_s + number);
        QAction* schedule = row.menu->addAction(u"Zeitpunkt..."_s);
        schedule->setObjectName(u"acSchedule"_s);
        QAction* options = row.menu->addAction(u"Optionen..."_s);
        options->setObjectName(u"acOptions"_s);
        row.menu->addSeparator();
        // The toggle action's text is filled in by updateTargetLinks, depending on the switch
        // state.
        QAction* toggle = row.menu->addAction(QString());
        toggle->setObjectName(u"acToggle"_s);
        grid->addWidget(row.toggle, n - 1, 0);
        grid->addWidget(row.schedule, n - 1, 1);
        grid->addWidget(row.options, n - 1, 2);
        connect(row.toggle, &QCheckBox::clicked, this, [this, n](bool on) { switchTarget(n, on); });
        connect(row.schedule, &QPushButton::clicked, this, [this, n] { openTargetPage(n, int(TPageId::TargetSchedule)); });
        connect(row.options, &QPushButton::clicked, this, [this, n] { openTargetPage(n, int(TPageId::TargetOptions)); });
        connect(schedule, &QAction::triggered, this, [this, n] { openTargetPage(n, int(TPageId::TargetSchedule)); });
        connect(options, &QAction::triggered, this, [this, n] { openTargetPage(n, int(TPageId::TargetOptions)); });
        // The toggle action copies a click: it refuses a disabled switch, flips it and calls
        // switchTarget itself.
        connect(toggle, &QAction::triggered, this, [this, n] {
            QCheckBox* box = m_targets[std::size_t(n - 1)].toggle;
            if (!box->isEnabled())
                return;
            box->setChecked(!box->isChecked());
            switchTarget(n, box->isChecked());
        });
        connect(row.toggle, &QCheckBox::customContextMenuRequested, this, [this, n](const QPoint& pos) {
            const TTargetRow& r = m_targets[std::size_t(n - 1)];
            r.menu->popup(r.toggle->mapToGlobal(pos));
        });
    }
    // The empty fourth column takes the extra width, keeping the three used columns at the left.
    grid->setColumnStretch(3, 1);
    outer->addLayout(grid);

    m_start = new QPushButton(u"Auftrag &ausführen"_s);
    m_start->setObjectName(u"btStart"_s);
    m_start->setProperty("cvHotLabel", true);
    outer->addWidget(m_start, 0, Qt::AlignLeft);
    outer->addStretch(1);

    // Notes and run come after the element actions, behind a separator.
    m_menu->addSeparator();
    QAction* notes = m_menu->addAction(u"Notizen"_s);
    notes->setObjectName(u"acNotes"_s);
    QAction* run = m_menu->addAction(u"Auftrag ausführen"_s);
    run->setObjectName(u"acRun"_s);
    connect(notes, &QAction::triggered, this, &TPageEditJob::OpenNotes);
    connect(run, &QAction::triggered, this, &TPageEditJob::run);
    connect(m_notes, &QToolButton::clicked, this, &TPageEditJob::OpenNotes);
    connect(notesLink, &QPushButton::clicked, this, &TPageEditJob::OpenNotes);
    connect(m_start, &QPushButton::clicked, this, &TPageEditJob::run);
}

QString TPageEditJob::Title() const
{
    return PageInfo(TPageId::EditJob).title + JobNameFromPath(m_path);
}

void TPageEditJob::PageShown()
{
    const QString job = Form().OpenJob();
    // Coming back from an element or target page keeps the place in the list.
    if (job != m_path || m_position < 0) {
        // A different job, or no place in the list, rebuilds the list. This happens only when the
        // return path has rfJobList and the job list page exists; otherwise m_position stays -1.
        m_list.clear();
        m_position = -1;
        if (Form().ReturnPath().Test(rfJobList))
            if (const auto* list = dynamic_cast<const TPageJobList*>(Form().Page(TPageId::JobList))) {
                m_list = list->Paths();
                // indexOf gives -1 when the job is not in the list, which disables stepping.
                m_position = int(m_list.indexOf(job));
            }
    }
    m_path = job;
    load();
    Form().RefreshHeader();
    updateArrows();
}

void TPageEditJob::updateArrows()
{
    // Without a place in the list the header arrows are left as they are.
    if (m_position < 0)
        return;
    // E.g. position 0 of three jobs: back is disabled and forward enabled.
    Form().Header().SetArrows(true, m_position > 0, m_position + 1 < m_list.size());
}

void TPageEditJob::Step(int direction)
{
    const int next = m_position + direction;
    // Steps past either end are ignored; e.g. position 2 of three with direction +1 gives next 3,
    // which is refused.
    if (m_position < 0 || next < 0 || next >= m_list.size())
        return;
    m_position = next;
    m_path = m_list[next];
    // The form's open job follows the step, so pages opened next use the new job.
    Form().SetOpenJob(m_path);
    load();
    Form().RefreshHeader();
    updateArrows();
}

void TPageEditJob::load()
{
    // The job file is read afresh on each load.
    const TIniFile job(m_path);
    const QString notes = ReadJobNotes(m_path);
    m_notes->setVisible(!notes.isEmpty());
    m_notes->setToolTip(NotesHint(notes));

    m_hasElement = false;
    for (std::size_t i = 0; i < kElements.size(); ++i) {
        const TElementGroup& group = kElements[i];
        // m_hasElement becomes true as soon as one element is marked.
        const bool marked = !group.section.isEmpty() && !job.ReadSection(group.section).isEmpty();
        m_hasElement = m_hasElement || marked;
        QPushButton* button = m_elements[i];
        button->setProperty("cvMarked", marked);
        button->setText((marked ? u"✓ "_s : QString()) + QString::fromUtf16(group.caption));
        // A button's enabled state depends only on page availability, not on whether the element
        // is marked.
        button->setEnabled(Form().PageAvailable(group.page));
    }
    m_targetsHeading->setEnabled(m_hasElement);

    const TMediaTable& media = Form().MediaTable();
    for (int n = 1; n <= TargetCount; ++n) {
        const TMediaSet& set = media[n];
        TTargetRow& row = m_targets[std::size_t(n - 1)];
        // The switch's signals are blocked while it is filled from the file.
        const QSignalBlocker block(row.toggle);
        row.toggle->setText(targetCaption(set, n));
        row.toggle->setToolTip(targetHint(job, n));
        row.toggle->setAccessibleDescription(row.toggle->toolTip());
        // A target can be switched only when its media set is enabled and the job has an element.
        // It shows checked only when the set is enabled and the target's Enabled key is true,
        // which defaults to false.
        row.toggle->setEnabled(set.enabled && m_hasElement);
        row.toggle->setChecked(set.enabled && job.ReadBool(TargetSection(n), jobkey::Enabled, false));
    }
    updateTargetLinks();
}

void TPageEditJob::updateTargetLinks()
{
    bool anyOn = false;
    for (TTargetRow& row : m_targets) {
        // A target counts as on only when its switch is both enabled and checked.
        const bool on = row.toggle->isEnabled() && row.toggle->isChecked();
        anyOn = anyOn || on;
        row.schedule->setEnabled(on && Form().PageAvailable(TPageId::TargetSchedule));
        row.options->setEnabled(on && Form().PageAvailable(TPageId::TargetOptions));
        // Menu actions are found by their object names.
        const QList<QAction*> actions = row.menu->actions();
        for (QAction* a : actions) {
            if (a->objectName() == u"acSchedule"_s)
                a->setEnabled(on && Form().PageAvailable(TPageId::TargetSchedule));
            else if (a->objectName() == u"acOptions"_s)
                a->setEnabled(on && Form().PageAvailable(TPageId::TargetOptions));
            else if (a->objectName() == u"acToggle"_s) {
                a->setText(row.toggle->isChecked() ? u"Medium als Ziel deaktivieren"_s
                                                   : u"Medium als Ziel aktivieren"_s);
                a->setEnabled(row.toggle->isEnabled());
            }
        }
    }
    // Starting needs at least one element and at least one target on; the menu's run action
    // follows the start button.
    const bool startable = m_hasElement && anyOn;
    m_start->setEnabled(startable);
    for (QAction* a : m_menu->actions())
        if (a->objectName() == u"acRun"_s)
            a->setEnabled(startable);
}

void TPageEditJob::switchTarget(int target, bool on)
{
    // The switch is written to the job file at once. Turning a target on also resets CheckImport
    // from 1 to 0.
    TIniFile job(m_path);
    job.WriteBool(TargetSection(target), jobkey::Enabled, on);
    if (on && job.ReadInteger(jobsec::General, jobkey::CheckImport, 0) == 1)
        job.WriteInteger(jobsec::General, jobkey::CheckImport, 0);
    // If writing fails, the error is shown and load restores the switch from the file.
    if (const IniStatus written = job.UpdateFile(); !written) {
        MessageDisplay().ShowMessageBox(u"Die Einstellung konnte nicht gespeichert werden.\r\n\r\n"_s + written.message);
        load(); // the switch shows the file again
        return;
    }
    updateTargetLinks();
    // Only a successful write flags the jobs as changed.
    Form().SetJobsChanged();
}

// Returns the target last opened from the edit page, or 1 when that page does not exist.
int OpenTargetOf(const TfCVUI5& form)
{
    const auto* page = dynamic_cast<const TPageEditJob*>(form.Page(TPageId::EditJob));
    return page ? page->OpenTarget() : 1;
}

void TPageEditJob::openTargetPage(int target, int page)
{
    const TTargetRow& row = m_targets[std::size_t(target - 1)];
    // The same conditions that enable the links apply here, so menu actions for an inactive target
    // do nothing.
    if (!row.toggle->isEnabled() || !row.toggle->isChecked() || !Form().PageAvailable(TPageId(page)))
        return;
    // The target is stored before the page opens, so that page can read it through OpenTargetOf.
    m_openTarget = target;
    Form().SetOpenJob(m_path);
    Form().OpenPage(TPageId(page));
}

void TPageEditJob::openElementPage(int index)
{
    const TElementGroup& group = kElements[std::size_t(index)];
    if (!Form().PageAvailable(group.page))
        return;
    Form().SetOpenJob(m_path);
    // JobFolders opens through OpenFoldersPage, with true for the drives element.
    if (group.page == TPageId::JobFolders)
        OpenFoldersPage(Form(), group.section == jobsec::Drives);
    else
        Form().OpenPage(group.page);
}

void TPageEditJob::run()
{
    // The menu's run action obeys the same rule as the start button.
    if (!m_start->isEnabled())
        return;
    // The page goes back only when RunJobFromWindow reports true.
    if (RunJobFromWindow(Form(), m_path))
        Form().Back();
}

void TPageEditJob::OpenNotes()
{
    // The dialog deletes itself on close. Accepting it reloads the notes so the icon and tool tip
    // match the saved text.
    auto* notes = new TfNotes(m_path, this);
    notes->setAttribute(Qt::WA_DeleteOnClose);
    connect(notes, &QDialog::accepted, this, [this] {
        const QString text = ReadJobNotes(m_path);
        m_notes->setVisible(!text.isEmpty());
        m_notes->setToolTip(NotesHint(text));
    });
    notes->open();
}

void TPageEditJob::contextMenuEvent(QContextMenuEvent* event)
{
    // The page menu opens wherever the context menu is requested on the page.
    m_menu->popup(event->globalPos());
}

} // namespace cv::manager
