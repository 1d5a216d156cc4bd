/*
 * Holds widget helpers shared by the job's settings pages, the common save path SaveToOpenJob, and
 * the format page of the open job's current target. Load reads the target's format, mode and
 * extension and rebuilds the extension cells for the target's media type. A change of format or
 * mode re-marks which extensions the mode allows and moves the selection to a fitting one. Save
 * turns the rows back into one-based format and mode plus a zero-based extension index and writes
 * them through SaveToOpenJob.
 */
#include "manager/pagetargetoptions.h"

#include "jobmodel/inifile.h"
#include "jobmodel/jobenums.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/model/targetoptions.h"
#include "manager/pageeditjob.h"
#include "support/messagedisplay.h"

#include <QHBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

QLabel* MakeQuestionLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QCheckBox* MakeCheckBox(const QString& text, const QString& name, bool checked)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

QListWidget* MakeCellList(const QString& name, const QString& accessibleName, const QStringList& cells)
{
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    list->addItems(cells);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setSpacing(3);
    return list;
}

bool SaveToOpenJob(TfCVUI5& form, const std::function<void(TIniFile&)>& write)
{
    // The job file is opened anew for each save, then written at once by UpdateFile after `write`
    // has set its keys.
    TIniFile job(form.OpenJob());
    write(job);
    const IniStatus written = job.UpdateFile();
    // On failure the reason is shown, the jobs-changed flag stays unset, and false keeps the page
    // open.
    if (!written) {
        MessageDisplay().ShowMessageBox(u"Die Einstellungen konnten nicht gespeichert werden: "_s +
                                        written.message);
        return false;
    }
    form.SetJobsChanged();
    return true;
}

TPageTargetOptions::TPageTargetOptions(TfCVUI5& form)
    : TSettingsPage(form, TPageId::TargetOptions,
                    u"In welchem Format soll das Backup-Archiv auf diesem Medium erstellt werden?"_s)
{
    QStringList formats;
    // Formats are numbered 1 to 6; the list row is format − 1, both here and in Load and Save.
    for (int f = 1; f <= 6; ++f)
        formats.append(FormatName(f));
    m_formats = MakeCellList(u"lvFormats"_s, u"Format"_s, formats);
    Content().addWidget(m_formats, 2);
    Content().addWidget(
        MakeQuestionLabel(u"In welchem Modus sollen die Daten auf diesem Medium gesichert werden?"_s));
    // Modes are numbered 1 to 3; the row is mode − 1.
    m_modes = MakeCellList(u"lvModes"_s, u"Modus"_s, {ModeName(1), ModeName(2), ModeName(3)});
    Content().addWidget(m_modes, 1);
    Content().addWidget(MakeQuestionLabel(u"Welche Namenserweiterung soll das Backup-Archiv erhalten?"_s));
    // Starts empty; Load fills it once the media type, which sets the cell count, is known.
    m_extensions = MakeCellList(u"lvExtensions"_s, u"Namenserweiterung"_s, {});
    Content().addWidget(m_extensions, 4);
    m_extensionHint = new QLabel;
    m_extensionHint->setObjectName(u"lbExtensionHint"_s);
    m_extensionHint->setWordWrap(true);
    Content().addWidget(m_extensionHint);
    auto* more = MakeLink(u"&Weitere Optionen"_s, u"lnMore"_s, u"Weitere Optionen"_s);
    Content().addWidget(more);

    connect(m_formats, &QListWidget::currentRowChanged, this, [this] { formatOrModeChanged(); });
    connect(m_modes, &QListWidget::currentRowChanged, this, [this] { formatOrModeChanged(); });
    // The extension row is used directly as the extension index for the hint.
    connect(m_extensions, &QListWidget::currentRowChanged, this, [this](int row) {
        m_extensionHint->setText(ExtensionDescription(row));
        MarkModified();
    });
    // The link does nothing when the second options page is not available.
    connect(more, &QPushButton::clicked, this, [this] {
        if (Form().PageAvailable(TPageId::TargetOptions2))
            Form().OpenPage(TPageId::TargetOptions2);
    });
}

QString TPageTargetOptions::Title() const
{
    return PageInfo(Id()).title + JobNameFromPath(Form().OpenJob()) + u" - "_s +
           Form().MediaTable()[OpenTargetOf(Form())].caption;
}

void TPageTargetOptions::Load()
{
    // Target and media type are cached for the change handlers and Save.
    m_target = OpenTargetOf(Form());
    const TMediaSet& set = Form().MediaTable()[m_target];
    m_mediaType = set.mediaType;
    const TTargetFormat f = ReadTargetFormat(TIniFile(Form().OpenJob()), m_target, set);
    // Refilled on each Load because the number of cells depends on the media type.
    m_extensions->clear();
    for (int e = 0; e < ExtensionCellCount(m_mediaType); ++e)
        m_extensions->addItem(ExtensionName(e));
    // These setters fire formatOrModeChanged, which may pick an extension; the setCurrentRow on
    // m_extensions below then replaces it with the stored extension fitted to the stored mode.
    m_formats->setCurrentRow(f.format - 1);
    m_modes->setCurrentRow(f.mode - 1);
    updateExtensions();
    m_extensions->setCurrentRow(FittingExtension(m_mediaType, f.mode, f.extension));
    Form().RefreshHeader();
}

void TPageTargetOptions::formatOrModeChanged()
{
    updateExtensions();
    // Example: mode row 1 is mode 2.
    const int mode = m_modes->currentRow() + 1;
    const int fitting = FittingExtension(m_mediaType, mode, m_extensions->currentRow());
    // Moves the selection only when the current extension does not fit, so an allowed choice
    // survives format and mode changes.
    if (fitting != m_extensions->currentRow())
        m_extensions->setCurrentRow(fitting);
    MarkModified();
}

void TPageTargetOptions::updateExtensions()
{
    const int mode = m_modes->currentRow() + 1;
    for (int e = 0; e < m_extensions->count(); ++e) {
        QListWidgetItem* item = m_extensions->item(e);
        const Qt::ItemFlags flags = item->flags();
        // Disallowed cells lose both flags, so they can be neither clicked nor selected; allowed
        // ones get both back.
        item->setFlags(ExtensionAllowed(m_mediaType, mode, e)
                           ? flags | Qt::ItemIsEnabled | Qt::ItemIsSelectable
                           : flags & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
}

bool TPageTargetOptions::Save()
{
    const TTargetFormat f{m_formats->currentRow() + 1, m_modes->currentRow() + 1, m_extensions->currentRow()};
    // The question is asked only when the set and format call for it; answering no returns false
    // before anything is written.
    if (NeedsUnencryptedQuestion(Form().MediaTable()[m_target], f.format) &&
        !MessageDisplay().AskYesNo(UnencryptedFtpQuestion()))
        return false;
    return SaveToOpenJob(Form(), [&](TIniFile& job) { WriteTargetFormat(job, m_target, f); });
}

} // namespace cv::manager
