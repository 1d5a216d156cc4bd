/*
 * Builds the schedule page for the open job's current target. It has a wrapping preset list, check
 * boxes for startup, fixed-time and shutdown runs, a time editor with step buttons and an
 * hourly-repeat box, a live clock and a text preview. Load copies the target's settings from the
 * job file into the widgets, and every widget signal funnels into changed(), which recomputes
 * enabling, the preset hint and the preview and marks the page modified. Settings() turns the
 * widgets back into a TScheduleSettings, which Save checks and writes through SaveToOpenJob. A
 * timer started in the constructor refreshes the clock label.
 */
#include "manager/pageschedule.h"

#include "jobmodel/inifile.h"
#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/model/schedulepreview.h"
#include "manager/model/timestep.h"
#include "manager/pageeditjob.h"
#include "manager/pagetargetoptions.h"
#include "platform/clock.h"
#include "support/messagedisplay.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

// Linux counts as the newer system: a shutdown run needs the job monitor's menu.
const QString kShutdownHintTitle = u"Wichtiger Hinweis zu dieser Option"_s;
// The text carries CRLF breaks; each use below swaps them for <br> in the tooltip and for spaces
// in the accessible description and the hint label.
const QString kShutdownHint = u"Die automatische Datensicherung beim Herunterfahren arbeitet\r\nunter Ihrer "
                              u"Windows-Version nur, wenn Sie den "
                              u"Computer über\r\ndas Menü der Auftragsüberwachung herunterfahren lassen."_s;

} // namespace

TPageTargetSchedule::TPageTargetSchedule(TfCVUI5& form)
    : TSettingsPage(form, TPageId::TargetSchedule,
                    u"Wann sollen auf diesem Medium automatisch Backups erstellt werden?"_s)
{
    // Preset row 0 counts as no planned run: updateEnabling and changed treat only rows above 0 as
    // planned.
    m_presets = new QListWidget;
    m_presets->setObjectName(u"lvPresets"_s);
    m_presets->setAccessibleName(u"Zeitplan"_s);
    for (int p = 0; p < PresetCount; ++p)
        m_presets->addItem(PresetCellName(p));
    m_presets->setFlow(QListView::LeftToRight);
    m_presets->setWrapping(true);
    m_presets->setResizeMode(QListView::Adjust);
    m_presets->setSpacing(4);
    // Caps the wrapping list at six text lines' height; further cells scroll instead of growing
    // the page.
    m_presets->setMaximumHeight(m_presets->fontMetrics().height() * 6);
    Content().addWidget(m_presets);
    m_presetHint = new QLabel;
    m_presetHint->setObjectName(u"lbPresetHint"_s);
    m_presetHint->setWordWrap(true);
    Content().addWidget(m_presetHint);
    Content().addSpacing(8);

    Content().addWidget(
        MakeQuestionLabel(u"Zu welchem Zeitpunkt soll die Datensicherung gestartet werden?"_s));

    auto* grid = new QGridLayout;
    m_startup = MakeCheckBox(u"Nach dem &Windows-Start"_s, u"chStartup"_s);
    m_onTime = MakeCheckBox(u"Zur festgelegten &Uhrzeit"_s, u"chOnTime"_s);
    m_shutdown = MakeCheckBox(u"Beim &Herunterfahren"_s, u"chShutdown"_s);
    m_shutdown->setToolTip(u"<b>"_s + kShutdownHintTitle + u"</b><br>"_s +
                           QString(kShutdownHint).replace(u"\r\n"_s, u"<br>"_s));
    m_shutdown->setAccessibleDescription(kShutdownHintTitle + u": "_s +
                                         QString(kShutdownHint).replace(u"\r\n"_s, u" "_s));
    // With wrapping on, the editor's own arrows roll over between 23:59 and 00:00 instead of
    // stopping.
    m_time = new QTimeEdit;
    m_time->setObjectName(u"edTime"_s);
    m_time->setAccessibleName(u"Uhrzeit"_s);
    m_time->setDisplayFormat(u"HH:mm"_s);
    m_time->setWrapping(true);
    // The label is the Unicode minus sign, not a hyphen.
    m_minus = new QPushButton(u"−"_s);
    m_minus->setObjectName(u"btMinus"_s);
    m_minus->setAccessibleName(u"Frühere Uhrzeit"_s);
    m_plus = new QPushButton(u"+"_s);
    m_plus->setObjectName(u"btPlus"_s);
    m_plus->setAccessibleName(u"Spätere Uhrzeit"_s);
    m_repeat = MakeCheckBox(u"stündlich &wiederholen"_s, u"chRepeat"_s);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(m_time);
    timeRow->addWidget(m_minus);
    timeRow->addWidget(m_plus);
    timeRow->addSpacing(12);
    timeRow->addWidget(m_repeat);
    timeRow->addStretch(1);
    grid->addWidget(m_startup, 0, 0);
    grid->addWidget(m_onTime, 1, 0);
    grid->addLayout(timeRow, 1, 1);
    grid->addWidget(m_shutdown, 2, 0);
    auto* hint = new QLabel(u"<b>"_s + kShutdownHintTitle + u"</b>: "_s +
                            QString(kShutdownHint).replace(u"\r\n"_s, u" "_s));
    hint->setObjectName(u"lbShutdownHint"_s);
    hint->setWordWrap(true);
    grid->addWidget(hint, 2, 1);
    // Only column 1 stretches, so the time row and the long shutdown hint take the spare width.
    grid->setColumnStretch(1, 1);
    Content().addLayout(grid);
    Content().addSpacing(8);

    m_clock = new QLabel;
    m_clock->setObjectName(u"lbClock"_s);
    m_preview = new QLabel;
    m_preview->setObjectName(u"lbPreview"_s);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_clock);
    bottom->addSpacing(24);
    bottom->addWidget(m_preview, 1);
    Content().addLayout(bottom);
    Content().addStretch(1);

    // At 250 ms the seconds shown lag the real time by at most a quarter second.
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(250);
    connect(m_clockTimer, &QTimer::timeout, this, &TPageTargetSchedule::showClock);
    m_clockTimer->start();

    // Every input goes through changed(); the setters in Load fire these signals as well.
    connect(m_presets, &QListWidget::currentRowChanged, this, [this] { changed(); });
    for (QCheckBox* box : {m_startup, m_onTime, m_shutdown, m_repeat})
        connect(box, &QCheckBox::toggled, this, [this] { changed(); });
    connect(m_time, &QTimeEdit::timeChanged, this, [this] { changed(); });
    // The buttons only call setTime, so the resulting timeChanged signal runs changed() like a
    // typed edit.
    connect(m_minus, &QPushButton::clicked, this, [this] { step(false); });
    connect(m_plus, &QPushButton::clicked, this, [this] { step(true); });
}

QString TPageTargetSchedule::Title() const
{
    // Page title, then job name, then the caption of the target's media set, joined by " - ".
    return PageInfo(Id()).title + JobNameFromPath(Form().OpenJob()) + u" - "_s +
           Form().MediaTable()[OpenTargetOf(Form())].caption;
}

void TPageTargetSchedule::Load()
{
    // Cached so that Save and the preview use the same target that was read here.
    m_target = OpenTargetOf(Form());
    const TScheduleSettings s = ReadScheduleSettings(TIniFile(Form().OpenJob()), m_target);
    // Each setter below can run changed() with a partly loaded state; the explicit changed()
    // afterwards recomputes enabling and preview once from the final values.
    m_presets->setCurrentRow(s.preset);
    m_startup->setChecked(s.startup);
    m_onTime->setChecked(s.onTime);
    m_shutdown->setChecked(s.shutdown);
    m_repeat->setChecked(s.repeat);
    m_time->setTime(s.time);
    changed();
    // Called at once so the label is filled before the first timer tick.
    showClock();
    Form().RefreshHeader();
}

TScheduleSettings TPageTargetSchedule::Settings() const
{
    TScheduleSettings s;
    // currentRow() is -1 when nothing is selected; the clamp reads that as preset 0.
    s.preset = std::max(0, m_presets->currentRow());
    s.startup = m_startup->isChecked();
    s.onTime = m_onTime->isChecked();
    s.shutdown = m_shutdown->isChecked();
    s.repeat = m_repeat->isChecked();
    s.time = m_time->time();
    return s;
}

void TPageTargetSchedule::changed()
{
    updateEnabling();
    // Same clamp as in Settings(), so the hint never gets a row of -1.
    m_presetHint->setText(PresetDescription(std::max(0, m_presets->currentRow())));
    const TScheduleSettings s = Settings();
    // The preview is only computed for a planned preset; preset 0 empties it.
    m_preview->setText(s.preset > 0 ? SchedulePreviewText(s, m_target) : QString());
    MarkModified();
}

void TPageTargetSchedule::updateEnabling()
{
    // Example: row 0 disables all three boxes and the time controls; row 2 with "Uhrzeit"
    // unchecked enables the boxes but keeps time, step buttons and repeat disabled.
    const bool planned = m_presets->currentRow() > 0;
    for (QCheckBox* box : {m_startup, m_onTime, m_shutdown})
        box->setEnabled(planned);
    const bool timed = planned && m_onTime->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_time, m_minus, m_plus, m_repeat})
        w->setEnabled(timed);
}

void TPageTargetSchedule::step(bool forward)
{
    // Each press moves the time by one quarter-hour step, backwards or forwards, as the timestep
    // helpers compute it.
    m_time->setTime(forward ? NextQuarterHour(m_time->time()) : PreviousQuarterHour(m_time->time()));
}

void TPageTargetSchedule::showClock()
{
    // Includes seconds, which the timer updates several times per second.
    m_clock->setText(u"Aktuelle Uhrzeit: "_s +
                     platform::Clock::current().now().time().toString(u"HH:mm:ss"_s));
}

bool TPageTargetSchedule::Save()
{
    const TScheduleSettings s = Settings();
    // Both checks only show a notice and never stop the save: an automatic schedule with autorun
    // off gets one warning, a non-automatic one gets the other.
    if (s.automatic() && !AutorunOn(Form().Core()))
        MessageDisplay().ShowMessageBox(AutorunOffText());
    if (!s.automatic())
        MessageDisplay().ShowMessageBox(NoAutomaticText());
    // A false result from SaveToOpenJob keeps the page open.
    return SaveToOpenJob(Form(), [&](TIniFile& job) { WriteScheduleSettings(job, m_target, s); });
}

} // namespace cv::manager
