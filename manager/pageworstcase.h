#pragma once

#include "manager/page.h"

#include <QList>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QToolButton;

namespace cv::manager {

// Makes the pictures WORSTCASE_1 ... 6 and EMERGENCYCARD (":/manager/")
// available; the library is static, so its resources need this once.
void InitEmergencyArtwork();

// "Notfallplan": six emergency scenarios with their tips, steps and
// likelihood; links print the emergency plan and the data card.
// Arrow keys move between the scenario cells.
class TPageWorstCase final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageWorstCase(TfCVUI5& form);

    // Selects scenario 1 ... 6.
    void SelectScenario(int number);
    int SelectedScenario() const { return m_selected; }

    void PageShown() override;
    bool PageKey(QKeyEvent& key) override;

private:
    QList<QToolButton*> m_cells;
    QButtonGroup* m_group = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_tips = nullptr;
    QLabel* m_steps = nullptr;
    QProgressBar* m_gauge = nullptr;
    int m_selected = 0;
};

} // namespace cv::manager
