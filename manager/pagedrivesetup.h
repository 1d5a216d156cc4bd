#pragma once

#include "manager/settingspage.h"

class QPushButton;

namespace cv::manager {

class TMediaCells;

// "Medien-Setup: " + caption for media types 1 ... 4: the drive letter
// (26 cells from the drive table, a suggestion when never chosen, folders
// bound to free letters), the format and the mode.
class TPageDriveSetup final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageDriveSetup(TfCVUI5& form);

    QString Title() const override;
    bool Save() override;

protected:
    void Load() override;

private:
    int mediaType() const;
    void fillLetters();
    void refreshBindButtons();
    void bindFolder();
    void unbindFolder();

    TMediaCells* m_letters = nullptr;
    TMediaCells* m_formats = nullptr;
    TMediaCells* m_modes = nullptr;
    QPushButton* m_bind = nullptr;
    QPushButton* m_unbind = nullptr;
};

} // namespace cv::manager
