/*
 * Runs the restore of the open session's selection. PageShown describes the archive and selection
 * and shows either three exclusive places for a single file or three independent options for
 * several files, and Options turns those controls into restore options. StartRestore runs the
 * session's restore under the window's busy state, with a throttled progress bar and an opener for
 * temporarily restored files, then records the temporary folder and picks the next page from the
 * outcome. Two file-scope variables let tests change the repaint interval and watch each repaint.
 */
#include "manager/pagerestorestart.h"

#include "manager/mainform.h"
#include "manager/pagerestore.h"
#include "manager/services.h"
#include "platform/paths.h"
#include "restore/restoresession.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Shared by every progress object; set only through SetProgressSeam.
int g_repaintInterval = 50;
std::function<void(int, int)> g_painted;

// Progress on the bar, repainted at most every 50 ms; Esc (the frame's
// cancel flag) stops after the current file.
class TPageProgress final : public TRestoreProgress
{
public:
    // Holds references only: the bar and the cancel flag must outlive this object, as they do
    // inside StartRestore's block.
    TPageProgress(QProgressBar& bar, const std::atomic_bool& cancel) : m_bar(bar), m_cancel(cancel)
    {
        m_clock.start();
    }
    void Step(int done, int total, const QString&) override
    {
        // Throttles repaints: with 50 ms, a step at 20 ms is skipped, one at 55 ms paints and
        // restarts the clock; the last step always paints, so the bar ends full.
        if (done != total && m_clock.elapsed() < g_repaintInterval)
            return;
        m_clock.restart();
        m_bar.setMaximum(total);
        m_bar.setValue(done);
        // Lets the bar repaint and the window handle Esc while the restore runs on this thread.
        QApplication::processEvents();
        if (g_painted)
            g_painted(done, total);
    }
    // Read by the session between files, so a cancel takes effect after the current file.
    bool Cancelled() override { return m_cancel.load(); }

private:
    QProgressBar& m_bar;
    const std::atomic_bool& m_cancel;
    QElapsedTimer m_clock;
};

// "Temporary and open" opens with the frame's open action.
class TFrameOpener final : public TFileOpener
{
public:
    explicit TFrameOpener(TManagerServices& services) : m_services(services) {}
    bool Open(const QString& native) override
    {
        // An empty Windows form falls back to the native path unchanged.
        const QString windows = platform::toWindowsPath(native);
        return m_services.OpenDocument(windows.isEmpty() ? native : windows);
    }

private:
    TManagerServices& m_services;
};

} // namespace

TPageRestoreStart::TPageRestoreStart(TfCVUI5& form) : TManagerPage(form, TPageId::RestoreStart)
{
    m_archive = new QLabel;
    m_archive->setObjectName(u"lbRestoreArchive"_s);
    m_archive->setWordWrap(true);
    m_date = new QLabel;
    m_date->setObjectName(u"lbRestoreDate"_s);
    m_count = new QLabel;
    m_count->setObjectName(u"lbRestoreAmount"_s);
    m_count->setWordWrap(true);

    // Captions for single mode, where index 0..2 matches the places in Options.
    const QStringList singleTexts{u"Vorhandene Dateiversion durch die gesicherte Version &ersetzen"_s,
                                  u"Gesicherte Dateiversion nur &temporär wiederherstellen und öffnen"_s,
                                  u"Gesicherte Dateiversion auf dem &Desktop wiederherstellen"_s};
    // Captions for several files; each checkbox is read independently in Options.
    const QStringList severalTexts{u"Nur &gelöschte bzw. nicht vorhandene Dateien wiederherstellen"_s,
                                   u"Ersetzen vorhandener Dateien manuell &bestätigen"_s,
                                   u"Dateien in einem &Ordner auf dem Desktop wiederherstellen"_s};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(m_archive);
    layout->addWidget(m_date);
    layout->addWidget(m_count);
    layout->addSpacing(12);
    // Button ids 0..2 are what checkedId returns and Options maps to a place.
    m_radioGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(singleTexts.at(i));
        radio->setObjectName(u"rbRestoreOption"_s + QString::number(i + 1));
        m_radioGroup->addButton(radio, i);
        m_radios.append(radio);
        layout->addWidget(radio);
    }
    for (int i = 0; i < 3; ++i) {
        auto* check = new QCheckBox(severalTexts.at(i));
        check->setObjectName(u"cbRestoreOption"_s + QString::number(i + 1));
        m_checks.append(check);
        layout->addWidget(check);
    }
    layout->addStretch(1);
    m_progress = new QProgressBar;
    m_progress->setObjectName(u"pbRestore"_s);
    m_progress->setAccessibleName(u"Fortschritt"_s);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_start = new QPushButton(u"&Start"_s);
    m_start->setObjectName(u"hlRestoreStart"_s);
    m_start->setAccessibleName(u"Start"_s);
    m_start->setProperty("cvHotLabel", true);
    connect(m_start, &QPushButton::clicked, this, &TPageRestoreStart::StartRestore);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_start);
    layout->addLayout(bottom);
}

// Changes the throttle and repaint callback for all later restores in the process.
void TPageRestoreStart::SetProgressSeam(int intervalMs, std::function<void(int done, int total)> painted)
{
    g_repaintInterval = intervalMs;
    g_painted = std::move(painted);
}

TRestoreSession* TPageRestoreStart::session() const
{
    return TPageRestore::SessionOf(Form());
}

QString TPageRestoreStart::Title() const
{
    return TPageRestore::ArchiveTitle(Form(), TManagerPage::Title());
}

void TPageRestoreStart::PageShown()
{
    const TRestoreSession* s = session();
    if (!s || !s->IsOpen())
        return;
    const TRestoreHeader& h = s->Header();
    m_archive->setText(h.archiveName + u" auf Medium '"_s + h.mediaName + u"'"_s);
    const QLocale locale;
    // An invalid archive date leaves the label empty rather than showing a bogus time.
    m_date->setText(h.date.isValid() ? locale.toString(h.date.date(), QLocale::ShortFormat) + u' ' +
                                           locale.toString(h.date.time(), QLocale::ShortFormat)
                                     : QString());
    const int total = int(s->Entries().size());
    const int selected = s->SelectedCount();
    // Single mode shows only the file name; otherwise "Alle n" when everything is selected, else
    // "k von n".
    if (s->SingleMode())
        m_count->setText(s->SingleFile().mid(s->SingleFile().lastIndexOf(u'\\') + 1));
    else if (selected == total)
        m_count->setText(u"Alle "_s + QString::number(total) + u" archivierte Dateien"_s);
    else
        m_count->setText(QString::number(selected) + u" von "_s + QString::number(total) +
                         u" archivierten Dateien"_s);

    const bool single = s->SingleMode();
    for (QAbstractButton* b : std::as_const(m_radios))
        b->setVisible(single);
    for (QAbstractButton* b : std::as_const(m_checks)) {
        b->setVisible(!single);
        // Options start unchecked on every show, so each run begins from the plain restore to the
        // saved path.
        b->setChecked(false);
    }
    if (single) {
        m_radios.at(0)->setChecked(true);
        // Onto the desktop makes no sense for a file whose folder is the desktop.
        const QString folder = s->SingleFile().left(s->SingleFile().lastIndexOf(u'\\') + 1);
        const QString desktop = s->Environment().desktopFolder;
        // Compares case-insensitively with the trailing backslash kept: "C:\Data\a.txt" yields
        // "C:\Data\".
        m_radios.at(2)->setEnabled(folder.compare(desktop, Qt::CaseInsensitive) != 0);
    }
    m_progress->setValue(0);
    (single ? m_radios.at(0) : m_checks.at(0))->setFocus();
}

TRestoreOptions TPageRestoreStart::Options() const
{
    TRestoreOptions o;
    const TRestoreSession* s = session();
    if (s && s->SingleMode()) {
        static const TRestorePlace places[] = {TRestorePlace::SavedPath, TRestorePlace::Temporary,
                                               TRestorePlace::Desktop};
        // qBound maps a checkedId of -1 (no button checked) to 0, the saved path.
        o.place = places[qBound(0, m_radioGroup->checkedId(), 2)];
        return o;
    }
    // With the desktop folder chosen, only-missing is dropped: both boxes checked give onlyMissing
    // false and place DesktopFolder.
    o.onlyMissing = m_checks.at(0)->isChecked() && !m_checks.at(2)->isChecked();
    o.confirm = m_checks.at(1)->isChecked();
    o.place = m_checks.at(2)->isChecked() ? TRestorePlace::DesktopFolder : TRestorePlace::SavedPath;
    return o;
}

void TPageRestoreStart::StartRestore()
{
    TRestoreSession* s = session();
    // A second start while the window is busy is refused with a beep.
    if (!s || !s->IsOpen() || Form().IsBusy()) {
        Form().Services().Beep();
        return;
    }
    const TRestoreOptions options = Options();
    TRestoreRun run;
    {
        // The busy guard is declared first, so it outlives the progress object that holds a
        // reference to its cancel flag.
        TfCVUI5::TBusy busy(Form());
        m_start->setEnabled(false);
        TPageProgress progress(*m_progress, busy.Cancel());
        TFrameOpener opener(Form().Services());
        run = s->StartRestore(options, &progress, &opener);
        // Re-enabled before the busy state ends; the block's scope then releases busy.
        m_start->setEnabled(true);
    }
    // The opened file must outlive the session: its folder goes at exit.
    if (options.place == TRestorePlace::Temporary) {
        // Taken before the status switch, so its early returns cannot skip recording the folder.
        const QString folder = s->TakeTemporaryFolder();
        if (!folder.isEmpty())
            Form().TempFolders().Record(platform::toWindowsPath(folder));
    }
    // Cancelled password or empty selection give a beep; wrong password or no open archive return
    // quietly and stay on the page.
    switch (run.status) {
    case TRestoreStatus::PasswordCancelled:
    case TRestoreStatus::NothingSelected:
        Form().Services().Beep();
        return;
    case TRestoreStatus::WrongPassword:
    case TRestoreStatus::NotOpen:
        return;
    default:
        break;
    }
    // Any failed file shows the report; a fully done run goes back; other outcomes leave the page
    // open.
    if (run.failed > 0)
        Form().OpenPage(TPageId::RestoreReport);
    else if (run.status == TRestoreStatus::Done)
        Form().Back();
}

} // namespace cv::manager
