/*
 * Shows the open job's options (name, category, three switches) above a paged list of the files
 * the job would save, or of the exclusions that result from it. loadOptions copies the job's
 * stored options into the widgets with m_loadingOptions set, so that these changes do not mark the
 * form dirty. Edits by the user do mark it dirty, and SaveOptions writes them back, following a
 * rename of the job. List collects the files while the form is busy, then fills TOverviewListModel
 * and m_total. After every change to the model, showPages and showCount update the page combo, the
 * −/+ buttons and the count label. The context menu opens, exports, deletes or excludes files, and
 * each exclusion relists the files to save.
 */
#include "manager/pagejoboverview.h"

#include "jobmodel/jobenums.h"
#include "jobmodel/launch.h"
#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/model/desktoplauncher.h"
#include "manager/model/joboptions.h"
#include "manager/model/overview.h"
#include "manager/overviewlistmodel.h"
#include "manager/services.h"
#include "manager/settingspage.h"
#include "platform/paths.h"
#include "platform/specialfolders.h"
#include "support/apppaths.h"
#include "support/comnutil.h"
#include "support/messagedisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

// A function-local static holds the save dialog in use, starting as the Qt file dialog.
// SetSaveFileAsker replaces it for the whole process, and exportList always calls whichever asker
// was set last.
TSaveFileAsker& saveFileAsker()
{
    static TSaveFileAsker asker = [](QWidget* parent, const QString& caption, const QString& proposed,
                                     const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
    };
    return asker;
}

// Opens exported documents under the Windows form of the path when platform::toWindowsPath gives
// one, and under the native path when it returns empty.
QString documentPath(const QString& nativePath)
{
    const QString windows = platform::toWindowsPath(nativePath);
    return windows.isEmpty() ? nativePath : windows;
}

} // namespace

void SetSaveFileAsker(TSaveFileAsker asker)
{
    saveFileAsker() = std::move(asker);
}

TPageJobOverview::TPageJobOverview(TfCVUI5& form) : TManagerPage(form, TPageId::JobOverview)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addLayout(buildOptions());
    layout->addSpacing(8);
    auto* top = new QHBoxLayout;
    m_show = new QPushButton(u"&Anzeigen"_s);
    m_show->setObjectName(u"btShow"_s);
    // The filter records whether Ctrl was held on the release or key press that triggers the click
    // below, so a Ctrl+Space press counts as well as a Ctrl+click.
    m_show->installEventFilter(this);
    auto* showIncluded = new QAction(u"Zu sichernde Elemente"_s, this);
    showIncluded->setObjectName(u"actShowIncluded"_s);
    auto* showExcluded = new QAction(u"Resultierende Ausschlüsse"_s, this);
    showExcluded->setObjectName(u"actShowExcluded"_s);
    connect(showIncluded, &QAction::triggered, this, [this] { List(false); });
    connect(showExcluded, &QAction::triggered, this, [this] { List(true); });
    connect(m_show, &QPushButton::clicked, this, [this, showIncluded, showExcluded] {
        // Ctrl opens the job file in the text editor instead of the menu. The flag is reset here
        // so that the next plain click shows the menu again.
        const bool ctrl = m_ctrlClick || (QApplication::keyboardModifiers() & Qt::ControlModifier);
        m_ctrlClick = false;
        if (ctrl) {
            Form().Services().EditText(Form().OpenJob());
            return;
        }
        QMenu menu(this);
        menu.addAction(showIncluded);
        menu.addAction(showExcluded);
        // The menu opens at the button's lower left corner, directly under it.
        menu.exec(m_show->mapToGlobal(QPoint(0, m_show->height())));
    });
    top->addWidget(m_show);
    top->addStretch(1);
    auto* pageLabel = new QLabel(u"&Seite:"_s);
    m_page = new QComboBox;
    m_page->setObjectName(u"cbPage"_s);
    m_page->setAccessibleName(u"Seite"_s);
    m_page->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pageLabel->setBuddy(m_page);
    m_prev = new QPushButton(u"−"_s);
    m_prev->setObjectName(u"btPagePrev"_s);
    m_prev->setAccessibleName(u"Vorige Seite"_s);
    m_next = new QPushButton(u"+"_s);
    m_next->setObjectName(u"btPageNext"_s);
    m_next->setAccessibleName(u"Nächste Seite"_s);
    for (QPushButton* b : {m_prev, m_next})
        b->setFixedWidth(b->sizeHint().height() * 3 / 2);
    top->addWidget(pageLabel);
    top->addWidget(m_page);
    top->addWidget(m_prev);
    top->addWidget(m_next);
    layout->addLayout(top);

    m_model = new TOverviewListModel(this);
    m_view = new QTreeView;
    m_view->setObjectName(u"lvOverview"_s);
    m_view->setAccessibleName(u"Elemente"_s);
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSortingEnabled(true);
    m_view->header()->setSortIndicator(0, Qt::AscendingOrder);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setColumnWidth(0, 260);
    m_view->setColumnWidth(1, 320);
    m_view->setColumnWidth(2, 100);
    layout->addWidget(m_view, 1);

    auto* bottom = new QHBoxLayout;
    m_count = new QLabel;
    m_count->setObjectName(u"lbCount"_s);
    bottom->addWidget(m_count, 1);
    auto* estimate = new QPushButton(u"S&peicherplatzbedarf"_s);
    estimate->setObjectName(u"lnEstimate"_s);
    estimate->setProperty("cvHotLabel", true);
    bottom->addWidget(estimate);
    layout->addLayout(bottom);

    // activated is emitted only when the user picks an entry. The setCurrentIndex in showPages
    // therefore does not call back into this slot.
    connect(m_page, &QComboBox::activated, this, [this](int page) {
        m_model->ShowPage(page);
        showPages();
    });
    // showPages disables −/+ on the first and last page, so these steps are only offered while a
    // neighbouring page exists.
    connect(m_prev, &QPushButton::clicked, this, [this] {
        m_model->ShowPage(m_model->Page() - 1);
        showPages();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        m_model->ShowPage(m_model->Page() + 1);
        showPages();
    });
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // FileAt turns a row of the view into an index into Files(). A negative result means the
        // row has no file, and it opens nothing.
        const qsizetype file = m_model->FileAt(index.row());
        if (file >= 0)
            Form().Services().OpenDocument(m_model->Files().at(file).path);
    });
    connect(m_view, &QTreeView::customContextMenuRequested, this, &TPageJobOverview::showMenu);
    connect(estimate, &QPushButton::clicked, this, [this] { Form().OpenPage(TPageId::SpaceOverview); });
    // Brings the page combo, the buttons and the count label in line with the still empty model
    // before anything is listed.
    showPages();
    showCount();
}

QString TPageJobOverview::Title() const
{
    return PageInfo(Id()).title + JobNameFromPath(Form().OpenJob());
}

void TPageJobOverview::PageShown()
{
    // Coming back from the import or the space page keeps unsaved options.
    if (Form().OpenJob() != m_optionsJob || !Form().IsDirty())
        loadOptions();
    Form().RefreshHeader();
}

QLayout* TPageJobOverview::buildOptions()
{
    // Builds the options form and connects its widgets. Only changes made by the user mark the
    // form dirty.
    auto* form = new QFormLayout;
    m_name = new QLineEdit;
    m_name->setObjectName(u"edName"_s);
    m_name->setAccessibleName(u"Bezeichnung"_s);
    m_name->setMaxLength(JobNameMaxLength);
    auto* nameLabel = new QLabel(u"&Bezeichnung:"_s);
    nameLabel->setBuddy(m_name);
    m_category = new QComboBox;
    m_category->setObjectName(u"cbCategory"_s);
    m_category->setAccessibleName(u"Kategorie"_s);
    m_category->addItems(CategoryNames());
    auto* categoryLabel = new QLabel(u"&Kategorie:"_s);
    categoryLabel->setBuddy(m_category);
    auto* row = new QHBoxLayout;
    row->addWidget(m_name, 2);
    row->addSpacing(12);
    row->addWidget(categoryLabel);
    row->addWidget(m_category, 1);
    form->addRow(nameLabel, row);

    auto makeSwitch = [this](const QString& text, const QString& name) {
        auto* box = new QCheckBox(text);
        box->setObjectName(name);
        // Checkboxes also toggle when loadOptions sets them, so the m_loadingOptions guard keeps
        // loading from marking the form dirty.
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!m_loadingOptions)
                Form().SetDirty(true);
        });
        return box;
    };
    m_ignoreAdvisor =
        makeSwitch(u"Auftrag beim Prüfen von empfohlenen Datensicherungen vollständig &ignorieren"_s,
                   u"chIgnoreAdvisor"_s);
    m_ignoreExclusions =
        makeSwitch(u"&Globale Ausschlussliste für diesen Auftrag ignorieren"_s, u"chIgnoreExclusions"_s);
    m_noFileReport =
        makeSwitch(u"Protokollierung für den Backup-&Report deaktivieren"_s, u"chNoFileReport"_s);
    auto* switches = new QVBoxLayout;
    for (QCheckBox* box : {m_ignoreAdvisor, m_ignoreExclusions, m_noFileReport})
        switches->addWidget(box);
    form->addRow(new QLabel(u"Optionen:"_s), switches);

    auto* links = new QHBoxLayout;
    auto* save = MakeLink(u"Einstellungen &speichern"_s, u"lnSaveOptions"_s, u"Einstellungen speichern"_s);
    auto* import = MakeLink(u"Konfiguration i&mportieren"_s, u"lnImport"_s, u"Konfiguration importieren"_s);
    auto* launcher = MakeLink(u"&Desktop-Startverknüpfung"_s, u"lnLauncher"_s, u"Desktop-Startverknüpfung"_s);
    links->addWidget(save);
    links->addWidget(import);
    links->addWidget(launcher);
    links->addStretch(1);
    form->addRow(QString(), links);

    // textEdited is emitted only for user typing, not for setText in loadOptions, so no guard is
    // needed here.
    connect(m_name, &QLineEdit::textEdited, this, [this] { Form().SetDirty(true); });
    // currentIndexChanged is also emitted by setCurrentIndex in loadOptions, hence the guard.
    connect(m_category, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loadingOptions)
            Form().SetDirty(true);
    });
    connect(save, &QPushButton::clicked, this,
            [this] { Form().SaveAndBack([this] { return SaveOptions(); }); });
    connect(import, &QPushButton::clicked, this, [this] {
        // When the import page is not available, the link only beeps.
        if (Form().PageAvailable(TPageId::JobImport))
            Form().OpenPage(TPageId::JobImport);
        else
            Form().Services().Beep();
    });
    connect(launcher, &QPushButton::clicked, this, [this] { CreateLauncher(); });
    return form;
}

void TPageJobOverview::loadOptions()
{
    m_loadingOptions = true;
    // The job whose options are shown is remembered, so PageShown can tell whether another job has
    // been opened since.
    m_optionsJob = Form().OpenJob();
    const TJobOptions options = ReadJobOptions(m_optionsJob);
    m_name->setText(options.name);
    // Keeps the stored category unchanged for SaveJobOptions, even when it is out of range. The
    // combo shows CategoryOther in that case; a stored 99, for example, is kept as 99 while the
    // combo shows CategoryOther.
    m_categoryOnOpening = options.category;
    m_category->setCurrentIndex(options.category >= 0 && options.category < CategoryCount ? options.category
                                                                                          : CategoryOther);
    m_ignoreAdvisor->setChecked(options.ignoreAdvisor);
    m_ignoreExclusions->setChecked(options.ignoreExclusions);
    m_noFileReport->setChecked(options.noFileReport);
    m_loadingOptions = false;
    // The freshly loaded options match the file, so the form starts clean.
    Form().SetDirty(false);
}

bool TPageJobOverview::SaveOptions()
{
    TJobOptions options;
    options.name = m_name->text();
    options.category = m_category->currentIndex();
    options.ignoreAdvisor = m_ignoreAdvisor->isChecked();
    options.ignoreExclusions = m_ignoreExclusions->isChecked();
    options.noFileReport = m_noFileReport->isChecked();
    const TSaveOptionsOutcome out =
        SaveJobOptions(Form().Core(), m_optionsJob, m_categoryOnOpening, options, MessageDisplay());
    switch (out.result) {
    case TSaveOptionsResult::Saved:
        break;
    case TSaveOptionsResult::InvalidName:
        Form().Services().Beep();
        m_name->setFocus();
        return false;
    case TSaveOptionsResult::Failed:
        MessageDisplay().ShowMessageBox(u"Die Einstellungen konnten nicht gespeichert werden: "_s +
                                        out.message);
        return false;
    // Stopped and Queued return false without a message, so the caller treats these outcomes as
    // not saved.
    case TSaveOptionsResult::Stopped:
    case TSaveOptionsResult::Queued:
        return false;
    }
    // After a rename, both this page and the form follow the new path. m_optionsJob then still
    // equals OpenJob(), and PageShown does not reload the options.
    if (out.renamed) {
        m_optionsJob = out.jobPath;
        Form().SetOpenJob(out.jobPath);
    }
    // The saved category becomes the starting category for the next save.
    m_categoryOnOpening = options.category;
    Form().SetJobsChanged();
    return true;
}

void TPageJobOverview::CreateLauncher()
{
    QString error;
    const QString desktop = platform::specialFolderNative(platform::SpecialFolder::Desktop);
    // The launcher goes into the desktop folder and is named after the open job. One message box
    // reports either success or the error text.
    if (WriteDesktopLauncher(desktop, JobNameFromPath(Form().OpenJob()), ProgramFolder(), &error))
        MessageDisplay().ShowMessageBox(LauncherCreatedText());
    else
        MessageDisplay().ShowMessageBox(error);
}

bool TPageJobOverview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_show && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress))
        m_ctrlClick = static_cast<QInputEvent*>(event)->modifiers() & Qt::ControlModifier;
    return TManagerPage::eventFilter(watched, event);
}

void TPageJobOverview::List(bool exclusions)
{
    TCollectResult result;
    bool finished = false;
    // The model and total are cleared and shown before collecting starts. A cancelled run
    // therefore leaves an empty list, not the previous one.
    m_model->SetFiles({}, exclusions);
    m_total = 0;
    showPages();
    showCount();
    {
        // The busy scope lasts only for the collection. The page is disabled meanwhile, and
        // busy.Cancel() is handed to CollectFiles as its cancel hook, so stopping the busy state
        // stops the collection.
        TfCVUI5::TBusy busy(Form());
        setEnabled(false);
        TCollectHooks hooks;
        hooks.cancel = &busy.Cancel();
        // The exclusions flag chooses between cmExclusions and cmOverview, so one routine collects
        // both lists.
        finished = CollectFiles(Form().OpenJob(), exclusions ? cmExclusions : cmOverview, result, {}, hooks);
        setEnabled(true);
    }
    if (!finished) {
        MessageDisplay().ShowMessageBox(u"Die Auflistung der Elemente wurde abgebrochen."_s);
        return;
    }
    // m_total is only set from a finished run. It stays 0 after a cancel.
    m_total = result.totalSize;
    m_model->SetFiles(std::move(result.files), exclusions);
    showPages();
    showCount();
    m_view->setFocus();
}

void TPageJobOverview::showPages()
{
    const int pages = m_model->PageCount();
    // The combo entries are rebuilt only when the page count changes. With 3 pages they are "Seite
    // 1" to "Seite 3". On page 0, − is disabled; on page 2, + is disabled, because 2 + 1 < 3 is
    // false.
    if (m_page->count() != pages) {
        m_page->clear();
        for (int p = 1; p <= pages; ++p)
            m_page->addItem(u"Seite "_s + QString::number(p));
    }
    m_page->setCurrentIndex(m_model->Page());
    m_prev->setEnabled(m_model->Page() > 0);
    m_next->setEnabled(m_model->Page() + 1 < pages);
}

void TPageJobOverview::showCount()
{
    // The count uses the locale's number format. The total size is appended only for the files to
    // save, not for the exclusion list.
    QString text = QLocale().toString(m_model->Files().size()) + u" Element(e)"_s;
    if (!m_model->Excluded())
        text += u", "_s + FormatSize(m_total);
    m_count->setText(text);
}

QStringList TPageJobOverview::selectedFiles() const
{
    QStringList out;
    // selectedRows yields one index per selected row. Rows that FileAt cannot map to a file are
    // skipped.
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
        const qsizetype file = m_model->FileAt(index.row());
        if (file >= 0)
            out.append(m_model->Files().at(file).path);
    }
    return out;
}

void TPageJobOverview::afterExclusion(bool ok, const QString& message)
{
    if (!ok)
        MessageDisplay().ShowMessageBox(u"Der Ausschluss konnte nicht gespeichert werden: "_s + message);
    // The files to save are relisted in every case, whether or not the exclusion was written.
    List(false);
}

void TPageJobOverview::showMenu(const QPoint& at)
{
    // The selection is read once and captured by value, so each action works on the files selected
    // when the menu opened.
    const QStringList files = selectedFiles();
    const bool any = !files.isEmpty();
    const bool saveView = !m_model->Excluded();
    const QString job = Form().OpenJob();
    QMenu menu(this);
    // Open, open parent folder and properties act on the first selected file only. They are
    // disabled when nothing is selected.
    menu.addAction(u"Öffnen"_s, this, [this, files] { Form().Services().OpenDocument(files.first()); })->setEnabled(any);
    menu.addAction(u"Übergeordneten Ordner öffnen"_s, this, [this, files] { Form().Services().ShowItem(files.first()); })
        ->setEnabled(any);
    QMenu* exports = menu.addMenu(u"Liste exportieren"_s);
    exports->addAction(u"Textformat"_s, this, [this] { exportList(false); });
    exports->addAction(u"HTML-Dokument"_s, this, [this] { exportList(true); });
    menu.addSeparator();
    // Writing exclusions is offered only while files to save are shown and some are selected. Each
    // result goes through afterExclusion, which reports errors and relists.
    const auto exclusion = [&](const QString& text, std::function<IniStatus()> write) {
        menu.addAction(text, this, [this, write] {
            const IniStatus status = write();
            afterExclusion(status.ok, status.message);
        })->setEnabled(any && saveView);
    };
    exclusion(u"Dateiname ausschließen"_s, [job, files] { return ExcludeFileNames(job, files); });
    exclusion(u"Dateityp ausschließen"_s, [job, files] { return ExcludeFileTypes(job, files); });
    exclusion(u"Übergeordneten Ordner ausschließen"_s, [job, files] { return ExcludeParentFolders(job, files); });
    QMenu* global = menu.addMenu(u"Globale Ausschlussliste"_s);
    // The global submenu is enabled or disabled as a whole. Its entries write to the job folder,
    // not to the open job.
    global->setEnabled(any && saveView);
    const QString folder = jobFolder(Form().Core());
    const auto globalEntry = [&](const QString& text, TGlobalExclusionKind kind) {
        global->addAction(text, this, [this, folder, kind, files] {
            const IniStatus status = AddGlobalExclusions(folder, kind, files);
            afterExclusion(status.ok, status.message);
        });
    };
    globalEntry(u"Dateiname hinzufügen"_s, TGlobalExclusionKind::FileName);
    globalEntry(u"Dateityp hinzufügen"_s, TGlobalExclusionKind::FileType);
    globalEntry(u"Übergeordneten Ordner hinzufügen"_s, TGlobalExclusionKind::ParentFolder);
    menu.addSeparator();
    // Delete acts on the current row, not on the whole selection.
    menu.addAction(u"Löschen"_s, this, [this] { deleteSelected(); })->setEnabled(any);
    menu.addAction(u"Eigenschaften"_s, this, [this, files] { Form().Services().ShowProperties(files.first()); })
        ->setEnabled(any);
    menu.exec(m_view->viewport()->mapToGlobal(at));
}

void TPageJobOverview::exportList(bool html)
{
    const QString job = JobNameFromPath(Form().OpenJob());
    // The proposed name is the desktop folder joined with ExportFileName, which depends on the
    // list kind, the job name and the format.
    const QString proposed = platform::specialFolderNative(platform::SpecialFolder::Desktop) +
                             ExportFileName(m_model->Excluded(), job, html);
    const QString filter = html ? u"HTML-Dokumente (*.html)"_s : u"Textdateien (*.txt)"_s;
    const QString path = saveFileAsker()(this, u"Speichern unter"_s, proposed, filter);
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    // The HTML export also receives the chosen file's complete base name; for example,
    // "liste.v1.html" gives "liste.v1". The text export gets only the path and the files.
    const bool ok = html ? ExportHtmlList(path, QFileInfo(path).completeBaseName(), m_model->Files(), &error)
                         : ExportTextList(path, m_model->Files(), &error);
    if (!ok) {
        MessageDisplay().ShowMessageBox(u"Die Liste konnte nicht nach "_s + path + u" geschrieben werden: "_s + error);
        return;
    }
    // Only the HTML document is opened after a successful write.
    if (html)
        Form().Services().OpenDocument(documentPath(path));
}

void TPageJobOverview::deleteSelected()
{
    const QModelIndex index = m_view->currentIndex();
    const qsizetype file = m_model->FileAt(index.row());
    // Without a file on the current row there is nothing to delete, and no question is asked.
    if (file < 0)
        return;
    const QString path = m_model->Files().at(file).path;
    if (!MessageDisplay().AskYesNo(u"Sind Sie sicher, dass diese Datei gelöscht werden soll?"_s))
        return;
    // If moving the file to the trash fails, the entry stays in the list and the total stays
    // unchanged.
    if (!Form().Services().MoveToTrash(path)) {
        MessageDisplay().ShowMessageBox(u"Die Datei "_s + path +
                                        u" konnte nicht in den Papierkorb verschoben werden und bleibt in der Liste."_s);
        return;
    }
    // Sizes below zero are counted as 0, so removing such a file never raises the total; a size of
    // −1 subtracts nothing.
    m_total -= std::max<qint64>(m_model->Files().at(file).size, 0);
    m_model->RemoveFile(file);
    // The page count can drop after a removal, so the pages are refreshed along with the count.
    showPages();
    showCount();
}

bool TPageJobOverview::PageKey(QKeyEvent& key)
{
    if (key.key() == Qt::Key_F5) {
        // F5 lists again whichever kind is shown, files to save or exclusions.
        List(m_model->Excluded());
        return true;
    }
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && m_view->hasFocus()) {
        const qsizetype file = m_model->FileAt(m_view->currentIndex().row());
        if (file >= 0)
            Form().Services().OpenDocument(m_model->Files().at(file).path);
        // Return or Enter in the view is consumed even when the row has no file.
        return true;
    }
    return false;
}

} // namespace cv::manager
