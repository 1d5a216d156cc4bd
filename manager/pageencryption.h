/*
 * Declares the archive-password settings page: two masked fields that are loaded, saved together
 * and cleared when the page is left.
 */
#pragma once

#include "manager/settingspage.h"

class QLineEdit;

namespace cv::manager {

// "Datenverschlüsselung": the archive password, entered twice.
class TPageEncryption final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageEncryption(TfCVUI5& form);

    bool Save() override;
    void PageLeaving() override;

protected:
    void Load() override;

private:
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
};

} // namespace cv::manager
