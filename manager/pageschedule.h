#pragma once

#include "manager/settingspage.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimeEdit;
class QTimer;

namespace cv::manager {

struct TScheduleSettings;

// "Zeitpunkt": when target n of the open job runs by itself. Objects:
// lvPresets, lbPresetHint, chStartup, chOnTime, chShutdown (hint on
// Linux's shutdown rule), edTime, btMinus, btPlus, chRepeat, lbClock
// (every 250 ms), lbPreview, lnSave.
class TPageTargetSchedule final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageTargetSchedule(TfCVUI5& form);

    QString Title() const override;
    bool Save() override;
    // The values on the screen.
    TScheduleSettings Settings() const;

protected:
    void Load() override;

private:
    void changed();
    void updateEnabling();
    void step(bool forward);
    void showClock();

    int m_target = 1;
    QListWidget* m_presets = nullptr;
    QLabel* m_presetHint = nullptr;
    QCheckBox* m_startup = nullptr;
    QCheckBox* m_onTime = nullptr;
    QCheckBox* m_shutdown = nullptr;
    QTimeEdit* m_time = nullptr;
    QPushButton* m_minus = nullptr;
    QPushButton* m_plus = nullptr;
    QCheckBox* m_repeat = nullptr;
    QLabel* m_clock = nullptr;
    QLabel* m_preview = nullptr;
    QTimer* m_clockTimer = nullptr;
};

} // namespace cv::manager
