/*
 * Builds the general options page and moves TGeneralOptions between its controls and the core. The
 * constructor stacks every control into Content() in display order and wires each one so that a
 * user edit calls MarkModified. Load reads the options from Form().Core() into the controls and
 * remembers the stored autorun state. Save reads the controls back, asks before autorun is turned
 * off and writes through SaveGeneralOptions. Only when that succeeds does it pass the result to
 * the form, apply autorun and send SettingsSavedCode.
 */
#include "manager/pagegeneral.h"

#include "manager/mainform.h"
#include "manager/model/generaloptions.h"
#include "manager/model/pathfield.h"
#include "manager/services.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "support/apppaths.h"
#include "support/messagedisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {
// Prompt shown by the folder picker of both folder rows.
const QString kFolderPrompt = u"Bitte wählen Sie einen neuen Speicherordner aus."_s;
}

TPageGeneral::TPageGeneral(TfCVUI5& form)
    : TSettingsPage(form, TPageId::General, u"Allgemeine Optionen"_s)
{
    // Each add helper appends its row to Content(), so the order of calls here is the
    // top-to-bottom order on the page.
    m_autorun = addCheck(u"Auftragsüberwachung beim Systemstart laden und aktivieren"_s, u"cbAutorun"_s);
    m_playSounds = addCheck(u"Akustische Signale bei Animationen und Aktionen wiedergeben"_s, u"cbPlaySounds"_s);
    m_highPrio = addCheck(u"Datensicherungen mit erhöhter Prozesspriorität durchführen"_s, u"cbHighPrio"_s);
    m_progressEx = addCheck(u"Detaillierte Fortschrittanzeige für Datensicherungen einblenden"_s, u"cbProgressEx"_s);
    m_hotKey1 = addHotKey(u"Tastenkombination für den manuellen Start empfohlener Aufträge:"_s, u"cmbHotKey1"_s);
    m_hotKey2 = addHotKey(u"Tastenkombination für das Herunterfahren von Windows:"_s, u"cmbHotKey2"_s);

    auto* intervalLabel = new QLabel(u"Intervall für die automatische Ausführung empfohlener Aufträge:"_s);
    intervalLabel->setWordWrap(true);
    m_interval = new QComboBox;
    m_interval->setObjectName(u"cmbAdvisorInterval"_s);
    // The interval items are added once here, unlike the hot-key lists, which Load refills each
    // time. Load and Save only map between the combo index and minutes.
    m_interval->addItems(AdvisorIntervalItems());
    m_interval->setAccessibleName(intervalLabel->text());
    intervalLabel->setBuddy(m_interval);
    connect(m_interval, &QComboBox::currentIndexChanged, this, [this] { MarkModified(); });
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(intervalLabel, 1);
    intervalRow->addWidget(m_interval);
    Content().addLayout(intervalRow);

    m_userGrouping =
        addCheck(u"Archive nach Benutzername gruppiert im Backup-Speicherordner ablegen"_s, u"cbUserGrouping"_s);
    m_categoryGrouping = addCheck(u"Archive nach Auftragskategorie gruppiert im Backup-Speicherordner ablegen"_s,
                                  u"cbCategoryGrouping"_s);
    m_folderIcons = addCheck(u"Speicherordner-Symbole automatische anpassen "_s, u"cbAddFolderIcons"_s);
    Content().addSpacing(8);
    // Both folder rows come from addFolder, so they pick, check and normalise paths the same way.
    m_dataPath = addFolder(DataPathCaption(), u"edDataPath"_s, u"btDataPath"_s);
    m_tempPath = addFolder(TempPathCaption(), u"edTempPath"_s, u"btTempPath"_s);
    Content().addStretch(1);

    QPushButton* advanced = MakeLink(u"&Erweitert"_s, u"lnAdvanced"_s, u"Erweitert"_s);
    connect(advanced, &QPushButton::clicked, this, [this] {
        // The advanced page returns to the options page: unsaved changes
        // here would be lost without a word.
        if (Form().IsDirty() && !MessageDisplay().AskYesNo(UnsavedChangesQuestion()))
            return;
        // Reached only when nothing is unsaved or the user agreed to drop the changes.
        Form().OpenPage(TPageId::GeneralEx);
    });
    Content().addWidget(advanced, 0, Qt::AlignLeft);
}

TPageGeneral::~TPageGeneral() = default;

QCheckBox* TPageGeneral::addCheck(const QString& text, const QString& name)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    connect(box, &QCheckBox::toggled, this, [this] { MarkModified(); });
    Content().addWidget(box);
    return box;
}

// Builds a caption, a fixed modifier label and an empty combo in one row; the combo gets its items
// only in Load.
QComboBox* TPageGeneral::addHotKey(const QString& caption, const QString& name)
{
    auto* label = new QLabel(caption);
    label->setWordWrap(true);
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->setAccessibleName(caption);
    label->setBuddy(combo);
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { MarkModified(); });
    auto* row = new QHBoxLayout;
    row->addWidget(label, 1);
    row->addWidget(new QLabel(u"Strg + Alt +"_s));
    row->addWidget(combo);
    Content().addLayout(row);
    return combo;
}

QLineEdit* TPageGeneral::addFolder(const QString& caption, const QString& fieldName, const QString& buttonName)
{
    auto* label = new QLabel(caption);
    auto* field = new QLineEdit;
    field->setObjectName(fieldName);
    field->setAccessibleName(caption);
    label->setBuddy(field);
    // textEdited fires only when the user types, so the setText calls in Load and in the pick
    // handler below do not mark the page modified on their own.
    connect(field, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    auto* pick = new QPushButton(u"Auswählen"_s);
    pick->setObjectName(buttonName);
    pick->setAccessibleName(u"Auswählen: "_s + caption);
    connect(pick, &QPushButton::clicked, this, [this, field] {
        const QString chosen = Form().Services().PickFolder(this, kFolderPrompt, field->text());
        // An empty result means the picker was cancelled; the field keeps its text.
        if (chosen.isEmpty())
            return;
        // The choice is taken only if it maps to a native path that is an existing directory;
        // otherwise the handler returns without a message.
        const QString native = platform::toNativePath(chosen);
        if (native.isEmpty() || !QFileInfo(native).isDir())
            return;
        field->setText(normaliseFolderPath(chosen));
        // Needed because setText above does not emit textEdited.
        MarkModified();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(pick);
    Content().addWidget(label);
    Content().addLayout(row);
    return field;
}

void TPageGeneral::Load()
{
    const TGeneralOptions o = ReadGeneralOptions(Form().Core());
    // Kept so that Save can tell a switch from on to off apart from a box that was already off.
    m_storedAutorun = o.autorun;
    m_autorun->setChecked(o.autorun);
    m_playSounds->setChecked(o.playSounds);
    m_highPrio->setChecked(o.highPrio);
    m_progressEx->setChecked(o.progressEx);
    for (auto [combo, stored, fallback] : {std::tuple{m_hotKey1, o.hotKey1, DefaultHotKey1},
                                           std::tuple{m_hotKey2, o.hotKey2, DefaultHotKey2}}) {
        // The list is cleared and refilled on every load. HotKeyIndex chooses the stored key or
        // that combo's own default; for example, m_hotKey2 falls back to DefaultHotKey2.
        combo->clear();
        combo->addItems(HotKeyItems());
        combo->setCurrentIndex(HotKeyIndex(stored, fallback));
    }
    m_interval->setCurrentIndex(AdvisorIntervalIndex(o.advisorInterval));
    m_userGrouping->setChecked(o.userGrouping);
    m_categoryGrouping->setChecked(o.categoryGrouping);
    m_folderIcons->setChecked(o.addFolderIcons);
    m_dataPath->setText(o.dataPath);
    m_tempPath->setText(o.tempPath);
}

bool TPageGeneral::Save()
{
    TfCVUI5& form = Form();
    // The question is asked only when the stored value was on and the box is now off. Answering no
    // re-checks the box, so the value collected below stays on.
    if (m_storedAutorun && !m_autorun->isChecked() && !MessageDisplay().AskYesNo(AutorunOffQuestion())) {
        m_loading = true;
        m_autorun->setChecked(true);
        m_loading = false;
    }
    TGeneralOptions o;
    o.autorun = m_autorun->isChecked();
    o.playSounds = m_playSounds->isChecked();
    o.highPrio = m_highPrio->isChecked();
    o.progressEx = m_progressEx->isChecked();
    // Hot keys are stored as the combo text, not its index, while the interval is stored as
    // minutes derived from the index.
    o.hotKey1 = m_hotKey1->currentText();
    o.hotKey2 = m_hotKey2->currentText();
    o.advisorInterval = AdvisorIntervalMinutes(m_interval->currentIndex());
    o.userGrouping = m_userGrouping->isChecked();
    o.categoryGrouping = m_categoryGrouping->isChecked();
    o.addFolderIcons = m_folderIcons->isChecked();
    // Folder fields go through PathFieldToWindows before saving, the same conversion the file page
    // applies to typed paths.
    o.dataPath = PathFieldToWindows(m_dataPath->text());
    o.tempPath = PathFieldToWindows(m_tempPath->text());
    QString error;
    TSavedFolders folders;
    // On failure the error text is shown, false is returned and m_storedAutorun keeps its old
    // value, so the autorun question can come again on the next save.
    if (!SaveGeneralOptions(form.Core(), o, &folders, &error)) {
        MessageDisplay().ShowMessageBox(error);
        return false;
    }
    m_storedAutorun = o.autorun;
    // The form gets the saved sound setting and the folders that SaveGeneralOptions filled into
    // folders.
    form.SettingsSaved(o.playSounds, folders.dataPath, folders.jobFolder);
    ApplyAutorun(form.Core(), o.autorun);
    // The notification goes out last, after the form and autorun have been updated.
    form.Notifier().Notify(SettingsSavedCode, 0);
    return true;
}

} // namespace cv::manager
