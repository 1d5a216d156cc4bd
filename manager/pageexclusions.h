#pragma once

#include "jobmodel/exclusions.h"
#include "manager/settingspage.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace cv::manager {

// "Globale Ausschlussliste": the entries no backup takes, by group.
class TPageExclusions final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageExclusions(TfCVUI5& form);

    bool Save() override;
    bool TakeDrop(const QStringList& paths) override;
    bool PageKey(QKeyEvent& key) override;

protected:
    void Load() override;

private:
    void add();
    void removeSelected();
    void restoreDefaults();
    void pickFiles();
    void pickFolder();
    void showList();
    void selectionChanged();
    void updateButtons();
    // The entries in the order the list shows them: by group.
    QList<TExclusionEntry> shownOrder() const;

    QLineEdit* m_entry = nullptr;
    QComboBox* m_group = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QTreeWidget* m_list = nullptr;
    QList<TExclusionEntry> m_entries;
};

} // namespace cv::manager
