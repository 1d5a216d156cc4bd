#pragma once

#include "platform/drives.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QGridLayout;
class QVBoxLayout;

namespace cv::manager {

// One choice of a media page: a title, an optional description below it.
struct TMediaCell
{
    int value = 0; // what the choice stands for; never 0
    QString name;  // object name of the cell's button
    QString title;
    QString description;
    QIcon icon;
    QString toolTip;
};

// The cells of one question of the media pages: at most one chosen, none
// at all is a valid state ("not chosen yet"). Arrow keys and Tab reach them.
class TMediaCells final : public QWidget
{
    Q_OBJECT
public:
    TMediaCells(const QString& objectName, const QString& accessibleName, int columns,
                QWidget* parent = nullptr);

    void SetCells(const QList<TMediaCell>& cells);
    // 0 when no cell is chosen.
    int Value() const;
    // 0 (or a value without a cell) chooses none.
    void SetValue(int value);
    QAbstractButton* Cell(int value) const;

Q_SIGNALS:
    // The user chose a cell.
    void Chosen(int value);

private:
    int m_columns;
    // Plain buttons, no QButtonGroup: in a group Tab reaches only one of them.
    QList<QPair<int, QAbstractButton*>> m_cells;
    QGridLayout* m_grid = nullptr;
};

// The cells of the choices shared by the media pages.
QList<TMediaCell> FormatCells();
QList<TMediaCell> ModeCells();

// Pictures of the media types and of the drives.
QIcon MediaTypeIcon(int mediaType);
QIcon DriveIcon(const platform::Drive& drive);

// A question above a group of cells, bold, wrapping.
QWidget* MakeQuestionLabel(const QString& text, QWidget* buddy);

// The format and mode questions of both setup pages with their cells,
// added to `layout`; a choice calls `changed`.
struct TFormatModeCells
{
    TMediaCells* formats = nullptr;
    TMediaCells* modes = nullptr;
};
TFormatModeCells AddFormatAndModeQuestions(QVBoxLayout& layout, const std::function<void()>& changed);

} // namespace cv::manager
