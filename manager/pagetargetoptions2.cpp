/*
 * Edits the further options of the open job's current target: compression level, three yes/no
 * choices built as radio pairs, and an alternate path that is editable only while its yes button
 * is on. Load fills everything from the job file and the target's media set. Save checks the path
 * when it is used and writes all values through SaveToOpenJob.
 */
#include "manager/pagetargetoptions2.h"

#include "jobmodel/inifile.h"
#include "jobmodel/mediaset.h"
#include "manager/mainform.h"
#include "manager/model/targetoptions.h"
#include "manager/pageeditjob.h"
#include "manager/pagetargetoptions.h"
#include "support/messagedisplay.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TPageTargetOptions2::TPageTargetOptions2(TfCVUI5& form)
    : TSettingsPage(form, TPageId::TargetOptions2,
                    u"Wie stark sollen die auf diesem Medium erstellten ZIP-Archive komprimiert werden?"_s)
{
    m_compression =
        MakeCellList(u"lvCompression"_s, u"Komprimierung"_s, {u"Leicht"_s, u"Ausgewogen"_s, u"Maximal"_s});
    // Three cells, so three text lines of height.
    m_compression->setMaximumHeight(m_compression->fontMetrics().height() * 3);
    Content().addWidget(m_compression);
    m_advisor = addChoice(
        u"Soll dieses Medium bei der Ausführung empfohlener Datensicherungen ausgeschlossen werden?"_s,
        u"ja, in diesem Fall keine Backups auf diesem Medium erstellen"_s, u"Advisor"_s);
    m_prompt = addChoice(
        u"Soll stets eine Rückfrage erfolgen, bevor Backups auf diesem Medium erstellt werden?"_s,
        u"ja, vor Verwendung nachfragen, ob eine Sicherung auf diesem Medium erfolgen soll"_s, u"Prompt"_s);
    m_path =
        addChoice(u"Soll das Backup in einem vom Standard abweichenden Zielpfad abgelegt werden?"_s,
                  u"ja, folgenden Pfad zum Speichern des Backups auf dem Laufwerk verwenden:"_s, u"Path"_s);
    auto* row = new QHBoxLayout;
    row->addSpacing(24);
    m_drive = new QLabel;
    m_drive->setObjectName(u"lbDrive"_s);
    m_pathField = new QLineEdit;
    m_pathField->setObjectName(u"edPath"_s);
    m_pathField->setAccessibleName(u"Zielpfad"_s);
    // The drive label serves as the field's buddy, so it shows the path's drive prefix next to
    // what is typed.
    m_drive->setBuddy(m_pathField);
    row->addWidget(m_drive);
    row->addWidget(m_pathField, 1);
    Content().addLayout(row);
    Content().addStretch(1);

    connect(m_compression, &QListWidget::currentRowChanged, this, [this] { MarkModified(); });
    connect(m_pathField, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    // Keeps the path field enabled only while "Path yes" is checked.
    connect(m_path.second, &QRadioButton::toggled, m_pathField, &QLineEdit::setEnabled);
}

std::pair<QRadioButton*, QRadioButton*>
TPageTargetOptions2::addChoice(const QString& question, const QString& yesText, const QString& name)
{
    Content().addSpacing(6);
    Content().addWidget(MakeQuestionLabel(question));
    // Each pair gets its own QButtonGroup, so the two buttons exclude each other while the three
    // questions stay independent; names read like rbAdvisorNo and rbAdvisorYes.
    auto* no = new QRadioButton(u"nein"_s);
    no->setObjectName(u"rb"_s + name + u"No"_s);
    auto* yes = new QRadioButton(yesText);
    yes->setObjectName(u"rb"_s + name + u"Yes"_s);
    auto* group = new QButtonGroup(this);
    group->addButton(no);
    group->addButton(yes);
    Content().addWidget(no);
    Content().addWidget(yes);
    // Only the yes button is connected: switching within the pair toggles it either way, so this
    // one connection marks both directions.
    connect(yes, &QRadioButton::toggled, this, [this] { MarkModified(); });
    return {no, yes};
}

QString TPageTargetOptions2::Title() const
{
    return PageInfo(Id()).title + Form().MediaTable()[OpenTargetOf(Form())].caption;
}

void TPageTargetOptions2::Load()
{
    m_target = OpenTargetOf(Form());
    const TMediaSet& set = Form().MediaTable()[m_target];
    const TTargetExtras e = ReadTargetExtras(TIniFile(Form().OpenJob()), m_target, set);
    // Compression levels 1 to 3 map to rows 0 to 2.
    m_compression->setCurrentRow(e.compression - 1);
    (e.ignoreAdvisor ? m_advisor.second : m_advisor.first)->setChecked(true);
    (e.userPrompt ? m_prompt.second : m_prompt.first)->setChecked(true);
    (e.forceAlternatePath ? m_path.second : m_path.first)->setChecked(true);
    // Example: drive letter D gives "D:\".
    m_drive->setText(QString(set.driveLetter) + u":\\"_s);
    m_pathField->setText(e.alternatePath);
    // Set here as well, because setChecked emits no toggled when the button already has that
    // state.
    m_pathField->setEnabled(e.forceAlternatePath);
    Form().RefreshHeader();
}

bool TPageTargetOptions2::Save()
{
    TTargetExtras e;
    e.compression = m_compression->currentRow() + 1;
    e.ignoreAdvisor = m_advisor.second->isChecked();
    e.userPrompt = m_prompt.second->isChecked();
    e.forceAlternatePath = m_path.second->isChecked();
    // Trimmed before both the check and the write.
    e.alternatePath = m_pathField->text().trimmed();
    // The path is checked only when the alternate path is chosen; on failure focus returns to the
    // field and nothing is written.
    if (e.forceAlternatePath && !IsValidAlternatePath(e.alternatePath)) {
        MessageDisplay().ShowMessageBox(InvalidAlternatePathText());
        m_pathField->setFocus();
        return false;
    }
    return SaveToOpenJob(Form(), [&](TIniFile& job) { WriteTargetExtras(job, m_target, e); });
}

} // namespace cv::manager
