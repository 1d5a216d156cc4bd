#pragma once

#include "manager/page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QWidget;

namespace cv::manager {

// "Neuer Auftrag": name, category, optionally one of the sixteen templates
// and where it searches; "Auftrag einrichten" creates the job and opens
// its job page.
//
// Objects: edName, lvCategory (item data Qt::UserRole = category),
// rbOwnElements, rbTemplate, lvTemplates (Qt::UserRole = template number),
// lbTemplateInfo, pnLocation with lbLocation, rbDocuments, rbDrive,
// cbDrive (Qt::UserRole = letter), btCreate.
class TPageNewJob final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageNewJob(TfCVUI5& form);

    void PageShown() override;
    bool PageKey(QKeyEvent& key) override;

    // Opened from the job list: its category, else 4 (Dokumente).
    void SetCategory(int category);
    // Creates the job as "Auftrag einrichten" does.
    void CreateJob();

private:
    int selectedTemplate() const;
    void templateChosen();
    void updateLocation();
    void fillDrives();

    QLineEdit* m_name = nullptr;
    QListWidget* m_categories = nullptr;
    QRadioButton* m_own = nullptr;
    QRadioButton* m_useTemplate = nullptr;
    QListWidget* m_templates = nullptr;
    QLabel* m_templateInfo = nullptr;
    QWidget* m_location = nullptr;
    QRadioButton* m_documents = nullptr;
    QRadioButton* m_drive = nullptr;
    QComboBox* m_drives = nullptr;
};

} // namespace cv::manager
