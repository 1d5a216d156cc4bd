#pragma once

#include "manager/foldertypespage.h"

#include <functional>

class QComboBox;
class QLabel;

namespace cv::manager {

// Opens the folders page for [Folder] (`drives` false) or [Drives].
void OpenFoldersPage(TfCVUI5& form, bool drives);

// "Ordner sichern" and "Laufwerk sichern": one page in two modes.
class TPageJobFolders final : public TFolderTypesPage
{
    Q_OBJECT
public:
    explicit TPageJobFolders(TfCVUI5& form);

    QString Title() const override;
    void PageShown() override;
    bool DriveMode() const { return m_drives; }

protected:
    TSourceSection Section() const override
    {
        return m_drives ? TSourceSection::Drives : TSourceSection::Folder;
    }
    void FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const override;
    void Loaded() override;
    QString FieldFolder() const override;
    void ShowInField(const TSourceEntry& entry) override;

private:
    void applyMode();
    void add();
    void showMenu(const QPoint& at);
    void changeSelected(const std::function<void(TSourceEntry&)>& change);

    bool m_drives = false;
    QLabel* m_question = nullptr;
    QLabel* m_prompt = nullptr;
    QComboBox* m_drive = nullptr;
};

// A drive's caption carries its letter, so that two volumes with the same
// label stay apart: "Daten (E:)"; "E:" alone without a label.
QString DriveCaption(const QString& drivePath);

} // namespace cv::manager
