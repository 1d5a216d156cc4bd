/*
 * Shows the backup plan, one card per job. PageShown builds m_cards through BuildPlanCard, taking
 * the job list page's paths in its order when that page exists and otherwise reading the job
 * folder. Fixed card views display m_cards[m_first] onwards; one or two are visible depending on
 * the page width. ScrollTo clamps m_first and showCards refreshes the views, the scroll bar and
 * the header arrows. Keys, wheel, scroll bar, arrows and resizes all go through ScrollTo. Clicks
 * on a card open the job or one of its target pages, and m_returning keeps the position for the
 * return.
 */
#include "manager/pagebackupplan.h"

#include "manager/headerbar.h"
#include "manager/joblistartwork.h"
#include "manager/mainform.h"
#include "manager/model/joblist.h"
#include "manager/model/schedulepreview.h"
#include "manager/pageeditjob.h"
#include "manager/pagejoblist.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

constexpr int kMinCardWidth = 400;
constexpr int kCardPictureSize = 40;

// Caption colour per target state; a value outside the three gives an empty string.
QString captionColour(TPlanTarget::TColour colour)
{
    switch (colour) {
    case TPlanTarget::On:
        return u"#1a5fb4"_s;
    case TPlanTarget::Off:
        return u"#5e5c64"_s;
    case TPlanTarget::SetDisabled:
        return u"#a51d2d"_s;
    }
    return QString();
}

// The state words go into the accessible name, because the caption colour alone is not heard by a
// screen reader.
QString colourWord(TPlanTarget::TColour colour)
{
    switch (colour) {
    case TPlanTarget::On:
        return u"eingeschaltet"_s;
    case TPlanTarget::Off:
        return u"ausgeschaltet"_s;
    case TPlanTarget::SetDisabled:
        return u"Medium nicht eingerichtet"_s;
    }
    return QString();
}

// A clickable area whose content is a layout of labels; its size is the layout's.
class TAreaButton final : public QPushButton
{
public:
    explicit TAreaButton(const QString& name)
    {
        setObjectName(name);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setProperty("cvHotLabel", true);
        setStyleSheet(u"QPushButton { border: 1px solid transparent; border-radius: 3px; }"
                      "QPushButton:hover { background: #eef4fb; }"
                      "QPushButton:focus { border: 1px dotted #1a5fb4; }"_s);
    }
    // The hint comes from the inner layout of labels, so the flat button grows with its texts. The
    // minimum equals the hint, so the button is never squeezed smaller.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// Two rows of "label: value" inside an area button.
struct TAreaLines
{
    TAreaButton* button = nullptr;
    std::array<QLabel*, 2> values{};

    // Grey labels sit in column 0 and the values in the stretching column 1. The second label may
    // be empty, as for the timing lines.
    TAreaLines(const QString& name, const QString& first, const QString& second)
    {
        button = new TAreaButton(name);
        auto* grid = new QGridLayout(button);
        grid->setContentsMargins(6, 2, 6, 2);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(0);
        const std::array<QString, 2> labels{first, second};
        for (int row = 0; row < 2; ++row) {
            auto* label = new QLabel(labels[std::size_t(row)]);
            label->setStyleSheet(u"color: #555;"_s);
            values[std::size_t(row)] = new QLabel;
            grid->addWidget(label, row, 0);
            grid->addWidget(values[std::size_t(row)], row, 1);
        }
        grid->setColumnStretch(1, 1);
    }
};

} // namespace

// One card slot: the widgets are made once and show whichever card the
// scroll position puts there.
class TPlanCardView final : public QWidget
{
public:
    // Set by the page after construction; the slot calls them and the page maps them to whichever
    // card the slot shows at that moment.
    std::function<void()> openJob;
    std::function<void(int target, TPageId page)> openTarget;

    explicit TPlanCardView(const QString& name)
    {
        setObjectName(name);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* card = new QFrame;
        card->setObjectName(u"frCardFace"_s);
        card->setFrameShape(QFrame::StyledPanel);
        card->setStyleSheet(
            u"#frCardFace { background: white; border: 1px solid #b0b0b0; border-radius: 4px; }"_s);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(2);

        m_job = new TAreaButton(u"btJob"_s);
        auto* head = new QHBoxLayout(m_job);
        head->setContentsMargins(6, 4, 6, 4);
        m_picture = new QLabel;
        m_picture->setFixedSize(kCardPictureSize, kCardPictureSize);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(0);
        auto* kind = new QLabel(u"Backup-Auftrag"_s);
        kind->setStyleSheet(u"color: #555;"_s);
        m_name = new QLabel;
        QFont big = m_name->font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.25);
        m_name->setFont(big);
        titles->addWidget(kind);
        titles->addWidget(m_name);
        head->addWidget(m_picture);
        head->addLayout(titles, 1);
        column->addWidget(m_job);
        connect(m_job, &QPushButton::clicked, this, [this] { openJob(); });

        // Target n uses array index n - 1. Its format button opens the options page and its timing
        // button the schedule page.
        for (int n = 1; n <= 5; ++n) {
            TTarget& t = m_targets[std::size_t(n - 1)];
            t.caption = new QLabel;
            t.caption->setObjectName(u"lbTarget%1"_s.arg(n));
            QFont bold = t.caption->font();
            bold.setBold(true);
            t.caption->setFont(bold);
            // The unique_ptr owns the small struct, while its button joins the card through the
            // column layout.
            t.format = std::make_unique<TAreaLines>(u"btFormat%1"_s.arg(n), u"Sicherungsformat:"_s,
                                                    u"Sicherungsmodus:"_s);
            t.timing = std::make_unique<TAreaLines>(u"btTiming%1"_s.arg(n), u"Zeitpunkt:"_s, QString());
            column->addSpacing(4);
            column->addWidget(t.caption);
            column->addWidget(t.format->button);
            column->addWidget(t.timing->button);
            connect(t.format->button, &QPushButton::clicked, this,
                    [this, n] { openTarget(n, TPageId::TargetOptions); });
            connect(t.timing->button, &QPushButton::clicked, this,
                    [this, n] { openTarget(n, TPageId::TargetSchedule); });
        }
        column->addStretch(1);
        outer->addWidget(card, 1);
        m_number = new QLabel;
        m_number->setObjectName(u"lbNumber"_s);
        m_number->setAlignment(Qt::AlignCenter);
        outer->addWidget(m_number);
    }

    void Show(const TPlanCard& card)
    {
        // The category picture is made anew for every card shown, at the widget's pixel ratio.
        m_picture->setPixmap(CategoryPicture(card.category, kCardPictureSize, devicePixelRatioF()));
        m_name->setText(card.jobName);
        m_job->setAccessibleName(u"Backup-Auftrag "_s + card.jobName);
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
            const TPlanTarget& data = card.targets[i];
            TTarget& t = m_targets[i];
            t.caption->setText(data.caption);
            t.caption->setStyleSheet(u"color: "_s + captionColour(data.colour) + u';');
            t.caption->setAccessibleName(data.caption + u", "_s + colourWord(data.colour));
            t.format->values[0]->setText(data.format);
            t.format->values[1]->setText(data.mode);
            t.timing->values[0]->setText(data.timing);
            t.timing->values[1]->setText(data.timing2);
            // Only a target that is on has pages to open.
            const bool on = data.colour == TPlanTarget::On;
            t.format->button->setEnabled(on);
            t.timing->button->setEnabled(on);
            t.format->button->setAccessibleName(data.caption + u": Sicherungsformat: "_s + data.format +
                                                u", Sicherungsmodus: "_s + data.mode);
            // The two timing lines are joined and trimmed, so an empty second line leaves no
            // trailing space in the name.
            t.timing->button->setAccessibleName(data.caption + u": Zeitpunkt: "_s +
                                                (data.timing + u' ' + data.timing2).trimmed());
        }
        m_number->setText(card.number);
    }

    QPushButton* JobButton() const { return m_job; }

private:
    struct TTarget
    {
        QLabel* caption = nullptr;
        std::unique_ptr<TAreaLines> format;
        std::unique_ptr<TAreaLines> timing;
    };
    TAreaButton* m_job = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_name = nullptr;
    std::array<TTarget, 5> m_targets;
    QLabel* m_number = nullptr;
};

void OpenJobTargetPage(TfCVUI5& form, const QString& jobPath, int target, TPageId page)
{
    // EnsurePage provides the job editing page. If that page is not of the expected type or the
    // target page is not available, nothing opens.
    auto* jobPage = dynamic_cast<TPageEditJob*>(form.EnsurePage(TPageId::EditJob));
    if (!jobPage || !form.PageAvailable(page))
        return;
    // The target is set on the job page first, then the job, and only then is the page opened.
    jobPage->SetOpenTarget(target);
    form.SetOpenJob(jobPath);
    form.OpenPage(page);
}

TPageBackupPlan::TPageBackupPlan(TfCVUI5& form) : TManagerPage(form, TPageId::BackupPlan)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 12);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(24);
    for (std::size_t i = 0; i < m_views.size(); ++i) {
        auto* view = new TPlanCardView(u"frCard%1"_s.arg(i + 1));
        // Each lambda captures its slot index and reads m_first at click time, so slot 1 opens
        // m_cards[m_first + 1].
        view->openJob = [this, i] {
            m_returning = true;
            Form().SetOpenJob(m_cards[m_first + int(i)].jobPath);
            Form().OpenPage(TPageId::EditJob);
        };
        view->openTarget = [this, i](int target, TPageId page) {
            m_returning = true;
            OpenJobTargetPage(Form(), m_cards[m_first + int(i)].jobPath, target, page);
        };
        m_views[i] = view;
        cards->addWidget(view, 1);
    }
    layout->addLayout(cards, 1);
    m_scroll = new QScrollBar(Qt::Horizontal);
    m_scroll->setObjectName(u"sbCards"_s);
    m_scroll->setAccessibleName(u"Aufträge blättern"_s);
    m_scroll->setFocusPolicy(Qt::NoFocus); // the arrow keys scroll from anywhere on the page
    layout->addWidget(m_scroll);
    // showCards sets the value under a signal blocker, so this connection reacts only to user
    // moves.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) { ScrollTo(value); });
}

void TPageBackupPlan::PageShown()
{
    QList<TJobItemInfo> items;
    if (const auto* list = dynamic_cast<const TPageJobList*>(Form().Page(TPageId::JobList))) {
        // The job list's entries in its order, read again: a target page may have changed them.
        for (const QString& path : list->Paths())
            items.append(ReadJobItem(path, Form().MediaTable()));
    } else {
        // Without the job list page, the folder is read directly with an empty third argument.
        items = FillJobList(Form().Startup().jobFolder, Form().MediaTable(), {});
    }
    // The autorun state is read once and shared by all cards.
    const bool autorun = AutorunOn(Form().Core());
    m_cards.clear();
    m_cards.reserve(items.size());
    for (int i = 0; i < items.size(); ++i)
        m_cards.append(BuildPlanCard(items[i], Form().MediaTable(), autorun, i + 1));
    // Back from a job or target page returns to the same cards.
    ScrollTo(m_returning ? m_first : 0);
    m_returning = false;
    showCards();
    m_views[0]->JobButton()->setFocus();
}

int TPageBackupPlan::ShownCount() const
{
    // Two cards fit only from 2 × 400 + 72 = 872 px, e.g. 871 px shows one. The count never
    // exceeds the number of cards, so an empty list shows 0.
    const int fit = width() >= 2 * kMinCardWidth + 72 ? 2 : 1;
    return std::min<int>(fit, int(m_cards.size()));
}

int TPageBackupPlan::lastFirst() const
{
    // The highest first index, e.g. 5 cards with 2 shown gives 3; 0 cards give 0.
    return std::max(0, int(m_cards.size()) - ShownCount());
}

void TPageBackupPlan::ScrollTo(int first)
{
    // Clamping makes every caller's overshoot harmless, e.g. ScrollTo(-1) gives 0.
    m_first = std::clamp(first, 0, lastFirst());
    showCards();
}

void TPageBackupPlan::showCards()
{
    const int shown = ShownCount();
    for (int i = 0; i < int(m_views.size()); ++i) {
        const bool visible = i < shown;
        // Hidden slots are not filled; visible ones stay in range, because m_first + i < count
        // whenever i < shown and m_first ≤ count - shown.
        if (visible)
            m_views[std::size_t(i)]->Show(m_cards[m_first + i]);
        m_views[std::size_t(i)]->setVisible(visible);
    }
    // The blocker stops setValue from calling ScrollTo again through valueChanged.
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, lastFirst());
    // A page step of the shown count (at least 1) lets a click in the bar's track move by a full
    // view.
    m_scroll->setPageStep(std::max(1, shown));
    m_scroll->setValue(m_first);
    m_scroll->setVisible(lastFirst() > 0);
    if (Form().CurrentPage() == Id())
        Form().Header().SetArrows(lastFirst() > 0, m_first > 0, m_first < lastFirst());
}

void TPageBackupPlan::Step(int direction)
{
    ScrollTo(m_first + direction);
}

void TPageBackupPlan::jumpToLetter(const QString& text)
{
    // Compares the first character case-insensitively with each job name's first character; the
    // first match in card order wins, and no match does nothing.
    const QString letter = text.left(1).toLower();
    for (int i = 0; i < m_cards.size(); ++i) {
        if (m_cards[i].jobName.left(1).toLower() != letter)
            continue;
        ScrollTo(i);
        // After clamping, the matched card is in slot 0 or slot 1. E.g. 5 cards with two shown and
        // i = 4 gives m_first 3, so slot 1 gets the focus.
        m_views[std::size_t(std::clamp(i - m_first, 0, 1))]->JobButton()->setFocus();
        return;
    }
}

bool TPageBackupPlan::PageKey(QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        ScrollTo(m_first - 1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        ScrollTo(m_first + 1);
        return true;
    case Qt::Key_PageUp:
        ScrollTo(m_first - ShownCount());
        return true;
    case Qt::Key_PageDown:
        ScrollTo(m_first + ShownCount());
        return true;
    case Qt::Key_Home:
        ScrollTo(0);
        return true;
    case Qt::Key_End:
        ScrollTo(lastFirst());
        return true;
    default:
        break;
    }
    const QString text = key.text();
    // Keys with Ctrl, Alt or Meta, or without a letter or digit, are passed back to the frame. A
    // digit also jumps to a name starting with it.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) || text.isEmpty() ||
        !text.front().isLetterOrNumber())
        return false;
    jumpToLetter(text);
    return true;
}

void TPageBackupPlan::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const int amount = delta.y() != 0 ? delta.y() : delta.x();
    if (amount == 0)
        return;
    // One card per notch; a touch pad's small deltas still move one.
    const int steps = std::max(1, std::abs(amount) / 120);
    ScrollTo(m_first + (amount > 0 ? -steps : steps));
    event->accept();
}

void TPageBackupPlan::resizeEvent(QResizeEvent* event)
{
    TManagerPage::resizeEvent(event);
    // A resize can change how many cards fit, so m_first is clamped again and the views are
    // redrawn.
    ScrollTo(m_first);
}

} // namespace cv::manager
