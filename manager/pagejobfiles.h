#pragma once

#include "manager/sourcespage.h"

class QLineEdit;
class QPushButton;

namespace cv::manager {

// "Dateien sichern": single files of a job ([Files]).
class TPageJobFiles final : public TSourcesPage
{
    Q_OBJECT
public:
    explicit TPageJobFiles(TfCVUI5& form);

    bool TakeDrop(const QStringList& paths) override;
    bool PageKey(QKeyEvent& key) override;

    // Adds whole paths (picked or dropped; a Linux name may hold "|").
    void AddPaths(const QStringList& paths);

protected:
    TSourceSection Section() const override { return TSourceSection::Files; }
    void FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const override;
    void Loaded() override;

private:
    void addTyped();
    void pickFiles();
    void showMenu(const QPoint& at);
    void toggleExcluded();
    void openSelected();
    void updateButtons();

    QLineEdit* m_path = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace cv::manager
