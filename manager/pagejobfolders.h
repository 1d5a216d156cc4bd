#pragma once

#include "manager/sourcespage.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cv::manager {

class TTypeMaskPanel;

// Opens the folders page for [Folder] (`drives` false) or [Drives].
void OpenFoldersPage(TfCVUI5& form, bool drives);

// "Ordner sichern" and "Laufwerk sichern": one page in two modes.
class TPageJobFolders final : public TSourcesPage
{
    Q_OBJECT
public:
    explicit TPageJobFolders(TfCVUI5& form);

    QString Title() const override;
    void PageShown() override;
    bool PageKey(QKeyEvent& key) override;
    bool DriveMode() const { return m_drives; }

protected:
    TSourceSection Section() const override
    {
        return m_drives ? TSourceSection::Drives : TSourceSection::Folder;
    }
    void FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const override;
    bool SaveExtras() override;
    void Loaded() override;

private:
    void applyMode();
    QString fieldFolder() const; // without trailing "\"
    void add();
    void findTypes();
    void showMenu(const QPoint& at);
    void updateButtons();
    void changeSelected(const std::function<void(TSourceEntry&)>& change);

    bool m_drives = false;
    QLabel* m_question = nullptr;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_folder = nullptr;
    QComboBox* m_drive = nullptr;
    QPushButton* m_pick = nullptr;
    QPushButton* m_find = nullptr;
    QCheckBox* m_subfolders = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    TTypeMaskPanel* m_types = nullptr;
};

// A drive's caption carries its letter, so that two volumes with the same
// label stay apart: "Daten (E:)"; "E:" alone without a label.
QString DriveCaption(const QString& drivePath);

} // namespace cv::manager
