#pragma once

#include "manager/settingspage.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

namespace cv::manager {

// "Erweiterte Optionen": mirror clean-up and the e-mail report with its
// account and a test message.
class TPageGeneralEx final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageGeneralEx(TfCVUI5& form);

    bool Save() override;

protected:
    void Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* addField(QFormLayout& form, const QString& caption, const QString& name);
    void sendTestMessage();
    int delayDays() const;
    void stepDelay(int step);

    QCheckBox* m_cleanup = nullptr;
    QLineEdit* m_delay = nullptr; // whole days
    QCheckBox* m_email = nullptr;
    QComboBox* m_level = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_auth = nullptr;
};

} // namespace cv::manager
