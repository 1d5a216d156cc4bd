#pragma once

#include "manager/sourcespage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace cv::manager {

class TTypeMaskPanel;

// "Dateitypen sichern": file types below folders ([FileTypes]).
class TPageJobFileTypes final : public TSourcesPage
{
    Q_OBJECT
public:
    explicit TPageJobFileTypes(TfCVUI5& form);

    bool PageKey(QKeyEvent& key) override;

protected:
    TSourceSection Section() const override { return TSourceSection::FileTypes; }
    void FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const override;
    bool SaveExtras() override;
    void Loaded() override;

private:
    void add();
    void findTypes();
    void showMenu(const QPoint& at);
    void updateButtons();

    QLineEdit* m_folder = nullptr;
    QPushButton* m_find = nullptr;
    QCheckBox* m_subfolders = nullptr;
    TTypeMaskPanel* m_types = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace cv::manager
