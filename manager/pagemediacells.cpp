/*
 * TMediaCells is a grid of radio buttons, each carrying an int value. Because auto-exclusivity is
 * off, SetValue itself keeps at most one button checked, and the value 0 means none. FormatCells
 * and ModeCells supply the cells for the format and mode questions. AddFormatAndModeQuestions
 * places both grids under bold question labels in a layout and calls a callback on every choice.
 * The icon helpers map media types and drives to standard style icons.
 */
#include "manager/pagemediacells.h"

#include "jobmodel/mediaset.h"
#include "manager/model/drivesuggest.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TMediaCells::TMediaCells(const QString& objectName, const QString& accessibleName, int columns,
                         QWidget* parent)
    : QWidget(parent), m_columns(columns), m_grid(new QGridLayout(this))
{
    setObjectName(objectName);
    setAccessibleName(accessibleName);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(6);
}

void TMediaCells::SetCells(const QList<TMediaCell>& cells)
{
    // The current choice is read before the rebuild and set again afterwards. If the new cells
    // lack that value, no button ends up checked.
    const int chosen = Value();
    m_cells.clear();
    // Every old cell widget and its layout item are deleted, so repeated calls do not pile up
    // widgets.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const TMediaCell& c = cells.at(i);
        auto* cell = new QWidget;
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* button = new QRadioButton(c.title);
        button->setObjectName(c.name);
        button->setAccessibleName(c.title);
        button->setIcon(c.icon);
        button->setToolTip(c.toolTip);
        // Exclusivity is handled by SetValue rather than by Qt, so SetValue(0) can clear every
        // button.
        button->setAutoExclusive(false);
        QFont f = button->font();
        // A cell is bold only when it has a description.
        f.setBold(!c.description.isEmpty());
        button->setFont(f);
        column->addWidget(button);
        if (!c.description.isEmpty()) {
            auto* text = new QLabel(c.description);
            text->setWordWrap(true);
            // The description is indented by the radio indicator's width plus 6 pixels, so it
            // lines up with the button's text.
            text->setIndent(QApplication::style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + 6);
            button->setAccessibleDescription(c.description);
            column->addWidget(text);
        }
        column->addStretch(1);
        connect(button, &QAbstractButton::clicked, this, [this, value = c.value] {
            // SetValue checks the clicked button again even if the click had cleared it, so a
            // choice cannot be undone by clicking it twice.
            SetValue(value);
            Q_EMIT Chosen(value);
        });
        m_cells.append({c.value, button});
        // Cells fill the grid row by row. With 3 columns, cell index 4 goes to row 1, column 1.
        m_grid->addWidget(cell, int(i) / m_columns, int(i) % m_columns);
    }
    for (int col = 0; col < m_columns; ++col)
        m_grid->setColumnStretch(col, 1);
    SetValue(chosen);
}

int TMediaCells::Value() const
{
    for (const auto& [value, button] : m_cells)
        if (button->isChecked())
            return value;
    // Returns the value of the first checked button, or 0 when none is checked.
    return 0;
}

void TMediaCells::SetValue(int value)
{
    for (const auto& [v, button] : std::as_const(m_cells))
        button->setChecked(value != 0 && v == value);
}

QAbstractButton* TMediaCells::Cell(int value) const
{
    for (const auto& [v, button] : m_cells)
        if (v == value)
            return button;
    // Returns nullptr when no cell has that value.
    return nullptr;
}

QList<TMediaCell> FormatCells()
{
    const QString descriptions[] = {
        u"In diesem Format werden alle zu sichernden Dateien in ein einziges komprimiertes Archiv verpackt."_s,
        u"In diesem Format werden alle zu sichernden Dateien unkomprimiert in entsprechenden Ordnern gesichert."_s,
        u"In diesem Format werden alle zu sichernden Dateien eines Ordners jeweils in ein komprimiertes "
        u"Archiv "
        "verpackt."_s,
    };
    QList<TMediaCell> cells;
    for (int format = 1; format <= 6; ++format)
        cells.append({format,
                      u"ceFormat"_s + QString::number(format),
                      FormatName(format),
                      descriptions[(format - 1) % 3],
                      {}});
    return cells;
}

QList<TMediaCell> ModeCells()
{
    const QString descriptions[] = {
        u"In diesem Modus werden nur die seit dem letzten Backup geänderten Dateien auf dem Medium "
        "aktualisiert."_s,
        u"In diesem Modus werden bei jedem Backup stets alle zu sichernden Dateien auf dem Medium gespeichert."_s,
        u"In diesem Modus werden nur die seit dem letzten Backup geänderten Dateien jeweils inkrementell "
        "archiviert."_s,
    };
    QList<TMediaCell> cells;
    for (int mode = 1; mode <= 3; ++mode)
        cells.append({mode, u"ceMode"_s + QString::number(mode), ModeName(mode), descriptions[mode - 1], {}});
    return cells;
}

QIcon MediaTypeIcon(int mediaType)
{
    QStyle* style = QApplication::style();
    switch (mediaType) {
    case mtHardDisk:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case mtOptical:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case mtRemovable:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    case mtNetwork:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case mtFtp:
        return style->standardIcon(QStyle::SP_DirLinkIcon);
    default:
        // Any media type without a case gets the question-mark icon.
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    }
}

QIcon DriveIcon(const platform::Drive& drive)
{
    using platform::DriveType;
    // The system drive takes precedence, then a drive bound to a folder, then the drive type.
    // DriveType::Unknown falls through to MediaTypeIcon(0).
    if (drive.letter == SystemDriveLetter)
        return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    if (drive.boundFolder)
        return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    switch (drive.type) {
    case DriveType::Fixed:
        return MediaTypeIcon(mtHardDisk);
    case DriveType::Optical:
        return MediaTypeIcon(mtOptical);
    case DriveType::Removable:
        return MediaTypeIcon(mtRemovable);
    case DriveType::Network:
        return MediaTypeIcon(mtNetwork);
    case DriveType::Unknown:
        break;
    }
    return MediaTypeIcon(0);
}

QWidget* MakeQuestionLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    // The buddy ties the question to its grid of cells.
    label->setBuddy(buddy);
    return label;
}

} // namespace cv::manager

namespace cv::manager {

TFormatModeCells AddFormatAndModeQuestions(QVBoxLayout& layout, const std::function<void()>& changed)
{
    // Both grids have 3 columns, so the six formats fill two rows and the three modes fill one.
    TFormatModeCells cells{new TMediaCells(u"ceFormats"_s, u"Format"_s, 3),
                           new TMediaCells(u"ceModes"_s, u"Modus"_s, 3)};
    cells.formats->SetCells(FormatCells());
    cells.modes->SetCells(ModeCells());
    layout.addSpacing(12);
    layout.addWidget(MakeQuestionLabel(
        u"In welchem Format sollen auf diesem Medium bevorzugt Backup-Archive erstellt werden?"_s,
        cells.formats));
    layout.addWidget(cells.formats);
    layout.addSpacing(12);
    layout.addWidget(MakeQuestionLabel(
        u"In welchem Modus sollen auf diesem Medium bevorzugt Ihre Daten gesichert werden?"_s, cells.modes));
    layout.addWidget(cells.modes);
    for (TMediaCells* c : {cells.formats, cells.modes})
        QObject::connect(c, &TMediaCells::Chosen, c, [changed] { changed(); });
    return cells;
}

} // namespace cv::manager
