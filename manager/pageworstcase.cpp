/*
 * Shows the emergency guide page: a grid of checkable scenario cells with icons from a compiled-in
 * resource, and for the selected scenario its description, prevention tips, emergency steps and a
 * likelihood gauge. SelectScenario is where the selection changes and all of these widgets
 * refresh; cell clicks, the arrow keys in PageKey and the constructor all go through it. Two links
 * print the emergency plan and the data card for the form.
 */
#include "manager/pageworstcase.h"

#include "manager/emergencyprint.h"
#include "manager/model/worstcase.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this file-level helper outside
// cv::manager.
static void initEmergencyResources()
{
    Q_INIT_RESOURCE(pageworstcase);
}

namespace cv::manager {

void InitEmergencyArtwork()
{
    // A function-local static is initialised only once, so repeated page construction registers
    // the resource a single time.
    static const bool done = (initEmergencyResources(), true);
    Q_UNUSED(done);
}

namespace {

// Scenario n goes to row (n−1)/3, column (n−1)%3; e.g. scenario 5 lands in row 1, column 1.
constexpr int CellColumns = 3;

QString bulletList(const QString& lines)
{
    QString html = u"<ul style=\"margin-left:0px; -qt-list-indent:1\">"_s;
    // Each line is HTML-escaped, so characters such as < or & in the text show literally inside
    // the list.
    for (const QString& line : WorstCaseLines(lines))
        html += u"<li>"_s + line.toHtmlEscaped() + u"</li>"_s;
    return html + u"</ul>"_s;
}

QLabel* wrappingLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* headingLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* link(const QString& name, const QString& text, const QString& accessibleName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    button->setProperty("cvHotLabel", true);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace

TPageWorstCase::TPageWorstCase(TfCVUI5& form) : TManagerPage(form, TPageId::WorstCase)
{
    InitEmergencyArtwork();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    auto* question = new QLabel(u"Zu welchem Notfall-Szenario möchten Sie jetzt eine Anleitung erhalten?"_s);
    question->setObjectName(u"lbQuestion"_s);
    question->setWordWrap(true);
    QFont questionFont = question->font();
    questionFont.setBold(true);
    question->setFont(questionFont);
    outer->addWidget(question);

    auto* cells = new QGridLayout;
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (const TWorstCase& scenario : WorstCases()) {
        auto* cell = new QToolButton;
        cell->setObjectName(u"cell"_s + QString::number(scenario.number));
        cell->setAccessibleName(scenario.title);
        cell->setText(scenario.title);
        // Example: scenario 4 loads ":/manager/WORSTCASE_4.png".
        cell->setIcon(QIcon(u":/manager/WORSTCASE_%1.png"_s.arg(scenario.number)));
        cell->setIconSize(QSize(72, 54));
        cell->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        cell->setCheckable(true);
        cell->setAutoRaise(true);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The button id is the scenario number, so idClicked hands that number straight to
        // SelectScenario.
        m_group->addButton(cell, scenario.number);
        cells->addWidget(cell, (scenario.number - 1) / CellColumns, (scenario.number - 1) % CellColumns);
        m_cells.append(cell);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int number) { SelectScenario(number); });
    outer->addLayout(cells);

    m_description = wrappingLabel(u"lbDescription"_s);
    outer->addSpacing(8);
    outer->addWidget(m_description);

    auto* lists = new QGridLayout;
    lists->addWidget(headingLabel(u"Tipps zur Vorbeugung"_s), 0, 0);
    lists->addWidget(headingLabel(u"So verhalten Sie sich im Notfall"_s), 0, 1);
    m_tips = wrappingLabel(u"lbTips"_s);
    m_steps = wrappingLabel(u"lbSteps"_s);
    lists->addWidget(m_tips, 1, 0, Qt::AlignTop);
    lists->addWidget(m_steps, 1, 1, Qt::AlignTop);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);
    outer->addSpacing(8);
    outer->addLayout(lists);

    auto* gaugeRow = new QHBoxLayout;
    auto* gaugeLabel = new QLabel(u"Eintrittswahrscheinlichkeit:"_s);
    m_gauge = new QProgressBar;
    m_gauge->setObjectName(u"gaLikelihood"_s);
    m_gauge->setAccessibleName(u"Eintrittswahrscheinlichkeit"_s);
    m_gauge->setRange(0, WorstCaseLikelihoodMax);
    m_gauge->setFormat(u"%v von %m"_s);
    gaugeLabel->setBuddy(m_gauge);
    gaugeRow->addWidget(gaugeLabel);
    gaugeRow->addWidget(m_gauge, 1);
    outer->addSpacing(8);
    outer->addLayout(gaugeRow);
    outer->addStretch(1);

    auto* links = new QHBoxLayout;
    auto* plan = link(u"lnPrintPlan"_s, u"Notfallplan &drucken"_s, u"Notfallplan drucken"_s);
    auto* card = link(u"lnPrintCard"_s, u"Notfall-Daten&karte drucken"_s, u"Notfall-Datenkarte drucken"_s);
    connect(plan, &QPushButton::clicked, this, [this] { PrintEmergencyPlan(Form()); });
    connect(card, &QPushButton::clicked, this, [this] { PrintEmergencyCard(Form()); });
    links->addWidget(plan);
    links->addWidget(card);
    links->addStretch(1);
    outer->addLayout(links);

    SelectScenario(1);
}

void TPageWorstCase::SelectScenario(int number)
{
    // The clamp keeps the index in range: a number of 0 or below selects the first scenario, a
    // number past the count selects the last.
    const TWorstCase& scenario = WorstCases().at(std::clamp(number, 1, int(WorstCases().size())) - 1);
    m_selected = scenario.number;
    // Checking the cell here keeps the grid in step when the selection comes from keys or the
    // constructor rather than a click.
    m_group->button(scenario.number)->setChecked(true);
    m_description->setText(scenario.description);
    m_tips->setText(bulletList(scenario.tips));
    m_steps->setText(bulletList(scenario.steps));
    m_gauge->setValue(scenario.likelihood);
}

void TPageWorstCase::PageShown()
{
    // Gives the selected cell focus, so the arrow keys in PageKey work at once.
    m_cells.at(m_selected - 1)->setFocus(Qt::OtherFocusReason);
}

bool TPageWorstCase::PageKey(QKeyEvent& key)
{
    // Keys are handled only while a cell has focus; false leaves them to the caller and to other
    // widgets.
    if (!m_cells.contains(focusWidget()))
        return false;
    const int count = int(m_cells.size());
    int next = m_selected;
    switch (key.key()) {
    case Qt::Key_Left:
        // Left and right wrap around; with 7 cells, Left on 1 gives 7 and Right on 7 gives 1.
        next = m_selected > 1 ? m_selected - 1 : count;
        break;
    case Qt::Key_Right:
        next = m_selected < count ? m_selected + 1 : 1;
        break;
    case Qt::Key_Up:
        // Up and down stop at the edges; with 7 cells, Down on 4 gives 7 but Down on 5 stays at 5,
        // since 8 is past the count.
        next = m_selected > CellColumns ? m_selected - CellColumns : m_selected;
        break;
    case Qt::Key_Down:
        next = m_selected + CellColumns <= count ? m_selected + CellColumns : m_selected;
        break;
    default:
        return false;
    }
    SelectScenario(next);
    // Focus follows the selection, so the next key press still passes the cell check above.
    m_cells.at(next - 1)->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace cv::manager
