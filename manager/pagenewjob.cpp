/*
 * Builds the "Neuer Auftrag" page and creates a job from its fields. The user names the job, picks
 * a category and either defines the elements personally or picks a template. A template fills in
 * the name and category and enables the question of where to search: the documents folder or a
 * whole drive. CreateJob checks the name, the template choice and any overwrite, runs
 * manager::CreateJob while the form is busy and, on success, opens the edit page of the new job.
 * PageShown resets every field each time the page appears.
 */
#include "manager/pagenewjob.h"

#include "jobmodel/jobenums.h"
#include "jobmodel/folderwalk.h"
#include "manager/joblistartwork.h"
#include "manager/mainform.h"
#include "manager/model/jobcreation.h"
#include "manager/model/returnpath.h"
#include "manager/pagejoblist.h"
#include "manager/services.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "support/messagedisplay.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Used whenever a category is missing or out of range.
constexpr int kDefaultCategory = 4; // Dokumente

// Two answers of which one is chosen. Not a Qt radio group: Tab reaches
// both answers, as every field of a page is reached by Tab.
void pairAnswers(QRadioButton* a, QRadioButton* b)
{
    // Each button is told to uncheck its partner when it turns on, in both directions.
    // Auto-exclusion is off, so Qt groups neither button.
    for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        self->setAutoExclusive(false);
        QObject::connect(self, &QRadioButton::toggled, other, [other](bool on) {
            if (on)
                other->setChecked(false);
        });
        // A non-exclusive button unchecks itself when clicked while checked; setting it back keeps
        // one answer always chosen.
        QObject::connect(self, &QRadioButton::clicked, self, [self = self] { self->setChecked(true); });
    }
}

} // namespace

TPageNewJob::TPageNewJob(TfCVUI5& form) : TManagerPage(form, TPageId::NewJob)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->setSpacing(10);

    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(u"&Bezeichnung des neuen Auftrags:"_s);
    m_name = new QLineEdit;
    m_name->setObjectName(u"edName"_s);
    m_name->setMaxLength(JobNameMaxLength);
    nameLabel->setBuddy(m_name);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_name, 1);
    outer->addLayout(nameRow);

    auto* body = new QHBoxLayout;
    body->setSpacing(20);
    auto* left = new QVBoxLayout;
    auto* categoryLabel = new QLabel(u"&Kategorie:"_s);
    m_categories = new QListWidget;
    m_categories->setObjectName(u"lvCategory"_s);
    m_categories->setIconSize(QSize(24, 24));
    const QStringList names = CategoryNames();
    for (int i = 0; i < names.size(); ++i) {
        // The category number is the row index, which SetCategory relies on when it selects a row.
        auto* item = new QListWidgetItem(QIcon(CategoryPicture(i, 24, devicePixelRatioF())), names[i]);
        item->setData(Qt::UserRole, i);
        m_categories->addItem(item);
    }
    // Wide enough for the longest name plus 48 pixels for the icon and margins.
    m_categories->setFixedWidth(m_categories->sizeHintForColumn(0) + 48);
    categoryLabel->setBuddy(m_categories);
    left->addWidget(categoryLabel);
    left->addWidget(m_categories, 1);
    body->addLayout(left);

    auto* right = new QVBoxLayout;
    m_own = new QRadioButton(u"&Nein, ich lege die zu sichernden Elemente selbst fest"_s);
    m_own->setObjectName(u"rbOwnElements"_s);
    m_useTemplate = new QRadioButton(u"&Ja, ich möchte eine Auftragsvorlage zum Einrichten verwenden:"_s);
    m_useTemplate->setObjectName(u"rbTemplate"_s);
    pairAnswers(m_own, m_useTemplate);
    // Own elements is the starting answer, so no template is needed.
    m_own->setChecked(true);
    m_templates = new QListWidget;
    m_templates->setObjectName(u"lvTemplates"_s);
    m_templates->setAccessibleName(u"Vorlagen"_s);
    m_templates->setViewMode(QListView::IconMode);
    m_templates->setMovement(QListView::Static);
    m_templates->setResizeMode(QListView::Adjust);
    m_templates->setWrapping(true);
    m_templates->setWordWrap(true);
    m_templates->setIconSize(QSize(40, 40));
    // Room for names of three lines ("Powerpoint-Präsentationen" wraps).
    const int lines = m_templates->fontMetrics().lineSpacing() * 3;
    // Each cell is 140 pixels wide and tall enough for the 40-pixel icon, three text lines and 14
    // pixels of spacing.
    m_templates->setGridSize(QSize(140, 40 + lines + 14));
    // Names wrap instead of being cut with an ellipsis.
    m_templates->setTextElideMode(Qt::ElideNone);
    for (const TJobTemplate& t : JobTemplates()) {
        auto* item = new QListWidgetItem(QIcon(TemplatePicture(t.number, 40, devicePixelRatioF())), t.name);
        item->setData(Qt::UserRole, t.number);
        item->setToolTip(t.description);
        m_templates->addItem(item);
    }
    m_templateInfo = new QLabel;
    m_templateInfo->setObjectName(u"lbTemplateInfo"_s);
    m_templateInfo->setWordWrap(true);
    // Two lines are reserved, so the layout does not jump when a short or empty description
    // replaces a long one.
    m_templateInfo->setMinimumHeight(m_templateInfo->fontMetrics().lineSpacing() * 2);

    m_location = new QWidget;
    m_location->setObjectName(u"pnLocation"_s);
    auto* where = new QGridLayout(m_location);
    where->setContentsMargins(0, 0, 0, 0);
    auto* question = new QLabel(u"Wo sollen der ausgewählten Vorlage entsprechende Dateien gesucht werden?"_s);
    question->setObjectName(u"lbLocation"_s);
    question->setWordWrap(true);
    m_documents = new QRadioButton(u"Die zu sichernden Dateien befinden sich im &Dokumente-Ordner (Eigene Dateien)"_s);
    m_documents->setObjectName(u"rbDocuments"_s);
    m_drive = new QRadioButton(u"&Gesamtes Laufwerk nach entsprechenden Dateien durchsuchen:"_s);
    m_drive->setObjectName(u"rbDrive"_s);
    pairAnswers(m_documents, m_drive);
    // The documents folder is the starting search location.
    m_documents->setChecked(true);
    m_drives = new QComboBox;
    m_drives->setObjectName(u"cbDrive"_s);
    m_drives->setAccessibleName(u"Laufwerk"_s);
    where->addWidget(question, 0, 0, 1, 2);
    where->addWidget(m_documents, 1, 0, 1, 2);
    where->addWidget(m_drive, 2, 0);
    where->addWidget(m_drives, 2, 1);
    where->setColumnStretch(1, 1);

    auto* create = new QPushButton(u"Auftrag &einrichten"_s);
    create->setObjectName(u"btCreate"_s);
    create->setProperty("cvHotLabel", true);

    right->addWidget(m_own);
    right->addWidget(m_useTemplate);
    right->addWidget(m_templates, 1);
    right->addWidget(m_templateInfo);
    right->addWidget(m_location);
    right->addWidget(create, 0, Qt::AlignRight);
    body->addLayout(right, 1);
    outer->addLayout(body, 1);

    // Every change of template selection refills the name, the category and the location state.
    connect(m_templates, &QListWidget::itemSelectionChanged, this, &TPageNewJob::templateChosen);
    // Switching to own elements drops any template selection, then refreshes the location panel
    // for the new state.
    connect(m_own, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_templates->clearSelection();
        updateLocation();
    });
    // Picking a drive in the list also chooses the whole-drive answer.
    connect(m_drives, &QComboBox::activated, this, [this] { m_drive->setChecked(true); });
    connect(create, &QPushButton::clicked, this, &TPageNewJob::CreateJob);
    // No template is selected yet, so the location panel starts disabled.
    updateLocation();
}

void TPageNewJob::SetCategory(int category)
{
    // For example, -1 or a number past the last row selects category 4.
    if (category < 0 || category >= m_categories->count())
        category = kDefaultCategory;
    m_categories->setCurrentRow(category);
}

void TPageNewJob::PageShown()
{
    // Every visit starts from a blank name, own elements, no template and the documents folder.
    m_name->clear();
    m_own->setChecked(true);
    m_templates->clearSelection();
    m_documents->setChecked(true);
    int category = kDefaultCategory;
    // The job list's current category is taken only when the page was reached from the job list.
    if (Form().ReturnPath().Test(rfJobList))
        if (const auto* list = dynamic_cast<const TPageJobList*>(Form().Page(TPageId::JobList)))
            category = list->Category();
    SetCategory(category);
    fillDrives();
    updateLocation();
}

void TPageNewJob::fillDrives()
{
    // The letter chosen before the refill is kept; on an empty combo box it is null, so the
    // Windows drive is chosen instead.
    const QChar keep = m_drives->currentData().toChar();
    m_drives->clear();
    for (const platform::Drive& d : platform::DriveTable::current().drives()) {
        // Drives without a native root are not offered.
        if (d.nativeRoot.isEmpty())
            continue;
        const QString letter = QString(d.letter) + u':';
        // The caption reads "Name (C:)", or only "C:" when the drive has no display name.
        const QString caption = d.displayName.isEmpty() ? letter : d.displayName + u" ("_s + letter + u')';
        m_drives->addItem(caption, d.letter);
    }
    int index = m_drives->findData(keep.isNull() ? Form().Startup().windowsDrive : keep);
    // A letter no longer present falls back to the first entry.
    m_drives->setCurrentIndex(index >= 0 ? index : 0);
}

int TPageNewJob::selectedTemplate() const
{
    const QList<QListWidgetItem*> chosen = m_templates->selectedItems();
    // Number of the first selected template, 0 when none is selected.
    return chosen.isEmpty() ? 0 : chosen.first()->data(Qt::UserRole).toInt();
}

void TPageNewJob::templateChosen()
{
    const TJobTemplate* t = FindJobTemplate(selectedTemplate());
    if (t) {
        // A chosen template switches the answer to "Ja". The name is pre-filled and selected, so
        // typing replaces it.
        m_useTemplate->setChecked(true);
        m_name->setText(t->name);
        m_name->selectAll();
        m_name->setFocus();
        SetCategory(t->category);
    }
    updateLocation();
}

void TPageNewJob::updateLocation()
{
    const TJobTemplate* t = FindJobTemplate(selectedTemplate());
    m_templateInfo->setText(t ? t->description : QString());
    // The location panel is enabled only for templates that ask for a location or are of the
    // Outlook kind. The documents answer is enabled only for those that ask, so Outlook templates
    // offer just a drive.
    m_location->setEnabled(t && (TemplateAsksLocation(t->number) || t->kind == TTemplateKind::Outlook));
    m_documents->setEnabled(t && TemplateAsksLocation(t->number));
}

void TPageNewJob::CreateJob()
{
    // Ignored while the form is busy, which stops a second run during a search.
    if (Form().IsBusy())
        return;
    const QString path = NewJobPath(Form().Startup().jobFolder, m_name->text());
    // An empty path means the name cannot be used: beep and return to the name field.
    if (path.isEmpty()) {
        Form().Services().Beep();
        m_name->setFocus();
        return;
    }
    const TJobTemplate* jobTemplate = FindJobTemplate(selectedTemplate());
    // "Ja" without a selected template is refused with a message.
    if (m_useTemplate->isChecked() && !jobTemplate) {
        MessageDisplay().ShowMessageBox(ChooseTemplateText());
        return;
    }
    // An existing job file is replaced only after the user confirms.
    if (QFileInfo::exists(platform::toNativePath(path)) && !MessageDisplay().AskYesNo(ReplaceJobQuestion()))
        return;
    const QListWidgetItem* categoryItem = m_categories->currentItem();
    const int category = categoryItem ? categoryItem->data(Qt::UserRole).toInt() : kDefaultCategory;
    TCreateResult result;
    {
        // The block ends the busy state and the event pump before any outcome is shown or the page
        // changes. search.cancel points into busy, so it is valid only inside the block.
        TfCVUI5::TBusy busy(Form());
        TEventPump pump;
        TTemplateSearch search;
        search.wholeDrive = m_drive->isChecked();
        search.drive = m_drives->currentData().toChar();
        search.dataPath = Form().Startup().dataPath;
        search.cancel = &busy.Cancel();
        search.pump = &pump;
        result = manager::CreateJob(path, category, jobTemplate, search);
    }
    switch (result.outcome) {
    // Nothing found, cancelled and failed writes all leave the page open with its fields as they
    // are.
    case TCreateOutcome::NothingFound:
        MessageDisplay().ShowMessageBox(NothingFoundText());
        return;
    case TCreateOutcome::Cancelled:
        return;
    case TCreateOutcome::WriteFailed:
        MessageDisplay().ShowMessageBox(u"Der Auftrag konnte nicht gespeichert werden.\r\n\r\n"_s + result.message);
        return;
    case TCreateOutcome::Created:
        break;
    }
    // Only a created job is marked changed, opened and shown on the edit page.
    Form().SetJobsChanged();
    Form().SetOpenJob(path);
    Form().OpenPage(TPageId::EditJob);
}

bool TPageNewJob::PageKey(QKeyEvent& key)
{
    // Return and Enter create the job only from the name field or the category list; elsewhere
    // they get their normal handling.
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    if (focus != m_name && focus != m_categories)
        return false;
    CreateJob();
    return true;
}

} // namespace cv::manager
