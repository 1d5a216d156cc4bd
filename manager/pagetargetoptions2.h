#pragma once

#include "manager/settingspage.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace cv::manager {

// "Weitere Auftragsoptionen": compression, advisor exclusion, the question
// before use and the alternate path of target n. Objects: lvCompression,
// rbAdvisorNo/rbAdvisorYes, rbPromptNo/rbPromptYes, rbPathNo/rbPathYes,
// lbDrive (the set's drive letter + ":\", read-only), edPath, lnSave.
class TPageTargetOptions2 final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageTargetOptions2(TfCVUI5& form);

    QString Title() const override;
    bool Save() override;

protected:
    void Load() override;

private:
    std::pair<QRadioButton*, QRadioButton*> addChoice(const QString& question, const QString& yesText,
                                                      const QString& name);

    int m_target = 1;
    QListWidget* m_compression = nullptr;
    std::pair<QRadioButton*, QRadioButton*> m_advisor{};
    std::pair<QRadioButton*, QRadioButton*> m_prompt{};
    std::pair<QRadioButton*, QRadioButton*> m_path{};
    QLabel* m_drive = nullptr;
    QLineEdit* m_pathField = nullptr;
};

} // namespace cv::manager
