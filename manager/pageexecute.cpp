/*
 * Builds the page that runs jobs now: a checkable job list filtered by category, a count of
 * checked jobs, a shutdown choice, and links for running, checking all, inverting and checking the
 * recommended jobs. m_check drives the recommendation. CheckRecommended starts it, waits in a
 * local event loop until Finished, and then checks the jobs whose names it returned. While the
 * check runs, link clicks beep, the event filter swallows mouse and key input to the list,
 * PageShown leaves the page untouched, and the count label keeps its running text. Running hands
 * the checked paths to RunCheckedJobs and then closes the form or goes back.
 */
#include "manager/pageexecute.h"

#include "jobmodel/jobenums.h"
#include "jobmodel/spooler.h"
#include "manager/joblistartwork.h"
#include "manager/mainform.h"
#include "manager/model/executelist.h"
#include "manager/model/joblist.h"
#include "manager/pagetargetoptions.h"
#include "manager/services.h"
#include "manager/settingspage.h"
#include "platform/clock.h"
#include "platform/wait.h"
#include "support/messagedisplay.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TPageExecute::TPageExecute(TfCVUI5& form) : TManagerPage(form, TPageId::Execute)
{
    m_check = new TAdvisorCheck(form.Core(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* question = MakeQuestionLabel(u"Welche Backup-Aufträge sollen jetzt ausgeführt werden?"_s);
    layout->addWidget(question);
    m_jobs = new QListWidget;
    m_jobs->setObjectName(u"lvJobs"_s);
    m_jobs->setAccessibleName(u"Aufträge"_s);
    m_jobs->setIconSize(QSize(32, 32));
    // The filter is installed on both the viewport and the list because clicks arrive at the
    // viewport and keys at the list.
    m_jobs->viewport()->installEventFilter(this);
    m_jobs->installEventFilter(this);
    question->setBuddy(m_jobs);
    layout->addWidget(m_jobs, 1);

    auto* row = new QHBoxLayout;
    m_categoryLink = MakeLink(u"Alle Kategorien"_s, u"lnCategory"_s, u"Kategorie"_s);
    m_count = new QLabel;
    m_count->setObjectName(u"lbCount"_s);
    row->addWidget(m_categoryLink);
    row->addStretch(1);
    row->addWidget(m_count);
    layout->addLayout(row);

    layout->addWidget(
        MakeQuestionLabel(u"Soll der Computer anschließend automatisch heruntergefahren werden?"_s));
    m_shutdownNo = new QRadioButton(u"&nein"_s);
    m_shutdownNo->setObjectName(u"rbShutdownNo"_s);
    m_shutdownYes = new QRadioButton(u"&ja, Computer nach Abschluss der Datensicherung herunterfahren"_s);
    m_shutdownYes->setObjectName(u"rbShutdownYes"_s);
    auto* group = new QButtonGroup(this);
    group->addButton(m_shutdownNo);
    group->addButton(m_shutdownYes);
    layout->addWidget(m_shutdownNo);
    layout->addWidget(m_shutdownYes);

    auto* links = new QHBoxLayout;
    auto* run = MakeLink(u"Markierte Aufträge &ausführen"_s, u"lnRun"_s, u"Markierte Aufträge ausführen"_s);
    auto* all = MakeLink(u"Alle aus&wählen"_s, u"lnAll"_s, u"Alle auswählen"_s);
    auto* invert = MakeLink(u"Auswahl &umkehren"_s, u"lnInvert"_s, u"Auswahl umkehren"_s);
    auto* recommended = MakeLink(u"&Empfohlene Aufträge"_s, u"lnRecommended"_s, u"Empfohlene Aufträge"_s);
    for (QPushButton* b : {run, all, invert, recommended})
        links->addWidget(b);
    links->addStretch(1);
    layout->addLayout(links);

    // Each check toggle updates the count. fill and setAllChecks block this signal and update the
    // count once at the end.
    connect(m_jobs, &QListWidget::itemChanged, this, [this] { updateCount(); });
    connect(m_categoryLink, &QPushButton::clicked, this, [this] {
        if (!refuseWhileChecking())
            showCategoryMenu();
    });
    connect(run, &QPushButton::clicked, this, [this] {
        if (!refuseWhileChecking())
            RunChecked();
    });
    connect(all, &QPushButton::clicked, this, [this] {
        // setAllChecks(false) checks every row, and setAllChecks(true) inverts each row.
        if (!refuseWhileChecking())
            setAllChecks(false);
    });
    connect(invert, &QPushButton::clicked, this, [this] {
        if (!refuseWhileChecking())
            setAllChecks(true);
    });
    connect(recommended, &QPushButton::clicked, this, [this] {
        if (!refuseWhileChecking())
            CheckRecommended();
    });
}

TPageExecute::~TPageExecute() = default;

bool TPageExecute::CheckRunning() const
{
    return m_check->Running();
}

bool TPageExecute::refuseWhileChecking()
{
    if (!m_check->Running())
        return false;
    Form().Services().Beep();
    return true;
}

bool TPageExecute::eventFilter(QObject* watched, QEvent* event)
{
    const bool input = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::KeyPress;
    // Returning true swallows the event, so the check states cannot change while a check runs.
    if (input && m_check->Running() && (watched == m_jobs || watched == m_jobs->viewport())) {
        Form().Services().Beep();
        return true;
    }
    return TManagerPage::eventFilter(watched, event);
}

void TPageExecute::PageShown()
{
    // A running check leaves the list and the shutdown choice untouched when the page is shown
    // again.
    if (m_check->Running())
        return;
    // Otherwise each showing resets to no shutdown and all categories, which refills the list with
    // every row unchecked.
    m_shutdownNo->setChecked(true);
    ChooseCategory(-1);
}

void TPageExecute::Notice(int code)
{
    // Code 26 tells a running check that it was answered. Other codes, and a code 26 with no
    // running check, are ignored.
    if (code == 26 && m_check->Running())
        m_check->Answered();
}

void TPageExecute::ChooseCategory(int category)
{
    m_category = category;
    // A negative category means all categories. Otherwise the link shows the chosen category's
    // name.
    m_categoryLink->setText(category < 0 ? u"Alle Kategorien"_s : CategoryName(category));
    fill();
}

void TPageExecute::fill()
{
    const QList<TJobItemInfo> items =
        FillJobList(Form().Startup().jobFolder, Form().MediaTable(), TJobFilter{m_category, QString()});
    // Blocking signals keeps itemChanged from firing for each row while the list is rebuilt.
    const QSignalBlocker block(m_jobs);
    m_jobs->clear();
    const qreal ratio = devicePixelRatioF();
    for (const TJobItemInfo& item : items) {
        const TJobSubText sub = JobSubText(item);
        // The row text has two lines: the job name, then the two parts of JobSubText joined by a
        // space.
        auto* row = new QListWidgetItem(item.name + u'\n' + sub.first + u' ' + sub.second, m_jobs);
        row->setIcon(CategoryPicture(item.category, 32, ratio, item.Marked()));
        // The job path is kept in UserRole, where checkedJobs and CheckRecommended read it back.
        row->setData(Qt::UserRole, item.path);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
    updateCount();
}

QStringList TPageExecute::checkedJobs() const
{
    QStringList jobs;
    for (int i = 0; i < m_jobs->count(); ++i)
        if (m_jobs->item(i)->checkState() == Qt::Checked)
            jobs.append(m_jobs->item(i)->data(Qt::UserRole).toString());
    return jobs;
}

void TPageExecute::updateCount()
{
    // While a check runs, the label keeps the running text set by CheckRecommended.
    if (!m_check->Running())
        m_count->setText(SelectionCountText(int(checkedJobs().size())));
}

void TPageExecute::setAllChecks(bool invert)
{
    const QSignalBlocker block(m_jobs);
    for (int i = 0; i < m_jobs->count(); ++i) {
        QListWidgetItem* item = m_jobs->item(i);
        // For example, with invert, the rows Checked and Unchecked become Unchecked and Checked.
        // Without invert, both become Checked.
        const bool on = invert ? item->checkState() != Qt::Checked : true;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    updateCount();
}

void TPageExecute::showCategoryMenu()
{
    QMenu menu(this);
    menu.setObjectName(u"mnCategory"_s);
    menu.addAction(u"Alle Kategorien"_s, this, [this] { ChooseCategory(-1); });
    menu.addSeparator();
    for (int c = 0; c < CategoryCount; ++c)
        menu.addAction(CategoryName(c), this, [this, c] { ChooseCategory(c); });
    // The menu opens under the link's bottom-left corner, and exec blocks until an item is chosen
    // or the menu is dismissed.
    menu.exec(m_categoryLink->mapToGlobal(QPoint(0, m_categoryLink->height())));
}

void TPageExecute::RunChecked()
{
    const bool shutdown = m_shutdownYes->isChecked();
    const TRunJobServices services{Form().Notifier(), MessageDisplay(),
                                   [](int milliseconds) { platform::pumpWait(milliseconds); },
                                   [] { return platform::Clock::current().now(); }};
    // The finishing callback hides the form only when a shutdown was chosen. RunCheckedJobs
    // decides when it is called.
    RunCheckedJobs(Form().Core(), checkedJobs(), shutdown, services, [this, shutdown] {
        if (shutdown)
            Form().hide();
    });
    // Once RunCheckedJobs returns, a chosen shutdown closes the main form. Otherwise the page goes
    // back.
    if (shutdown)
        Form().close();
    else
        Form().Back();
}

void TPageExecute::CheckRecommended()
{
    {
        // The scoped blocker unchecks all rows without an itemChanged signal for each row.
        const QSignalBlocker block(m_jobs);
        for (int i = 0; i < m_jobs->count(); ++i)
            m_jobs->item(i)->setCheckState(Qt::Unchecked);
    }
    m_count->setText(CheckRunningText());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The local loop keeps this call waiting, while the window still handles events, until
    // Finished quits it.
    QEventLoop wait;
    connect(m_check, &TAdvisorCheck::Finished, &wait, &QEventLoop::quit);
    m_check->Start(m_category);
    // The loop is entered only if the check is still running after Start.
    if (m_check->Running())
        wait.exec();
    QApplication::restoreOverrideCursor();

    const QStringList recommended = m_check->TakeRecommendedJobs();
    const QSignalBlocker block(m_jobs);
    int first = -1;
    for (int i = 0; i < m_jobs->count(); ++i) {
        QListWidgetItem* item = m_jobs->item(i);
        // Rows are matched by the job name taken from the path, so every row with a recommended
        // name is checked.
        const bool on = recommended.contains(JobNameFromPath(item->data(Qt::UserRole).toString()));
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        if (on && first < 0)
            first = i;
    }
    // The first recommended row becomes the current row. If none is recommended, the current row
    // is left as it was.
    if (first >= 0)
        m_jobs->setCurrentRow(first);
    updateCount();
}

} // namespace cv::manager
