/*
 * Lets the user pick another job file and choose which element sections and which of the five
 * target media settings to copy into the open job, extending or replacing. PageShown rebuilds the
 * list of other jobs and resets every choice each time the page appears. Import packs the check
 * boxes and the mode into a TImportChoice and passes it, together with the open job's path, to
 * ImportJobSettings. On success it flags the job list as changed, reports this and goes back.
 */
#include "manager/pagejobimport.h"

#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/model/jobimportrules.h"
#include "manager/pagetargetoptions.h"
#include "manager/services.h"
#include "manager/settingspage.h"
#include "support/messagedisplay.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

// The hints are kept with CRLF breaks; shown() turns them into plain newlines for the label.
const QString kExtendHint =
    u"Wählen Sie diese Option, wenn die vorhandene\r\nElement-Konfiguration zusätzlich mit der "
    u"des\r\nausgewählten Auftrages erweitert werden soll."_s;
const QString kReplaceHint =
    u"Wählen Sie diese Option, wenn die vorhandene\r\nElement-Konfiguration vollständig durch "
    u"die des\r\nausgewählten Auftrages ersetzt werden soll."_s;

// The text is taken by value, so replace changes only this copy, which is then returned.
QString shown(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s);
}

} // namespace

TPageJobImport::TPageJobImport(TfCVUI5& form) : TManagerPage(form, TPageId::JobImport)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* question = MakeQuestionLabel(u"Aus welchem Auftrag möchten Sie Einstellungen importieren?"_s);
    layout->addWidget(question);
    m_sources = new QListWidget;
    m_sources->setObjectName(u"lvSource"_s);
    m_sources->setAccessibleName(u"Referenzauftrag"_s);
    question->setBuddy(m_sources);
    layout->addWidget(m_sources, 1);

    auto* boxes = new QHBoxLayout;
    auto* elements = new QGroupBox(u"Element-Konfiguration"_s);
    auto* elementLayout = new QVBoxLayout(elements);
    m_files = MakeCheckBox(u"&Dateien"_s, u"chFiles"_s);
    m_fileTypes = MakeCheckBox(u"Datei&typen"_s, u"chFileTypes"_s);
    m_folders = MakeCheckBox(u"&Ordner"_s, u"chFolders"_s);
    for (QCheckBox* box : {m_files, m_fileTypes, m_folders})
        elementLayout->addWidget(box);
    auto* targets = new QGroupBox(u"Zielmedien-Konfiguration"_s);
    auto* targetLayout = new QVBoxLayout(targets);
    // Boxes chTarget1 to chTarget5 get their captions later, from the media table in PageShown.
    for (int n = 1; n <= 5; ++n) {
        QCheckBox*& box = m_targets[std::size_t(n - 1)];
        box = MakeCheckBox(QString(), u"chTarget"_s + QString::number(n));
        targetLayout->addWidget(box);
    }
    auto* modes = new QVBoxLayout;
    m_extend = new QRadioButton(u"&Erweitern"_s);
    m_extend->setObjectName(u"rbExtend"_s);
    m_replace = new QRadioButton(u"Erset&zen"_s);
    m_replace->setObjectName(u"rbReplace"_s);
    m_modeHint = new QLabel;
    m_modeHint->setObjectName(u"lbModeHint"_s);
    modes->addWidget(m_extend);
    modes->addWidget(m_replace);
    modes->addWidget(m_modeHint);
    modes->addStretch(1);
    boxes->addWidget(elements);
    boxes->addLayout(modes, 1);
    boxes->addWidget(targets);
    layout->addLayout(boxes);

    auto* note =
        new QLabel(u"Wenn Sie eine Zielmedien-Konfiguration importieren, wird die bestehende Konfiguration "
                   u"für dieses Medium durch die Einstellungen des Referenzauftrages ersetzt."_s);
    note->setObjectName(u"lbNote"_s);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* import = MakeLink(u"Konfiguration &importieren"_s, u"lnImport"_s, u"Konfiguration importieren"_s);
    bottom->addWidget(import);
    layout->addLayout(bottom);

    // The two radio buttons are exclusive, so choosing Replace unchecks Extend and this handler
    // then shows the replace hint.
    connect(m_extend, &QRadioButton::toggled, this,
            [this](bool on) { m_modeHint->setText(shown(on ? kExtendHint : kReplaceHint)); });
    connect(import, &QPushButton::clicked, this, &TPageJobImport::Import);
}

QString TPageJobImport::Title() const
{
    return PageInfo(Id()).title + JobNameFromPath(Form().OpenJob());
}

void TPageJobImport::PageShown()
{
    m_sources->clear();
    // The open job is skipped so that it cannot import from itself.
    for (const QString& path : ListJobFiles(Form().Startup().jobFolder)) {
        if (path == Form().OpenJob())
            continue;
        auto* item = new QListWidgetItem(JobNameFromPath(path), m_sources);
        item->setData(Qt::UserRole, path);
    }
    // With any other job present, the first is preselected so Import has a source.
    if (m_sources->count() > 0)
        m_sources->setCurrentRow(0);
    for (QCheckBox* box : {m_files, m_fileTypes, m_folders})
        box->setChecked(false);
    for (int n = 1; n <= 5; ++n) {
        QCheckBox* box = m_targets[std::size_t(n - 1)];
        box->setChecked(false);
        // The media table is read from 1 to 5 while m_targets is 0-based; an empty caption falls
        // back to a number, for example "Medium 3".
        box->setText(Form().MediaTable()[n].caption.isEmpty() ? u"Medium "_s + QString::number(n)
                                                              : Form().MediaTable()[n].caption);
    }
    // Checking an already checked button emits no toggled signal, so the hint is set explicitly as
    // well.
    m_extend->setChecked(true);
    m_modeHint->setText(shown(kExtendHint));
    Form().RefreshHeader();
    m_sources->setFocus();
}

void TPageJobImport::Import()
{
    const QListWidgetItem* source = m_sources->currentItem();
    if (!source) {
        Form().Services().Beep();
        return;
    }
    TImportChoice choice;
    choice.sourcePath = source->data(Qt::UserRole).toString();
    choice.files = m_files->isChecked();
    choice.fileTypes = m_fileTypes->isChecked();
    choice.folders = m_folders->isChecked();
    // Target n of the choice comes from box chTarget(n+1), in the same 0-based order.
    for (int n = 0; n < 5; ++n)
        choice.targets[std::size_t(n)] = m_targets[std::size_t(n)]->isChecked();
    // Only the replace button is read; extend is the case where it is off.
    choice.replace = m_replace->isChecked();
    const IniStatus written = ImportJobSettings(Form().OpenJob(), choice);
    // The status tests false on failure, and its message is appended to the error text.
    if (!written) {
        MessageDisplay().ShowMessageBox(u"Die Einstellungen konnten nicht importiert werden: "_s +
                                        written.message);
        return;
    }
    Form().SetJobsChanged();
    MessageDisplay().ShowMessageBox(ImportDoneText());
    Form().Back();
}

} // namespace cv::manager
